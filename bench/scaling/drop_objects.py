# Making objects and dropping them at once.
import sys
class Shot:
    def __init__(self, x, y):
        self.x = x
        self.y = y
        self.pace = 3
    def advance(self):
        self.x = self.x + self.pace
n = int(sys.argv[1])
total = 0
for i in range(1, n + 1):
    s = Shot(i, 0)
    s.advance()
    total = total + s.x
print(total)
