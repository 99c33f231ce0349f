#include <cstdio>

int main() { std::puts("a .CPP file compiles the same way"); }
