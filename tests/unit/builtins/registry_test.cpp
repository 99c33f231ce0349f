// The builtin registry: every name of the global order is bound by exactly one
// group row, and every row is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "builtins/registry.hpp"

namespace {

// Rows of every group by name, counting repeats.
std::map<std::string, int> row_counts() {
    std::map<std::string, int> counts;
    // Each group is an array that ends at a row with a null name. A name found in two groups, or
    // twice in one, ends up with a count above 1.
    for (const qz_builtin_def* group : qz_builtin_groups())
        for (const qz_builtin_def* def = group; def->name; ++def) ++counts[def->name];
    return counts;
}

// The definition behind a global name, or null when the scope itself has no such entry or the
// entry holds something other than a builtin.
const qz_builtin_def* bound_def(qz_scope* globals, const std::string& name) {
    qz_scope_entry* entry = qz_scope_find_own(globals, qz_intern(name));
    if (!entry || entry->value.kind() != QZ_BUILTIN) return nullptr;
    return entry->value.builtin()->def;
}

// The set drops repeats, so equal sizes prove that no name is listed twice. Adding or removing a
// builtin means changing both numbers.
TEST(BuiltinRegistry, GlobalOrderHas137DistinctNames) {
    std::set<std::string> distinct;
    for (const char* name : qz_builtin_global_order()) distinct.insert(name);
    EXPECT_EQ(qz_builtin_global_order().size(), 137u);
    EXPECT_EQ(distinct.size(), 137u);
}

TEST(BuiltinRegistry, EveryNameOfTheGlobalOrderIsBoundByOneRow) {
    qz_scope_ref globals = qz_create_globals();
    std::map<std::string, int> rows = row_counts();
    for (const char* name : qz_builtin_global_order()) {
        SCOPED_TRACE(name);
        const qz_builtin_def* def = bound_def(globals.get(), name);
        // Indexing the map yields 0 for a name without a row, so a missing row fails here just as
        // a duplicate does.
        EXPECT_EQ(rows[name], 1) << "needs exactly one row in a group table";
        // Must stop the test, because the next line dereferences def.
        ASSERT_NE(def, nullptr);
        EXPECT_STREQ(def->name, name);
        // For write_text the twin is "write text", which has to lead to the very same definition.
        // A name without underscores is its own twin.
        std::string twin = name;
        std::replace(twin.begin(), twin.end(), '_', ' ');
        EXPECT_EQ(bound_def(globals.get(), twin), def) << "blank-spelled twin";
    }
}

// The opposite direction to the test above: it starts from the rows and catches one whose name is
// missing from the order.
TEST(BuiltinRegistry, EveryRowIsInTheGlobalOrderWithAUsageAndACountRange) {
    std::set<std::string> order(qz_builtin_global_order().begin(), qz_builtin_global_order().end());
    for (const qz_builtin_def* group : qz_builtin_groups()) {
        for (const qz_builtin_def* def = group; def->name; ++def) {
            SCOPED_TRACE(def->name);
            EXPECT_TRUE(order.count(def->name)) << "a row the global environment never binds";
            EXPECT_NE(def->fn, nullptr);
            ASSERT_NE(def->usage, nullptr);
            EXPECT_STRNE(def->usage, "");
            EXPECT_GE(def->min_args, 0);
            // QZ_ANY_COUNT is accepted whatever the minimum is; other maximums must not lie below
            // it.
            EXPECT_TRUE(def->max_args == QZ_ANY_COUNT || def->max_args >= def->min_args);
        }
    }
}

// Calls len with zero arguments, a null interpreter and a null argument array, and expects the
// row's own usage text as the error message.
TEST(BuiltinRegistry, CallOutsideTheCountRangeFailsWithTheUsage) {
    const qz_builtin_def* len = qz_find_builtin_def("len");
    ASSERT_NE(len, nullptr);
    qz_error err;
    qz_value result = qz_call_builtin(nullptr, len, nullptr, 0, err);
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(err.message, len->usage);
    EXPECT_TRUE(result.is_none());
}

}  // namespace
