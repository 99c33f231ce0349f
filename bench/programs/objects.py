# Method calls on objects.
class Counter:
    def __init__(self, start):
        self.value = start
    def add(self, n):
        self.value = self.value + n
    def get(self):
        return self.value
c = Counter(0)
for i in range(1, 1000001):
    c.add(i % 3)
print(c.get())
