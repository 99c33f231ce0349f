/*
 * Prints one greeting line and exits with status 0.
 */
#include <iostream>

int main() {
    std::cout << "hello from C++" << std::endl;
    return 0;
}
