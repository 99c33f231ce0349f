-- Alternating a variable between two shared lists, and walking rows of dictionaries.
local n = tonumber(arg[1])
local a, b = {}, {}
for i = 1, 100 do a[#a + 1] = i; b[#b + 1] = i * 2 end
local x = a
for i = 1, n do
  if i % 2 == 0 then x = a else x = b end
end
local rows = {}
for i = 1, n // 10 do rows[#rows + 1] = {id = i, name = "row", score = i % 7} end
local total = 0
for _, r in ipairs(rows) do total = total + r.score end
print(#x)
print(total)
