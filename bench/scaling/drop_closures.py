# Making closures and dropping them at once.
import sys
def counter():
    total = 0
    def bump():
        nonlocal total
        total = total + 1
        return total
    return bump
n = int(sys.argv[1])
s = 0
for i in range(1, n + 1):
    c = counter()
    c()
    s = s + c()
print(s)
