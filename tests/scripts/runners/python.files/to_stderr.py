import sys
print("standard error comes back on standard output", file=sys.stderr)
