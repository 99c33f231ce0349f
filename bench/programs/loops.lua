-- Nested counting loops with arithmetic.
local total = 0
for i = 1, 600 do
  for j = 1, 600 do
    total = total + (i * j) % 7
  end
end
print(total)
