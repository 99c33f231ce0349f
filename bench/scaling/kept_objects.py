# Making objects and keeping them all: what each one costs in memory.
import sys
class Shot:
    def __init__(self, x, y):
        self.x = x
        self.y = y
        self.pace = 3
    def advance(self):
        self.x = self.x + self.pace
n = int(sys.argv[1])
shots = []
for i in range(1, n + 1):
    s = Shot(i, 0)
    s.advance()
    shots.append(s)
print(len(shots))
