// Slot pools: reuse of freed slots, and running out of blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/pool.hpp"

namespace {

bool g_blocks_run_out = false;
std::vector<void*> g_blocks;

void* test_block(size_t bytes) {
    if (g_blocks_run_out) return nullptr;
    g_blocks.push_back(std::malloc(bytes));
    return g_blocks.back();
}

class SlotPool : public ::testing::Test {
protected:
    void TearDown() override {
        for (void* block : g_blocks) std::free(block);
        g_blocks.clear();
        g_blocks_run_out = false;
    }
};

// Slots are carved in order, a freed one is the next one taken, and a pool
// that could not get a block throws and still works once blocks come again.
TEST_F(SlotPool, ReusesFreedSlotsAndSurvivesRunningOut) {
    qz_slot_pool pool(32, 64, test_block);
    void* a = pool.take();
    void* b = pool.take();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 32);
    pool.give_back(a);
    EXPECT_EQ(pool.take(), a);

    g_blocks_run_out = true;
    EXPECT_THROW(pool.take(), std::bad_alloc);
    EXPECT_THROW(pool.take(), std::bad_alloc);
    g_blocks_run_out = false;
    void* c = pool.take();
    ASSERT_NE(c, nullptr);
    std::memset(c, 0xab, 32);  // a whole slot of a real block
    EXPECT_EQ(g_blocks.size(), 2u);
}

// Records of sizes in one 16-byte class share freed memory; sizes beyond the
// pools are served and freed as well.
TEST(SmallRecords, FreedMemoryServesTheSameClass) {
    for (size_t size : {1u, 16u, 17u, 100u, 256u, 257u, 4000u}) {
        SCOPED_TRACE(size);
        void* first = qz_small_alloc(size);
        std::memset(first, 0xcd, size);
        qz_small_free(first, size);
        void* again = qz_small_alloc(size);
        if (QZ_POOL_RECORDS && size <= 256) {
            EXPECT_EQ(again, first);
        }
        qz_small_free(again, size);
    }
}

}  // namespace
