# Run with: quazelle examples/hello.py
# Quazelle hands .py files to Python and shows their output line by line.
name = "Python"
for count in range(1, 4):
    print(f"Hello from {name}, line {count}")
