// Value model: containers, dictionary keys, equality, copy, conversions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "core/error.hpp"
#include "core/scope.hpp"
#include "core/value.hpp"
#include "front/ast.hpp"
#include "value_builders.hpp"

namespace {

// Neither the index nor the kind of the item is checked here, so callers must know that item i
// exists and is a number.
double number_at(const qz_value& list, size_t i) { return qz_list_get(list, i).num(); }

}  // namespace

TEST(Value, ConstructorsNormalise) {
    // Minus zero is stored as plain zero. The sign bit is tested because 0 == -0.0 holds and a
    // normal comparison would not notice.
    qz_value z = num(-0.0);
    EXPECT_FALSE(std::signbit(z.num()));
    EXPECT_TRUE(std::isnan(num(NAN).num()));
    // Missing details get defaults: null text becomes empty, a nameless function reads as
    // <lambda>, and an empty gui name or file mode becomes gui or r.
    EXPECT_EQ(qz_make_text(static_cast<const char*>(nullptr)).text(), "");
    EXPECT_EQ(qz_name_text(function_named("").function()->name()), "<lambda>");
    EXPECT_EQ(qz_make_gui("", nullptr).gui()->name, "gui");
    qz_value f = qz_make_file("a.txt", "", nullptr);
    EXPECT_EQ(f.file()->mode, "r");
    EXPECT_TRUE(f.file()->closed);
    qz_value t = txt("hi");
    // Copying a text value shares its record and adds a reference, so t and shared together make
    // 2.
    qz_value shared = t;
    EXPECT_EQ(t.heap()->refs, 2u);
    EXPECT_TRUE(shared.same_record(t));
}

// Whether the write end of a pipe is closed: a non-blocking read sees end of file.
static bool pipe_writer_closed(int read_fd) {
    // read returns 0 only when the pipe is empty and no writer is left. With a writer still open,
    // a non-blocking read returns -1 at once, while a blocking one would wait forever, so the
    // caller must set O_NONBLOCK first.
    char byte;
    return read(read_fd, &byte, 1) == 0;
}

TEST(Value, ReleasingAnOpenFileClosesItsStream) {
    for (bool marked_closed : {false, true}) {
        SCOPED_TRACE(marked_closed);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // The stream takes over fds[1], so closing the stream closes the write end, which the read
        // end can then observe.
        std::FILE* stream = fdopen(fds[1], "w");
        ASSERT_NE(stream, nullptr);
        {
            // The inner block ends the only reference to the record before the pipe is checked.
            qz_value f = qz_make_file("pipe", "w", stream);
            EXPECT_FALSE(f.file()->closed);
            f.file()->closed = marked_closed;  // a closed record no longer owns its stream
        }
        EXPECT_EQ(pipe_writer_closed(fds[0]), !marked_closed);
        // In this pass the release left the stream open, so the test closes it. In the other pass
        // it is already closed, and a second fclose would be undefined behaviour.
        if (marked_closed) std::fclose(stream);
        close(fds[0]);
    }
}

TEST(Value, ListOperations) {
    qz_value l = list_of({num(1), num(2)});
    qz_list_insert(l, 100, num(3));  // far above the count: appends
    // Inserting at 0 moves the rest up, so 1, 2, 3 becomes 0, 1, 2, 3.
    qz_list_insert(l, 0, num(0));
    ASSERT_EQ(qz_list_size(l), 4u);
    EXPECT_EQ(number_at(l, 0), 0);
    EXPECT_EQ(number_at(l, 3), 3);

    EXPECT_TRUE(qz_list_pop_at(l, 4).is_none());  // index equal to the count: nothing
    EXPECT_EQ(qz_list_size(l), 4u);
    // Removing index 1 returns the 1 and closes the gap, so the 2 moves down to index 1.
    EXPECT_EQ(qz_list_pop_at(l, 1).num(), 1);
    EXPECT_EQ(number_at(l, 1), 2);

    qz_list_set(l, 0, txt("a"));
    EXPECT_EQ(qz_list_get(l, 0).text(), "a");
    qz_list_clear(l);
    EXPECT_EQ(qz_list_size(l), 0u);

    // List calls accept a value that is not a list: a push does nothing and the size reads as 0.
    qz_value not_list = num(1);
    qz_list_push(not_list, num(2));  // ignored
    EXPECT_EQ(qz_list_size(not_list), 0u);
}

TEST(Value, DictionaryKeyKindsAreDistinct) {
    qz_value d = qz_make_dict();
    // The kind is part of the key, so the number 1, the text "1" and true make three separate
    // entries.
    ASSERT_TRUE(qz_dict_set(d, num(1), txt("number"), nullptr));
    ASSERT_TRUE(qz_dict_set(d, txt("1"), txt("text"), nullptr));
    ASSERT_TRUE(qz_dict_set(d, qz_make_bool(true), txt("bool"), nullptr));
    EXPECT_EQ(qz_dict_size(d), 3u);
    EXPECT_EQ(qz_dict_get(d, num(1), nullptr)->text(), "number");
    EXPECT_EQ(qz_dict_get(d, txt("1"), nullptr)->text(), "text");
    EXPECT_EQ(qz_dict_get(d, qz_make_bool(true), nullptr)->text(), "bool");
    EXPECT_EQ(qz_dict_get(d, qz_make_bool(false), nullptr), nullptr);

    // With only the number key present, a lookup by text must fail instead of falling back to a
    // conversion.
    qz_value only_number = qz_make_dict();
    qz_dict_set(only_number, num(1), txt("a"), nullptr);
    EXPECT_FALSE(qz_dict_has(only_number, txt("1")));
    EXPECT_TRUE(qz_dict_has(only_number, num(1)));
}

TEST(Value, DictionaryKeepsFirstPlaceOnReplace) {
    qz_value d = qz_make_dict();
    qz_dict_set(d, txt("a"), num(1), nullptr);
    qz_dict_set(d, txt("b"), num(2), nullptr);
    // This set finds the existing key, so the value becomes 3 while the entry stays ahead of b and
    // the count stays at 2.
    qz_dict_set(d, txt("a"), num(3), nullptr);
    ASSERT_EQ(qz_dict_size(d), 2u);
    EXPECT_EQ(qz_dict_entry_at(d, 0).key.text(), "a");
    EXPECT_EQ(qz_dict_entry_at(d, 0).value.num(), 3);
    EXPECT_EQ(qz_dict_entry_at(d, 1).key.text(), "b");
}

TEST(Value, UnusableDictionaryKeys) {
    qz_value d = qz_make_dict();
    // A list cannot be a key. The refused set returns false, fills in the error without a source
    // position and adds no entry.
    qz_value bad = qz_make_list();
    qz_error err;
    EXPECT_FALSE(qz_dict_set(d, bad, num(1), &err));
    EXPECT_EQ(err.kind, QZ_ERR_RUNTIME);
    EXPECT_EQ(err.title, "Runtime Error");
    EXPECT_EQ(err.message, "Dictionary keys must be text, numbers, or booleans");
    EXPECT_FALSE(err.pos.present());

    // Null is also the result for a missing key, so the error is checked too. A fresh error object
    // ensures the message comes from this call and not from the set above.
    qz_error get_err;
    EXPECT_EQ(qz_dict_get(d, qz_make_none(), &get_err), nullptr);
    EXPECT_EQ(get_err.message, QZ_DICT_KEY_MESSAGE);
    EXPECT_FALSE(qz_dict_has(d, bad));
    EXPECT_EQ(qz_dict_size(d), 0u);
}

// Small dictionaries are scanned, big ones hashed: both must agree on every rule.
TEST(Value, DictionaryRulesHoldAtEverySize) {
    for (int size : {3, 8, 9, 200, 5000}) {
        SCOPED_TRACE(size);
        qz_value d = qz_make_dict();
        for (int i = 0; i < size; ++i) {
            // Each pass adds a number key and a text key, so entry 0 is the number 0 and entry 1
            // is the text "0". Their values differ for every i above 0, which exposes a mix-up of
            // the two kinds.
            qz_dict_set(d, num(i), num(i * 10), nullptr);
            qz_dict_set(d, txt(std::to_string(i).c_str()), num(-i), nullptr);
        }
        qz_dict_set(d, qz_make_bool(false), txt("f"), nullptr);
        qz_dict_set(d, num(NAN), txt("nan1"), nullptr);
        qz_dict_set(d, num(NAN), txt("nan2"), nullptr);  // NaN never matches: a second entry
        // Two entries per i, plus false and the two NaN keys: size 3 gives 9 entries and size 5000
        // gives 10003.
        ASSERT_EQ(qz_dict_size(d), static_cast<size_t>(size * 2 + 3));
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(qz_dict_get(d, num(i), nullptr)->num(), i * 10);
            ASSERT_EQ(qz_dict_get(d, txt(std::to_string(i).c_str()), nullptr)->num(), -i);
        }
        // num() turns -0.0 into 0, so this finds the entry of key 0, whose value is 0 * 10.
        EXPECT_EQ(qz_dict_get(d, num(-0.0), nullptr)->num(), 0);
        EXPECT_EQ(qz_dict_get(d, num(0.5), nullptr), nullptr);
        // A NaN key is stored but no lookup can find it; it can only be reached by position, as
        // the last entry is below.
        EXPECT_FALSE(qz_dict_has(d, num(NAN)));
        EXPECT_FALSE(qz_dict_has(d, qz_make_bool(true)));
        EXPECT_EQ(qz_dict_get(d, qz_make_bool(false), nullptr)->text(), "f");
        // Order is insertion order whatever the index does.
        EXPECT_EQ(qz_dict_entry_at(d, 1).key.text(), "0");
        EXPECT_EQ(qz_dict_entry_at(d, qz_dict_size(d) - 1).value.text(), "nan2");

        // Clearing must reset the index along with the entries, or a later lookup could lead to an
        // entry that is gone. Setting and reading key 1 again shows that the dictionary still
        // works afterwards.
        qz_dict_clear(d);
        EXPECT_EQ(qz_dict_size(d), 0u);
        EXPECT_FALSE(qz_dict_has(d, num(1)));
        qz_dict_set(d, num(1), num(2), nullptr);
        EXPECT_EQ(qz_dict_get(d, num(1), nullptr)->num(), 2);
    }
}

TEST(Value, EqualityOfScalars) {
    struct Case {
        qz_value a, b;
        bool equal;
    };
    // These two are kept in variables so that a case can put one record on both sides. Functions
    // are equal only as the same record: another one built from the name f does not match.
    qz_value fn = function_named("f");
    qz_value nan_list = list_of({num(NAN)});
    std::vector<Case> cases = {
        {qz_make_none(), qz_make_none(), true},
        {num(1), num(1), true},
        {num(0), num(-0.0), true},
        {num(NAN), num(NAN), false},
        {qz_make_bool(true), num(1), false},
        {qz_make_bool(false), qz_make_bool(false), true},
        {txt("a"), txt("a"), true},
        {txt("a"), txt("b"), false},
        {txt("1"), num(1), false},
        {fn, fn, true},
        {fn, function_named("f"), false},
        {nan_list, nan_list, true},  // the same record is equal, NaN or not
        {nan_list, list_of({num(NAN)}), false},
        {list_of({}), qz_make_dict(), false},
        {list_of({num(1), txt("x")}), list_of({num(1), txt("x")}), true},
        {list_of({num(1)}), list_of({num(1), num(2)}), false},
        {list_of({list_of({num(1)})}), list_of({list_of({num(2)})}), false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Both directions are checked, because a comparison that only walked the left list would
        // accept a shorter list against a longer one with the same start.
        EXPECT_EQ(qz_values_equal(cases[i].a, cases[i].b), cases[i].equal);
        EXPECT_EQ(qz_values_equal(cases[i].b, cases[i].a), cases[i].equal);
    }
}

TEST(Value, DictionaryEqualityIgnoresOrder) {
    qz_value a = qz_make_dict(), b = qz_make_dict();
    // Each dictionary gets its own list record, so equality has to look inside the values and
    // cannot rely on shared records.
    qz_dict_set(a, txt("x"), list_of({num(1)}), nullptr);
    qz_dict_set(a, num(2), txt("y"), nullptr);
    qz_dict_set(b, num(2), txt("y"), nullptr);
    qz_dict_set(b, txt("x"), list_of({num(1)}), nullptr);
    EXPECT_TRUE(qz_values_equal(a, b));
    qz_dict_set(b, txt("x"), list_of({num(2)}), nullptr);
    EXPECT_FALSE(qz_values_equal(a, b));
    // The entry count matches that of a, but the text "2" replaces the number 2, so each key has
    // to be looked up with its kind.
    qz_value c = qz_make_dict();
    qz_dict_set(c, txt("x"), list_of({num(1)}), nullptr);
    qz_dict_set(c, txt("2"), txt("y"), nullptr);  // same size, a key of another kind
    EXPECT_FALSE(qz_values_equal(a, c));
}

TEST(Value, EqualityWithCycles) {
    qz_value a = list_of({num(1)});
    // The list is now 1 followed by itself. Comparing a with b meets the same pair again one level
    // down, and that pair has to count as equal for the walk to end with true.
    qz_list_push(a, a);
    qz_value b = list_of({num(1)});
    qz_list_push(b, b);
    EXPECT_TRUE(qz_values_equal(a, a));
    EXPECT_TRUE(qz_values_equal(a, b));
    // The cycle has the same shape, but the first items 2 and 1 differ, so a repeated pair must
    // not hide a difference found elsewhere.
    qz_value c = list_of({num(2)});
    qz_list_push(c, c);
    EXPECT_FALSE(qz_values_equal(a, c));

    qz_value d = qz_make_dict(), e = qz_make_dict();
    qz_dict_set(d, txt("self"), d, nullptr);
    qz_dict_set(e, txt("self"), e, nullptr);
    EXPECT_TRUE(qz_values_equal(d, e));
    qz_list_clear(a);  // break the cycles so the records can go
    qz_list_clear(b);
    qz_list_clear(c);
    qz_dict_clear(d);
    qz_dict_clear(e);
}

TEST(Value, CopyIsDeepAndKeepsSharing) {
    qz_value inner = list_of({num(1)});
    qz_value outer = list_of({inner, inner, txt("t")});
    qz_value copy = qz_value_copy(outer);
    ASSERT_EQ(qz_list_size(copy), 3u);
    EXPECT_FALSE(copy.same_record(outer));
    EXPECT_FALSE(qz_list_get(copy, 0).same_record(inner));
    EXPECT_TRUE(qz_list_get(copy, 0).same_record(qz_list_get(copy, 1)));  // one new inner list, twice
    EXPECT_TRUE(qz_values_equal(copy, outer));
    // The original inner list grows to two items, while its copy must keep the one it had when it
    // was copied.
    qz_list_push(inner, num(2));
    EXPECT_EQ(qz_list_size(qz_list_get(copy, 0)), 1u);

    // Objects are not duplicated: the copy is the same record, so a change made through one is
    // seen through the other.
    qz_value obj = qz_make_object("Hero", qz_scope_new(nullptr));
    EXPECT_TRUE(qz_value_copy(obj).same_record(obj));
    EXPECT_EQ(qz_value_copy(num(5)).num(), 5);
}

TEST(Value, CopyOfSelfContainingContainers) {
    qz_value l = list_of({num(1)});
    qz_list_push(l, l);
    qz_value copy = qz_value_copy(l);
    // The copied cycle must close on the copy itself. If item 1 still led to l, the two lists
    // would stay tied together.
    EXPECT_TRUE(qz_list_get(copy, 1).same_record(copy));
    EXPECT_TRUE(qz_values_equal(copy, l));

    qz_value d = qz_make_dict();
    for (int i = 0; i < 20; ++i) qz_dict_set(d, num(i), num(i), nullptr);
    qz_dict_set(d, txt("me"), d, nullptr);
    qz_value dcopy = qz_value_copy(d);
    EXPECT_TRUE(qz_dict_get(dcopy, txt("me"), nullptr)->same_record(dcopy));
    EXPECT_EQ(qz_dict_get(dcopy, num(19), nullptr)->num(), 19);  // the copied index works
    // A key added to the copy must not show up in the original, so the two may share neither
    // entries nor index.
    qz_dict_set(dcopy, num(100), num(1), nullptr);
    EXPECT_FALSE(qz_dict_has(d, num(100)));
    qz_list_clear(l);
    // The copy is a cycle of its own and needs its own clear, as clearing the original does not
    // release it.
    qz_list_clear(copy);
    qz_dict_clear(d);
    qz_dict_clear(dcopy);
}

// A self-containing list whose only reference is its own item, reached through a
// borrowed reference: equality and copy must still see the cycle.
TEST(Value, CyclesReachedThroughABorrowedItem) {
    // Two lists holding each other: once the locals go, each one's only
    // reference is the other's item (a list holding itself would be freed).
    auto orphan_cycle = [] {
        // This builds outer as 1, inner and inner as 2, outer. Each list has two references, the
        // local and the item in the other list, and drops to one when the lambda returns.
        qz_value outer = list_of({num(1)});
        qz_value inner = list_of({num(2)});
        qz_list_push(inner, outer);
        qz_list_push(outer, inner);
        // The pointer leads into the item storage of outer, to the value that refers to inner. It
        // stays valid only while outer lives and its items are left alone.
        return &qz_list_get(outer, 1);  // the locals go; the lists live on through their items
    };
    const qz_value* a = orphan_cycle();
    const qz_value* b = orphan_cycle();
    ASSERT_EQ(a->heap()->refs, 1u);
    EXPECT_TRUE(qz_values_equal(*a, *b));
    qz_value copy = qz_value_copy(*a);
    // The copy starts at inner, so its item 1 is the new outer list, and item 1 of that must be
    // the copy again: two steps close the circle.
    EXPECT_TRUE(qz_list_get(qz_list_get(copy, 1), 1).same_record(copy));
    // Clearing inner drops the last reference to outer, whose release drops the last one to inner.
    // The argument's own storage thus goes during the call, and a must not be read afterwards.
    qz_list_clear(*a);  // frees the list it is an item of
    qz_list_clear(*b);
    qz_list_clear(copy);
}

TEST(Value, TruthinessAndTypeNames) {
    struct Case {
        qz_value v;
        bool truthy;
        const char* type;
    };
    // None, zero, false and empty text, lists and dictionaries are false. NaN is true, and so is
    // the text "0", since only emptiness counts for text. Builtins and blueprints report the type
    // name function, just like ordinary functions.
    std::vector<Case> cases = {
        {qz_make_none(), false, "none"},
        {num(0), false, "number"},
        {num(NAN), true, "number"},
        {qz_make_bool(false), false, "boolean"},
        {txt(""), false, "text"},
        {txt("0"), true, "text"},
        {list_of({}), false, "list"},
        {list_of({num(0)}), true, "list"},
        {qz_make_dict(), false, "dictionary"},
        {function_named("f"), true, "function"},
        {qz_make_builtin("len", nullptr), true, "function"},
        {function_named("Hero", QZ_BLUEPRINT), true, "function"},
        {qz_make_file("p", "r", nullptr), true, "file"},
        {qz_make_object("Hero", nullptr), true, "object"},
        {qz_make_gui("window", nullptr), true, "gui"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(qz_is_truthy(c.v), c.truthy);
        EXPECT_STREQ(qz_type_name(c.v), c.type);
    }
}

TEST(Value, ParseNumber) {
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    // Blanks around the number are allowed, but the rest must be used up entirely. A value too
    // small becomes 0, while one too large is refused, as are inf and nan in words. The explicit
    // length 2 keeps the null byte in the text; a parser that stopped there would wrongly accept
    // the 1. The hundred digits must be read in full.
    std::vector<Case> cases = {
        {"42", true, 42},
        {" \t3.5 \t", true, 3.5},
        {"0x10", true, 16},
        {"-0", true, 0},
        {"1e3", true, 1000},
        {".5", true, 0.5},
        {"+7", true, 7},
        {"1e-400", true, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"1_000", false, 0},
        {"_1", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
        {"nan", false, 0},
        {"1e400", false, 0},
        {"1 2", false, 0},
        {std::string("1\0", 2), false, 0},
        {std::string(100, '1'), true, 1.1111111111111111e99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a successful parse that forgets to write the result fails the
        // check.
        double out = -1;
        EXPECT_EQ(qz_parse_number(c.text, &out), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(out, c.value);
            // The comparison above treats -0.0 and 0 as equal, so only this line shows that "-0"
            // gives plain zero.
            EXPECT_FALSE(std::signbit(out));
        }
    }
}

TEST(Value, ToInt32TruncatesAndRefusesWhatDoesNotFit) {
    struct Case {
        double in;
        bool ok;
        int32_t out;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is dropped towards zero before the range counts: 2147483647.5 becomes
    // 2147483647 and fits, while 2147483648.0 does not. Likewise -2147483648.9 fits and
    // -2147483649.0 does not.
    std::vector<Case> cases = {
        {2.9, true, 2},
        {-2.9, true, -2},
        {0, true, 0},
        {2147483647.5, true, INT32_MAX},
        {-2147483648.9, true, INT32_MIN},
        {NAN, false, 0},
        {3e9, false, 0},
        {-3e9, false, 0},
        {inf, false, 0},
        {-inf, false, 0},
        {2147483648.0, false, 0},
        {-2147483649.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // No case expects 7, so a result that was never written is noticed. After a refusal the
        // value is not checked.
        int32_t out = 7;
        EXPECT_EQ(qz_to_int32(c.in, &out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(Value, ToPositionReachesPast32BitsAndRefusesNaN) {
    long long out = 0;
    EXPECT_TRUE(qz_to_position(3e9 + 0.7, &out));
    EXPECT_EQ(out, 3000000000LL);
    // This is far outside the range of long long, where a plain cast would be undefined behaviour.
    // It is accepted and becomes some very low position; the test asks only for a value below
    // minus 2 to the power 52.
    EXPECT_TRUE(qz_to_position(-1e300, &out));
    EXPECT_LT(out, -(1LL << 52));
    EXPECT_FALSE(qz_to_position(NAN, &out));
}

// Nesting a million levels deep must not exhaust the stack anywhere in the value model.
TEST(Value, MillionDeepNesting) {
    const int depth = 1000000;
    qz_value a = list_of({num(1)});
    qz_value* leaf = nullptr;
    // Each pass wraps the list so far in a new one, so the innermost list, holding 1, ends up
    // under a million others.
    for (int i = 0; i < depth; ++i) {
        qz_value outer = qz_make_list(1);
        qz_list_push(outer, std::move(a));
        a = std::move(outer);
    }
    qz_value copy = qz_value_copy(a);
    EXPECT_FALSE(copy.same_record(a));
    EXPECT_TRUE(qz_values_equal(copy, a));
    // The walk goes down by pointer and stops at the list whose first item is no longer a list.
    leaf = &a;
    while (qz_list_get(*leaf, 0).is_list()) leaf = const_cast<qz_value*>(&qz_list_get(*leaf, 0));
    // The only difference lies at the very bottom, so a comparison that gave up at some depth
    // would wrongly report equality.
    qz_list_set(*leaf, 0, num(2));  // the innermost item now differs
    EXPECT_FALSE(qz_values_equal(copy, a));
    a = qz_value();  // each releases a million records
    copy = qz_value();

    qz_value d = qz_make_dict();
    qz_value key = txt("k");
    // This makes 100000 levels, each dictionary holding the previous one under the key k, with an
    // empty dictionary in the middle.
    for (int i = 0; i < depth / 10; ++i) {
        qz_value outer = qz_make_dict();
        qz_dict_set(outer, key, std::move(d), nullptr);
        d = std::move(outer);
    }
    // The temporary copy is released at the end of this statement and d at the end of the test, so
    // the release of deeply nested dictionaries is exercised as well.
    EXPECT_TRUE(qz_values_equal(d, qz_value_copy(d)));
}
