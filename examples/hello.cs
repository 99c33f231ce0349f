// Run with: quazelle examples/hello.cs
// Quazelle builds .cs files with dotnet, or with Mono's mcs where dotnet is
// missing, and runs the program.
using System;

class Hello
{
    static void Main()
    {
        string name = "C#";
        for (int count = 1; count <= 3; count++)
            Console.WriteLine("Hello from " + name + ", line " + count);
    }
}
