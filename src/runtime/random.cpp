#include "runtime/random.hpp"

#include <chrono>
#include <cstdint>

// One PCG32 generator for the whole process, so that the random builtins and
// `chance` share one sequence and every platform yields the same 15-bit range.

namespace {

struct qz_pcg32 {
    uint64_t state = 0;
    uint64_t increment = 1;
};

bool g_random_seeded = false;
qz_pcg32 g_random;

uint32_t pcg32_next(qz_pcg32& g) {
    uint64_t old = g.state;
    g.state = old * 6364136223846793005ULL + g.increment;
    uint32_t mixed = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    uint32_t rotation = static_cast<uint32_t>(old >> 59);
    return (mixed >> rotation) | (mixed << ((32 - rotation) & 31));
}

void pcg32_seed(qz_pcg32& g, uint64_t seed) {
    g.state = 0;
    g.increment = (seed << 1) | 1;
    pcg32_next(g);
    g.state += seed;
    pcg32_next(g);
}

}  // namespace

int qz_random15() {
    if (!g_random_seeded) {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        pcg32_seed(g_random, static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        g_random_seeded = true;
    }
    return static_cast<int>(pcg32_next(g_random) >> 17);
}
