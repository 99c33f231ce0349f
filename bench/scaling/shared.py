# Alternating a variable between two shared lists, and walking rows of dictionaries.
import sys
n = int(sys.argv[1])
a = []
b = []
for i in range(1, 101):
    a.append(i)
    b.append(i * 2)
x = a
for i in range(1, n + 1):
    if i % 2 == 0:
        x = a
    else:
        x = b
rows = []
for i in range(1, n // 10 + 1):
    rows.append({"id": i, "name": "row", "score": i % 7})
total = 0
for r in rows:
    total = total + r["score"]
print(len(x))
print(total)
