# Writing lines through an open file handle.
import os
import sys
n = int(sys.argv[1])
with open("bench_lines.tmp", "w") as f:
    for i in range(1, n + 1):
        f.write("line " + str(i) + "\n")
os.remove("bench_lines.tmp")
print(n)
