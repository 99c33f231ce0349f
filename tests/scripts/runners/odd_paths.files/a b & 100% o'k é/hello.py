print("hello from Python in an odd folder")
