-- Counting words in a dictionary.
local vocabulary = {}
for w in string.gmatch("the quick brown fox jumps over the lazy dog while a small cat sleeps in the warm sun and birds sing songs of spring", "%S+") do
  vocabulary[#vocabulary + 1] = w
end
local counts = {}
local distinct = 0
local seed = 7
for i = 1, 500000 do
  seed = (seed * 75 + 74) % 65537
  local word = vocabulary[seed % #vocabulary + 1]
  if counts[word] then
    counts[word] = counts[word] + 1
  else
    counts[word] = 1
    distinct = distinct + 1
  end
end
print(distinct)
print(counts["the"])
