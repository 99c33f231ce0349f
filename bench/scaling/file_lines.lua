-- Writing lines through an open file handle.
local n = tonumber(arg[1])
local f = io.open("bench_lines.tmp", "w")
for i = 1, n do f:write("line " .. i .. "\n") end
f:close()
os.remove("bench_lines.tmp")
print(n)
