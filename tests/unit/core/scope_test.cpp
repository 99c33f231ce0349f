// Scopes: lookup along the chain, the assignment walk, history, freeing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/render.hpp"
#include "core/scope.hpp"
#include "front/ast.hpp"

namespace {

qz_name nm(const char* text) { return qz_intern(text); }
qz_value num(double n) { return qz_make_number(n); }

double value_of(qz_scope* scope, const char* name) {
    const qz_value* v = qz_scope_resolve(scope, nm(name));
    return v ? v->num() : -1;
}

bool owns(const qz_scope_ref& scope, const char* name) { return qz_scope_find_own(scope.get(), nm(name)) != nullptr; }

}  // namespace

TEST(Scope, BindingTwiceKeepsOneEntry) {
    qz_scope_ref s = qz_scope_new(nullptr);
    qz_value first = qz_make_list();
    qz_scope_set_any(s.get(), nm("x"), first, false);
    EXPECT_EQ(first.heap()->refs, 2u);
    qz_scope_set_any(s.get(), nm("x"), num(2), false);
    EXPECT_EQ(s->entries().size(), 1u);
    EXPECT_EQ(first.heap()->refs, 1u);  // the replaced value was released
    EXPECT_EQ(value_of(s.get(), "x"), 2);
}

TEST(Scope, AssignmentWalk) {
    struct Case {
        const char* what;
        bool outer_function, middle_function, local;
        const char* bound_in;  // "outer", "middle" or "inner"
        bool outer_changed;
    };
    // x lives in `outer`; the assignment is made in `inner` (inner -> middle -> outer).
    std::vector<Case> cases = {
        {"plain scopes reach the owner", false, false, false, "outer", true},
        {"a function scope on the way stops the walk", false, true, false, "middle", false},
        {"a function scope owning the name binds it", true, false, false, "outer", true},
        {"a local binding stays where it is made", false, false, true, "inner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qz_scope_ref outer = qz_scope_new(nullptr);
        qz_scope_ref middle = qz_scope_new(outer);
        qz_scope_ref inner = qz_scope_new(middle);
        qz_scope_set_any(outer.get(), nm("x"), num(1), false);
        outer->is_function = c.outer_function;
        middle->is_function = c.middle_function;
        qz_scope_set_any(inner.get(), nm("x"), num(2), c.local);
        EXPECT_EQ(value_of(outer.get(), "x"), c.outer_changed ? 2 : 1);
        EXPECT_EQ(owns(middle, "x"), std::string(c.bound_in) == "middle");
        EXPECT_EQ(owns(inner, "x"), std::string(c.bound_in) == "inner");
        EXPECT_EQ(value_of(inner.get(), "x"), 2);
        if (std::string(c.bound_in) != "outer") {
            qz_scope* where = std::string(c.bound_in) == "middle" ? middle.get() : inner.get();
            EXPECT_TRUE(qz_scope_find_own(where, nm("x"))->local());
        }
    }
}

TEST(Scope, NewNamesAndLocalMarks) {
    qz_scope_ref global = qz_scope_new(nullptr);
    qz_scope_ref block = qz_scope_new(global);
    qz_scope_set_any(block.get(), nm("fresh"), num(1), false);
    EXPECT_TRUE(owns(block, "fresh"));
    EXPECT_FALSE(owns(global, "fresh"));
    EXPECT_FALSE(qz_scope_find_own(block.get(), nm("fresh"))->local());

    qz_scope_ref call = qz_scope_new(global);
    call->is_function = true;
    qz_scope_set_any(call.get(), nm("y"), num(1), false);
    EXPECT_TRUE(qz_scope_find_own(call.get(), nm("y"))->local());
    // Once set, the mark stays.
    qz_scope_ensure_entry(block.get(), nm("fresh"), true);
    qz_scope_ensure_entry(block.get(), nm("fresh"), false);
    EXPECT_TRUE(qz_scope_find_own(block.get(), nm("fresh"))->local());
}

TEST(Scope, LookupAlongTheChain) {
    qz_scope_ref root = qz_scope_new(nullptr);
    qz_scope_ref child = qz_scope_new(root);
    qz_scope_ref other = qz_scope_new(root);
    qz_scope_set_any(root.get(), nm("r"), num(1), false);
    qz_scope_set_any(other.get(), nm("o"), num(2), false);
    EXPECT_EQ(qz_scope_owner(child.get(), nm("r")), root.get());
    EXPECT_TRUE(qz_scope_contains(child.get(), nm("r")));
    EXPECT_FALSE(qz_scope_contains(child.get(), nm("o")));
    EXPECT_EQ(qz_scope_resolve(child.get(), nm("o")), nullptr);
    qz_value found;
    ASSERT_TRUE(qz_scope_read_any(child.get(), other.get(), nm("o"), &found));
    EXPECT_EQ(found.num(), 2);
    EXPECT_EQ(qz_scope_root(child.get()), root.get());
    EXPECT_EQ(qz_scope_resolve(child.get(), nullptr), nullptr);
    // An entry without a value is still found.
    qz_scope_ensure_entry(child.get(), nm("empty"), false);
    ASSERT_NE(qz_scope_resolve(child.get(), nm("empty")), nullptr);
    EXPECT_TRUE(qz_scope_resolve(child.get(), nm("empty"))->is_none());
}

// Big scopes are hashed; lookups and binding order must not change.
TEST(Scope, BigScopesKeepOrderAndFindEveryName) {
    qz_scope_ref s = qz_scope_new(nullptr);
    const int count = 600;
    for (int i = 0; i < count; ++i) qz_scope_set_any(s.get(), nm(("name" + std::to_string(i)).c_str()), num(i), false);
    ASSERT_EQ(s->entries().size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name = "name" + std::to_string(i);
        EXPECT_EQ(qz_name_text(s->name_at(static_cast<size_t>(i))), name);
        ASSERT_EQ(value_of(s.get(), name.c_str()), i);
    }
    EXPECT_EQ(qz_scope_find_own(s.get(), nm("missing")), nullptr);
    qz_scope_set_any(s.get(), nm("name5"), num(-5), false);
    EXPECT_EQ(s->entries().size(), static_cast<size_t>(count));
    EXPECT_EQ(value_of(s.get(), "name5"), -5);
}

TEST(Scope, HistoryKeepsTheLastTen) {
    qz_scope_ref s = qz_scope_new(nullptr);
    qz_scope_set_any(s.get(), nm("x"), num(0), false);
    for (int i = 1; i <= 11; ++i) qz_scope_push_history(s.get(), nm("x"), num(i));
    const auto& history = qz_scope_find_own(s.get(), nm("x"))->history();
    ASSERT_EQ(history.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(history[static_cast<size_t>(i)].num(), i + 2);
    EXPECT_EQ(qz_scope_get_last_history(s.get(), nm("x"))->num(), 11);
}

TEST(Scope, HistoryBelongsToTheNearestEntry) {
    qz_scope_ref outer = qz_scope_new(nullptr);
    qz_scope_ref inner = qz_scope_new(outer);
    qz_scope_set_any(outer.get(), nm("x"), num(1), false);
    qz_scope_push_history(outer.get(), nm("x"), num(0));
    qz_scope_push_history(inner.get(), nm("x"), num(99));  // inner has no entry: no effect
    EXPECT_TRUE(qz_scope_find_own(inner.get(), nm("x")) == nullptr);
    EXPECT_EQ(qz_scope_get_last_history(inner.get(), nm("x"))->num(), 0);

    qz_scope_set_any(inner.get(), nm("x"), num(2), true);  // a nearer entry without history
    EXPECT_EQ(qz_scope_get_last_history(inner.get(), nm("x")), nullptr);
    EXPECT_EQ(qz_scope_get_last_history(inner.get(), nm("unknown")), nullptr);
}

TEST(Scope, ReleasingACallScopeReleasesWhatItHolds) {
    qz_value held = qz_make_list();
    qz_scope_ref closure = qz_scope_new(nullptr);
    {
        qz_scope_ref call = qz_scope_new(closure);
        EXPECT_EQ(closure->refs, 2u);
        qz_scope_set_any(call.get(), nm("v"), held, true);
        qz_scope_push_history(call.get(), nm("v"), held);
        EXPECT_EQ(held.heap()->refs, 3u);
    }
    EXPECT_EQ(held.heap()->refs, 1u);
    EXPECT_EQ(closure->refs, 1u);
}

// Closures that capture their call scopes form long parent chains; freeing one
// must not recurse once per scope.
TEST(Scope, LongChainsOfCapturedScopes) {
    qz_scope_ref scope = qz_scope_new(nullptr);
    for (int i = 0; i < 200000; ++i) {
        qz_scope_ref call = qz_scope_new(scope);
        call->is_function = true;
        // The call's value is a function whose closure is the previous scope.
        qz_scope_ensure_entry(call.get(), nm("f"), true)->value = qz_make_function(nullptr, scope);
        scope = std::move(call);
    }
    scope.reset();
    SUCCEED();
}

TEST(Scope, BindReportsWhereAndWhetherCreated) {
    qz_scope_ref global = qz_scope_new(nullptr);
    qz_scope_ref outer_call = qz_scope_new(global);
    outer_call->is_function = true;
    qz_scope_ref inner_call = qz_scope_new(outer_call);
    inner_call->is_function = true;
    qz_scope_set_any(global.get(), nm("g"), num(1), true);
    qz_scope_set_any(outer_call.get(), nm("n"), num(1), false);

    // A closure writes its enclosing function's local...
    qz_binding n = qz_scope_bind(inner_call.get(), nm("n"), false);
    EXPECT_EQ(n.scope, outer_call.get());
    EXPECT_FALSE(n.created);
    // ...but never a local of the root scope: that makes a new local.
    qz_binding g = qz_scope_bind(inner_call.get(), nm("g"), false);
    EXPECT_EQ(g.scope, inner_call.get());
    EXPECT_TRUE(g.created);
    EXPECT_TRUE(g.entry->local());
    qz_binding again = qz_scope_bind(inner_call.get(), nm("g"), false);
    EXPECT_EQ(again.entry, g.entry);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(qz_scope_bind(nullptr, nm("x"), false).entry, nullptr);
}

// The newest history copy follows its container one change behind, and only
// while nothing else touched the container or read the copy.
TEST(Scope, HistoryFollowsItsContainer) {
    qz_value live = qz_make_list();
    for (int i = 0; i < 3; ++i) qz_list_push(live, num(i));
    qz_history history;
    history.push(qz_value_copy(live));
    qz_list_set(live, 1, num(10));
    history.follow(live, num(1), num(10));
    qz_value* caught = history.catch_up(live);
    ASSERT_NE(caught, nullptr);
    EXPECT_TRUE(qz_values_equal(*caught, live));
    EXPECT_EQ(history.catch_up(live), nullptr);  // a trail replays once

    qz_list_set(live, 0, num(7));
    history.follow(live, num(0), num(7));
    qz_list_push(live, num(3));  // another change: the copy can no longer follow
    EXPECT_EQ(history.catch_up(live), nullptr);

    history.push(qz_value_copy(live));
    qz_list_set(live, 0, num(8));
    history.follow(live, num(0), num(8));
    qz_value reader = *history.newest();  // someone holds the copy: it must not change
    EXPECT_EQ(history.catch_up(live), nullptr);
    EXPECT_EQ(qz_list_get(reader, 0).num(), 7);
}

// A text grows in place only while nothing but the variable and the history's
// views holds it; each view shows the text as it was, also once the oldest
// fall off the end of the history.
TEST(Scope, HistoryKeepsGrownTextsAsViews) {
    qz_history history;
    qz_value text = qz_make_text(std::string("a"));
    const qz_text_rec* record = text.text_rec();
    for (char c = 'b'; c <= 'l'; ++c) ASSERT_TRUE(history.grow_text(text, std::string(1, c)));
    EXPECT_EQ(text.text_rec(), record);
    EXPECT_EQ(text.text(), "abcdefghijkl");
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history[0].text(), "ab");
    EXPECT_EQ(history.newest()->text(), "abcdefghijk");

    qz_value reader = text;  // another holder: the text must stay as it is
    EXPECT_FALSE(history.grow_text(text, "m"));
    EXPECT_EQ(reader.text(), "abcdefghijkl");
    EXPECT_EQ(history.size(), 10u);
    reader = qz_value();

    qz_history other;
    other.push(text);  // a whole earlier value holds it too
    EXPECT_FALSE(other.grow_text(text, "m"));
    EXPECT_EQ(other.newest()->text(), "abcdefghijkl");
}

// A binding cache shared by scopes of different layouts and chains answers as
// the walk does: the scope's own entry where the layout matches, a fresh walk
// everywhere else (a name owned above, a new name, another layout), and the
// local mark set as the walk sets it.
TEST(Scope, BindingThroughACacheMatchesTheWalk) {
    qz_scope_ref global = qz_scope_new(nullptr);
    qz_scope_set_any(global.get(), nm("n"), num(0), false);
    qz_scope_ref maker = qz_scope_new(global);
    maker->is_function = true;
    qz_scope_set_any(maker.get(), nm("n"), num(0), false);
    qz_scope_ref first_call = qz_scope_new(global);
    qz_scope_ref second_call = qz_scope_new(global);
    qz_scope_ref other_order = qz_scope_new(global);
    qz_scope_ref closure = qz_scope_new(maker);
    qz_scope_ref block = qz_scope_new(global);
    for (qz_scope* call : {first_call.get(), second_call.get(), other_order.get(), closure.get()})
        call->is_function = true;
    qz_scope_set_any(first_call.get(), nm("a"), num(1), false);
    qz_scope_set_any(second_call.get(), nm("a"), num(1), false);
    qz_scope_set_any(other_order.get(), nm("b"), num(1), false);
    qz_scope_set_any(block.get(), nm("a"), num(1), false);

    qz_lookup_cache cache;
    struct Step {
        const char* what;
        qz_scope* scope;
        bool local;
        qz_scope* binds_in;
        bool marked;
    };
    std::vector<Step> steps = {
        {"a call makes its local", first_call.get(), false, first_call.get(), true},
        {"the same call binds it again", first_call.get(), false, first_call.get(), true},
        {"another call of the same layout has its own", second_call.get(), false, second_call.get(), true},
        {"the global scope", global.get(), false, global.get(), false},
        {"a block reaches the global", block.get(), false, global.get(), false},
        {"another layout", other_order.get(), false, other_order.get(), true},
        {"a closure writes its maker's local", closure.get(), false, maker.get(), true},
        {"again from the closure", closure.get(), false, maker.get(), true},
        {"back in a call", first_call.get(), false, first_call.get(), true},
        {"an explicit local in a block", block.get(), true, block.get(), true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        qz_binding cached = qz_scope_bind_cached(step.scope, nm("n"), step.local, cache);
        ASSERT_NE(cached.entry, nullptr);
        EXPECT_EQ(cached.scope, step.binds_in);
        EXPECT_EQ(cached.entry->local(), step.marked);
        qz_binding walked = qz_scope_bind(step.scope, nm("n"), step.local);
        EXPECT_EQ(cached.entry, walked.entry);
        EXPECT_FALSE(walked.created);
    }
}

// A cache that saw a name made in a call scope makes it again in the next
// call of the same layouts without a walk, binds the one just made as the
// scope's own, and stops answering once an enclosing scope gains the name.
TEST(Scope, MakingANameThroughACacheMatchesTheWalk) {
    qz_scope_ref global = qz_scope_new(nullptr);
    qz_scope_set_any(global.get(), nm("u"), num(0), false);
    qz_scope_ref maker = qz_scope_new(global);
    maker->is_function = true;
    auto call = [&](qz_scope_ref parent) {
        qz_scope_ref s = qz_scope_new(std::move(parent));
        s->is_function = true;
        return s;
    };
    qz_scope_ref first = call(maker), second = call(maker), third = call(maker), fourth = call(maker);
    qz_scope_ref block = qz_scope_new(global);

    qz_lookup_cache cache;
    struct Step {
        const char* what;
        qz_scope* scope;
        const char* name;
        bool local;
        qz_scope* binds_in;
        bool created;
    };
    std::vector<Step> steps = {
        {"a call makes the name", first.get(), "t", false, first.get(), true},
        {"the next call of that layout too", second.get(), "t", false, second.get(), true},
        {"and binds it again as its own", second.get(), "t", false, second.get(), false},
        {"an explicit local in the block", block.get(), "t", true, block.get(), true},
        {"once the maker holds it as a local", third.get(), "t", false, maker.get(), false},
        {"and again from another call", fourth.get(), "t", false, maker.get(), false},
        {"a block writes its parent's name", block.get(), "u", false, global.get(), false},
        {"and again", block.get(), "u", false, global.get(), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.scope == third.get()) qz_scope_set_any(maker.get(), nm("t"), num(1), true);
        qz_scope_entry* before = qz_scope_find_own(step.binds_in, nm(step.name));
        qz_binding cached = qz_scope_bind_cached(step.scope, nm(step.name), step.local, cache);
        ASSERT_NE(cached.entry, nullptr);
        EXPECT_EQ(cached.scope, step.binds_in);
        EXPECT_EQ(cached.created, step.created);
        EXPECT_EQ(cached.entry, qz_scope_find_own(step.binds_in, nm(step.name)));
        if (!step.created) {
            EXPECT_EQ(cached.entry, before);
        }
        qz_binding walked = qz_scope_bind(step.scope, nm(step.name), step.local);
        EXPECT_EQ(walked.scope, cached.scope);
        EXPECT_EQ(walked.entry, cached.entry);
        EXPECT_EQ(cached.entry->local(), step.local || step.scope->is_function);
    }
}

// Plain values replacing one another take the oldest slot of a full history
// in place; what was there before (grown-text views, a followed container)
// must go as if appended.
TEST(Scope, FullHistoryTakesPlainValuesInPlace) {
    qz_history history;
    qz_value text = qz_make_text(std::string("a"));
    for (char c = 'b'; c <= 'f'; ++c) ASSERT_TRUE(history.grow_text(text, std::string(1, c)));
    for (int i = 1; i <= 7; ++i) history.push_earlier(num(i));
    ASSERT_EQ(history.size(), 10u);
    EXPECT_EQ(history[0].text(), "abc");  // the two oldest views went
    EXPECT_EQ(history[2].text(), "abcde");
    EXPECT_EQ(history.newest()->num(), 7);
    for (int i = 8; i <= 20; ++i) history.push_earlier(num(i));
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(history[i].num(), static_cast<double>(11 + i));
    EXPECT_EQ(text.text_rec()->refs, 1u);  // no view holds the text any more

    qz_value live = qz_make_list();
    qz_list_push(live, num(1));
    history.push_earlier(qz_value_copy(live));
    qz_list_set(live, 0, num(2));
    history.follow(live, num(0), num(2));
    history.push_earlier(num(21));  // the variable now holds something else
    EXPECT_EQ(history.newest()->num(), 21);
    EXPECT_EQ(history.catch_up(live), nullptr);
    EXPECT_EQ(history[8].kind(), QZ_LIST);
}

// Past a limit on shared layouts (a program binding ever new orders of
// names), a scope keeps its names itself: from the first name that does not
// fit, with the names it had before, through the hash index of a big scope.
TEST(Scope, ScopesPastTheSharedLayoutsKeepTheirNames) {
    const int count = 70000;  // more layouts than are shared
    auto name = [](const char* stem, int i) { return std::string(stem) + std::to_string(i); };
    qz_scope_ref s = qz_scope_new(nullptr);
    for (int i = 0; i < count; ++i) qz_scope_set_any(s.get(), nm(name("n", i).c_str()), num(i), false);
    ASSERT_EQ(s->entries().size(), static_cast<size_t>(count));
    for (int i = 0; i < count; i += 997) {
        EXPECT_EQ(qz_name_text(s->name_at(static_cast<size_t>(i))), name("n", i));
        EXPECT_EQ(value_of(s.get(), name("n", i).c_str()), i);
    }
    EXPECT_EQ(value_of(s.get(), name("n", count - 1).c_str()), count - 1);

    // A scope that starts on shared layouts turns to its own names midway.
    qz_scope_ref t = qz_scope_new(nullptr);
    qz_scope_set_any(t.get(), nm("n0"), num(10), false);
    qz_scope_set_any(t.get(), nm("n1"), num(11), false);
    qz_scope_set_any(t.get(), nm("other"), num(12), false);
    qz_scope_set_any(t.get(), nm("more"), num(13), false);
    ASSERT_EQ(t->entries().size(), 4u);
    const char* expected[] = {"n0", "n1", "other", "more"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(qz_name_text(t->name_at(i)), expected[i]);
        EXPECT_EQ(value_of(t.get(), expected[i]), 10 + static_cast<double>(i));
    }
}

// An instance's scope answers self and this with its object, which it holds,
// and makes entries for them, first as if bound first, only when one is wanted.
TEST(Scope, AnInstanceAnswersSelfUntilAnEntryIsWanted) {
    qz_scope_ref program = qz_scope_new(qz_scope_new(nullptr));
    qz_value object = qz_make_object("Hero", qz_scope_new(program));
    qz_scope* scope = object.object()->scope.get();
    qz_scope_hold_self(scope);
    std::vector<std::string> expected = {"self", "this"};
    for (int i = 0; i < 12; ++i) {  // enough fields for the scope's hash index
        expected.push_back("f" + std::to_string(i));
        qz_scope_set_any(scope, nm(expected.back().c_str()), num(i), true);
    }
    auto listed = [&] {
        std::vector<std::string> names;
        scope->for_each_entry([&](qz_name name, const qz_scope_entry& e) {
            names.push_back(name->text);
            if (names.size() <= 2) {
                EXPECT_TRUE(e.value.same_record(object) && e.local());
            }
        });
        return names;
    };
    EXPECT_EQ(listed(), expected);
    EXPECT_EQ(scope->entries().size(), 12u);
    qz_check_released_records();         // lets go of what the listing's references listed
    EXPECT_EQ(object.heap()->refs, 2u);  // this value and the scope
    qz_scope_ref call = qz_scope_new(qz_scope_ref::share(scope));
    qz_value read;
    ASSERT_TRUE(qz_scope_read_any(call.get(), nullptr, nm("this"), &read));
    EXPECT_TRUE(read.same_record(object));
    EXPECT_EQ(qz_scope_resolve(call.get(), nm("self")), nullptr);  // no entry holds it
    EXPECT_EQ(qz_scope_owner(call.get(), nm("self")), scope);
    EXPECT_EQ(scope->entries().size(), 12u);

    qz_binding self = qz_scope_lookup(call.get(), nm("self"));
    ASSERT_EQ(self.scope, scope);
    ASSERT_NE(self.entry, nullptr);
    EXPECT_TRUE(self.entry->value.same_record(object));
    EXPECT_EQ(scope->entries().size(), 14u);
    EXPECT_EQ(listed(), expected);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(value_of(call.get(), ("f" + std::to_string(i)).c_str()), i);
    qz_check_released_records();
    EXPECT_EQ(object.heap()->refs, 4u);  // read, object, and the two entries
    qz_scope_drop_values(scope);
}

// Instances share one record of a method until an entry holding it is read;
// the read makes the function of the entry's own scope, once.
TEST(Scope, ASharedMethodBecomesItsHoldersFunctionWhenRead) {
    qz_scope_ref program = qz_scope_new(qz_scope_new(nullptr));
    qz_node_ref def = qz_node_new(QZ_NODE_FUNCTION, qz_pos());
    def->sym = nm("advance");
    qz_node_head_ref head = qz_node_head_ref::share(def.get());
    qz_scope_ref first = qz_scope_new(program), second = qz_scope_new(program);
    for (const qz_scope_ref& s : {first, second})
        qz_scope_set_any(s.get(), nm("advance"), qz_shared_method(head), true);
    qz_function_rec* shared = def->shared_method;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->refs, 2u);

    qz_scope_ref call = qz_scope_new(first);
    const qz_value* read = qz_scope_resolve(call.get(), nm("advance"));
    ASSERT_TRUE(read && read->is(QZ_FUNCTION));
    EXPECT_FALSE(qz_is_shared_method(*read));
    EXPECT_EQ(read->function()->closure.get(), first.get());
    EXPECT_EQ(qz_name_text(read->function()->name()), "advance");
    EXPECT_EQ(qz_scope_resolve(first.get(), nm("advance")), read);  // the same function from then on
    EXPECT_EQ(shared->refs, 1u);

    // Replaced unread, it is the earlier value, which is the second scope's function too.
    qz_scope_entry* replaced = qz_scope_find_own(second.get(), nm("advance"));
    replaced->push_earlier(std::exchange(replaced->value, num(1)));
    const qz_value* earlier = qz_scope_get_last_history(second.get(), nm("advance"));
    ASSERT_TRUE(earlier && earlier->is(QZ_FUNCTION));
    EXPECT_EQ(earlier->function()->closure.get(), second.get());
    EXPECT_EQ(def->shared_method, nullptr);  // the last instance let go of the shared record
    qz_scope_drop_values(second.get());
    qz_scope_drop_values(first.get());
}

// The first earlier value stands alone (a whole number in the entry itself,
// read or not); whatever comes next (a view of a grown text, a container's
// copy, a plain value) keeps it as the oldest, and the local mark stays
// through every change of storage and a move of the entry.
TEST(Scope, HistoryGrowsFromALoneValue) {
    // 1 and -5 fit in the entry, 2^40 in the history's word, 0.1 (whose lowest bits are set) and a text in a block.
    const qz_value firsts[] = {num(1), num(-5), num(1099511627776.0), num(0.1), qz_make_text(std::string("t"))};
    for (bool read_first : {false, true})
        for (const qz_value& first : firsts) {
            SCOPED_TRACE(qz_value_repr(first) + (read_first ? ", read before it grows" : ""));
            qz_scope_entry entry;
            entry.make_local();
            entry.push_earlier(qz_value(first));
            std::vector<double> seen;
            entry.for_each_earlier([&](const qz_value& v) { seen.push_back(v.is_number() ? v.num() : -1); });
            EXPECT_EQ(seen, std::vector<double>{first.is_number() ? first.num() : -1});
            if (read_first) {
                ASSERT_NE(entry.newest_earlier(), nullptr);
                EXPECT_TRUE(qz_values_equal(*entry.newest_earlier(), first));
            }

            qz_history& history = entry.history();
            ASSERT_EQ(history.size(), 1u);
            qz_value text = qz_make_text(std::string("a"));
            ASSERT_TRUE(history.grow_text(text, "b"));
            qz_value list = qz_make_list();
            qz_list_push(list, num(5));
            history.push_copy(list);
            qz_list_set(list, 0, num(6));
            entry.push_earlier(num(2));

            ASSERT_EQ(history.size(), 4u);
            EXPECT_TRUE(qz_values_equal(history[0], first));
            EXPECT_EQ(history[1].text(), "a");
            EXPECT_EQ(qz_list_get(history[2], 0).num(), 5);
            EXPECT_EQ(history[3].num(), 2);
            EXPECT_TRUE(entry.local());

            qz_scope_entry moved = std::move(entry);
            EXPECT_TRUE(moved.local());
            EXPECT_FALSE(entry.has_history());
            EXPECT_EQ(moved.history().size(), 4u);
        }
}

// Records that hold each other are freed by the cycle check once nothing
// else holds them, and left alone, counts unchanged, while something does.
// Each structure below holds `probe`: freeing it brings the probe's count back to 1.
TEST(Scope, CyclesAreFreedOnceNothingElseHoldsThem) {
    qz_scope_ref globals = qz_scope_new(nullptr);
    qz_scope_ref program = qz_scope_new(globals);  // a program's top level
    qz_value probe = qz_make_list();
    auto make_object = [&] {
        qz_scope_ref scope = qz_scope_new(program);
        qz_value object = qz_make_object("Hero", scope);
        qz_scope_hold_self(scope.get());
        qz_scope_set_any(scope.get(), nm("probe"), probe, true);
        return object;
    };
    auto field = [](const qz_value& object, const char* name, qz_value v) {
        qz_scope_set_any(object.object()->scope.get(), nm(name), std::move(v), true);
    };
    struct Case {
        const char* what;
        std::function<qz_value()> make;  // the structure's one outside reference
    };
    const Case cases[] = {
        {"an object and its scope", make_object},
        {"an object whose self and this became entries",
         [&] {
             qz_value a = make_object();
             qz_scope_lookup(a.object()->scope.get(), nm("this"));
             return a;
         }},
        {"two objects holding each other",
         [&] {
             qz_value a = make_object(), b = make_object();
             field(a, "other", b);
             field(b, "other", a);
             return a;
         }},
        {"an object in a list it holds",
         [&] {
             qz_value a = make_object();
             qz_value list = qz_make_list();
             qz_list_push(list, a);
             field(a, "team", list);
             return a;
         }},
        {"a closure kept in the scope it was made in",
         [&] {
             qz_scope_ref call = qz_scope_new(program);
             qz_value f = qz_make_function(nullptr, call);
             qz_scope_set_any(call.get(), nm("f"), f, true);
             qz_scope_set_any(call.get(), nm("probe"), probe, true);
             return f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qz_value kept = c.make();
        qz_check_released_records();  // settles what making it listed
        uint32_t kept_refs = kept.heap()->refs;
        { qz_value copy = kept; }  // lists it for the check
        qz_check_released_records();
        EXPECT_GT(probe.heap()->refs, 1u);  // held from outside: nothing freed
        EXPECT_EQ(kept.heap()->refs, kept_refs);
        kept = qz_value();
        qz_check_released_records();
        EXPECT_EQ(probe.heap()->refs, 1u);
    }

    // The last outside holder is a scope below the object's (a method call's).
    qz_scope_ref below;
    {
        qz_value object = make_object();
        below = qz_scope_new(object.object()->scope);
    }
    qz_check_released_records();
    EXPECT_EQ(probe.heap()->refs, 2u);
    below = nullptr;
    qz_check_released_records();
    EXPECT_EQ(probe.heap()->refs, 1u);
}
