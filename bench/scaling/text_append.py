# Growing a text two bytes at a time.
import sys


def main(n):
    s = ""
    for _ in range(n):
        s += "ab"
    return len(s)


print(main(int(sys.argv[1])))
