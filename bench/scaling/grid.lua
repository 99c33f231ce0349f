-- Filling a list by index with two-item lists.
local n = tonumber(arg[1])
local grid = {}
for _ = 1, n do grid[#grid + 1] = 0 end
for i = 0, n - 1 do grid[i + 1] = {i, i + 1} end
print(grid[n][2])
