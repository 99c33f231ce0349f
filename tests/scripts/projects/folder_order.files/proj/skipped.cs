class Never { static void Main() {} }
