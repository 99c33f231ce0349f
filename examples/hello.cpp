// Run with: quazelle examples/hello.cpp
// Quazelle compiles .cpp files with g++ (or clang++) and runs the program.
#include <iostream>
#include <string>

int main() {
    std::string name = "C++";
    for (int count = 1; count <= 3; ++count) std::cout << "Hello from " << name << ", line " << count << "\n";
    return 0;
}
