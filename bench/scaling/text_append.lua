-- Growing a text two bytes at a time (Lua's idiom: a buffer table).
local n = tonumber(arg[1])
local parts = {}
for i = 1, n do parts[i] = "ab" end
local s = table.concat(parts)
print(#s)
