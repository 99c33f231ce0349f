# Nested counting loops with arithmetic.
total = 0
for i in range(1, 1201):
    for j in range(1, 1201):
        total = total + (i * j) % 7
print(total)
