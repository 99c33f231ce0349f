/*
 * Prints one line and exits with status 0.
 */
#include <cstdio>
int main() { std::puts("hello from C++ in an odd folder"); return 0; }
