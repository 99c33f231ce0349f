-- Building text piece by piece and joining words.
local line = ""
local words = {}
for i = 1, 400000 do
  local word = "item" .. i
  words[#words + 1] = word
  if i % 1000 == 0 then
    line = line .. word .. ";"
  end
end
local all = table.concat(words, ",")
print(#all)
print(#line)
print(string.upper(words[400000]))
