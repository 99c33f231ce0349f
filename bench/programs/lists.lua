-- Lists: appending, indexing and sorting numbers.
local nums = {}
local seed = 12345
for i = 1, 600000 do
  seed = (seed * 75 + 74) % 65537
  nums[#nums + 1] = seed % 100000
end
local total = 0
for i = 1, #nums do
  total = total + nums[i]
end
local sorted = {}
for i = 1, #nums do sorted[i] = nums[i] end
table.sort(sorted)
print(string.format("%d", total))
print(string.format("%d", sorted[1]))
print(string.format("%d", sorted[#sorted]))
