import sys
sys.stdout.write("first line\r\nsecond line without a line feed")
