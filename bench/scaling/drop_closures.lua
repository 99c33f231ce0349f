-- Making closures and dropping them at once.
local function counter()
  local total = 0
  return function()
    total = total + 1
    return total
  end
end
local n = tonumber(arg[1])
local sum = 0
for i = 1, n do
  local c = counter()
  c()
  sum = sum + c()
end
print(sum)
