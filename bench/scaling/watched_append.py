# Appending to a list while a watcher looks at another variable (a property setter).
import sys
class World:
    def __init__(self):
        self._level = 0
    @property
    def level(self):
        return self._level
    @level.setter
    def level(self, v):
        self._level = v
        if v > 5:
            print("level up")
n = int(sys.argv[1])
w = World()
items = []
for i in range(1, n + 1):
    items.append(i)
print(len(items))
