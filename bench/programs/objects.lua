-- Method calls on objects.
local Counter = {}
Counter.__index = Counter
function Counter.new(start) return setmetatable({value = start}, Counter) end
function Counter:add(n) self.value = self.value + n end
function Counter:get() return self.value end
local c = Counter.new(0)
for i = 1, 1000000 do
  c:add(i % 3)
end
print(c:get())
