-- Making objects and dropping them at once.
local Shot = {}
Shot.__index = Shot
function Shot.new(x, y) return setmetatable({x = x, y = y, pace = 3}, Shot) end
function Shot:advance() self.x = self.x + self.pace end
local n = tonumber(arg[1])
local total = 0
for i = 1, n do
  local s = Shot.new(i, 0)
  s:advance()
  total = total + s.x
end
print(total)
