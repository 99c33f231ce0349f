# Filling a list by index with two-item lists.
import sys
n = int(sys.argv[1])
grid = []
for _ in range(n):
    grid.append(0)
for i in range(n):
    grid[i] = [i, i + 1]
print(grid[n - 1][1])
