// The one-pointer list of the syntax tree: growth, copies and element lifetimes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/compact_list.hpp"

// Size and capacity cannot be members beside the pointer, or an empty list would cost more than
// this.
TEST(CompactList, EmptyCostsOnePointer) {
    qz_compact_list<std::string> list;
    EXPECT_EQ(sizeof list, sizeof(void*));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
}

TEST(CompactList, GrowsKeepingOrderAndCopiesDeeply) {
    qz_compact_list<std::string> list;
    // Letters repeat every 26 elements, so element 27 holds 30 times 'b', which the copy is
    // checked for below.
    for (int i = 0; i < 100; ++i) list.push_back(std::string(30, char('a' + i % 26)));
    // An element of the list itself, given while the list has to grow.
    while (list.size() < list.capacity()) list.push_back("filler");
    // The list is full at this point, and the argument refers to storage that growth replaces; its
    // value must still arrive whole.
    list.push_back(list[0]);
    qz_compact_list<std::string> copy = list;
    // Changed after copying, so copy[0] keeps its old text only if the elements were really
    // duplicated.
    list[0] = "changed";
    ASSERT_EQ(copy.size(), list.size());
    EXPECT_EQ(copy[0], std::string(30, 'a'));
    EXPECT_EQ(copy.back(), std::string(30, 'a'));
    EXPECT_EQ(copy[27], std::string(30, 'b'));
    qz_compact_list<std::string> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), list.size());
}

TEST(CompactList, EveryElementIsDestroyedOnce) {
    auto counter = std::make_shared<int>(0);
    {
        qz_compact_list<std::shared_ptr<int>> list;
        for (int i = 0; i < 37; ++i) list.emplace_back(counter);
        // 37 elements plus the counter variable itself. Popping one leaves 37, copying the
        // remaining 36 gives 73, and clearing the copy returns to 37.
        EXPECT_EQ(counter.use_count(), 38);
        list.pop_back();
        EXPECT_EQ(counter.use_count(), 37);
        qz_compact_list<std::shared_ptr<int>> other = list;
        EXPECT_EQ(counter.use_count(), 73);
        other.clear();
        EXPECT_EQ(counter.use_count(), 37);
    }
    // Leaving the block destroyed the last 36 elements; a leaked one would keep the count above 1,
    // and one destroyed twice would upset it as well.
    EXPECT_EQ(counter.use_count(), 1);
}
