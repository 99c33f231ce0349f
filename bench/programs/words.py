# Counting words in a dictionary.
vocabulary = "the quick brown fox jumps over the lazy dog while a small cat sleeps in the warm sun and birds sing songs of spring".split()
counts = {}
seed = 7
for i in range(1, 500001):
    seed = (seed * 75 + 74) % 65537
    word = vocabulary[seed % len(vocabulary)]
    if word in counts:
        counts[word] = counts[word] + 1
    else:
        counts[word] = 1
print(len(counts))
print(counts["the"])
