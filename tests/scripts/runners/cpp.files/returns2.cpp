/*
 * Prints one line, then exits with the nonzero status 2.
 */
#include <cstdio>

int main() {
    std::puts("about to return 2");
    return 2;
}
