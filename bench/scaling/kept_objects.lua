-- Making objects and keeping them all: what each one costs in memory.
local Shot = {}
Shot.__index = Shot
function Shot.new(x, y) return setmetatable({x = x, y = y, pace = 3}, Shot) end
function Shot:advance() self.x = self.x + self.pace end
local n = tonumber(arg[1])
local shots = {}
for i = 1, n do
  local s = Shot.new(i, 0)
  s:advance()
  shots[i] = s
end
print(#shots)
