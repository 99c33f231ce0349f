#include <cstdio>
#include <optional>

// Needs C++17: the compiler is asked for it.
int main() {
    std::optional<int> answer = 42;
    if (auto value = answer; value) std::printf("C++17 is on: %d\n", *value);
}
