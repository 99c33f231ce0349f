import sys
print("greetings from", sys.argv[0].rsplit("/", 1)[-1])
sys.exit(3)
