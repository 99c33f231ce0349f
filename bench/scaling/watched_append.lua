-- Appending to a list while a watcher looks at another variable.
local n = tonumber(arg[1])
local level = 0
local function set_level(v) level = v; if v > 5 then print("level up") end end
local items = {}
for i = 1, n do items[#items + 1] = i end
print(#items)
