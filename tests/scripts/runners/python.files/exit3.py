import sys
print("before exiting with 3")
sys.exit(3)
