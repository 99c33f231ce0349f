# Making objects and dropping them at once.
import sys
class Shot:
    def __init__(self, x, y):
        self.x = x
        self.y = y
        self.speed = 3
    def move(self):
        self.x = self.x + self.speed
n = int(sys.argv[1])
total = 0
for i in range(1, n + 1):
    s = Shot(i, 0)
    s.move()
    total = total + s.x
print(total)
