# Growing a text two bytes at a time.
import sys
n = int(sys.argv[1])
s = ""
for _ in range(n):
    s += "ab"
print(len(s))
