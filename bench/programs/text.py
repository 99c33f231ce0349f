# Building text piece by piece and joining words.
line = ""
words = []
for i in range(1, 400001):
    word = "item" + str(i)
    words.append(word)
    if i % 1000 == 0:
        line = line + word + ";"
all_text = ",".join(words)
print(len(all_text))
print(len(line))
print(words[399999].upper())
