print("a .pyw file runs the same way")
