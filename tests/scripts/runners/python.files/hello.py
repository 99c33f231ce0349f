print("hello from Python")
print("\033[32mcolour is stripped without a terminal\033[0m")
