// Rendering values as text: numbers, display and representation forms, colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdlib.h>

#include "core/render.hpp"
#include "core/scope.hpp"
#include "front/ast.hpp"
#include "runtime/terminal.hpp"
#include "value_builders.hpp"

namespace {

// Builds values in memory and compares the text the renderer gives for them with the expected
// text, first for bare numbers, then for containers, objects and coloured output. Display and
// representation forms are checked side by side, since they differ just for a text at the top
// level. Cycles and very deep nesting must end in a marker such as [...] instead of running on.
// Tests that make a value hold itself undo that before they end. Object fields are bound through a
// helper that marks them local, so they land in the given scope.
void set(const qz_scope_ref& scope, const char* name, qz_value v) {
    qz_scope_set_any(scope.get(), qz_intern(name), std::move(v), true);
}

}  // namespace

TEST(Render, NumberText) {
    const double inf = std::numeric_limits<double>::infinity();
    // The cases sit on both sides of the switch to exponent form: 999999999999999 has 15 digits
    // and is written out, while 1e15 needs 16 and becomes 1e+15. Rounding to 15 significant digits
    // also turns 0.1 + 0.2, stored as 0.30000000000000004, into 0.3. A NaN prints without a sign
    // whichever sign it carries.
    struct Case {
        double n;
        const char* text;
    };
    std::vector<Case> cases = {
        {42, "42"},
        {-7, "-7"},
        {2.50, "2.5"},
        {1e14, "100000000000000"},
        {999999999999999, "999999999999999"},
        {1e15, "1e+15"},
        {-1.5e15, "-1.5e+15"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {1e-5, "1e-05"},
        {0.000123, "0.000123"},
        {1e300, "1e+300"},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qz_number_str(c.n), c.text);
    }
    // Negative zero loses its sign here, whereas printf's %g would write -0.
    EXPECT_EQ(qz_value_display(num(-0.0)), "0");
}

// Fractions must come out exactly as "%.15g" writes them.
TEST(Render, FractionsMatchPrintf) {
    // The fixed seed repeats the same numbers on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        double n = mantissa(rng) * std::pow(10.0, exponent(rng));
        // Whole numbers below 1e15 are skipped, which also drops zero. Larger ones stay in: 3.2 *
        // 10^20 has no fraction but is still compared in its exponent form.
        if (n == std::trunc(n) && std::fabs(n) < 1e15) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15g", n);
        ASSERT_EQ(qz_number_str(n), expected) << n;
    }
}

TEST(Render, DisplayAndRepresentation) {
    qz_value dict = qz_make_dict();
    qz_dict_set(dict, num(1), qz_make_bool(true), nullptr);
    qz_dict_set(dict, txt("x"), qz_make_none(), nullptr);
    // A non-null handle is what makes the record read as open; stdin supplies one without touching
    // a real file.
    qz_value file_open = qz_make_file("notes.txt", "a", stdin);
    struct Case {
        qz_value v;
        const char* display;
        const char* repr;
    };
    // A text gains double quotes in its representation, and inside a list in both forms, while a
    // text used as a dict key gets single quotes. Empty names and modes have fallbacks: <lambda>,
    // <gui> and mode "r".
    std::vector<Case> cases = {
        {qz_make_none(), "None", "None"},
        {qz_make_bool(true), "true", "true"},
        {txt("hi"), "hi", "\"hi\""},
        {txt("a\"b\n"), "a\"b\n", "\"a\"b\n\""},  // nothing is escaped
        {list_of({txt("hi"), num(2.5)}), "[\"hi\", 2.5]", "[\"hi\", 2.5]"},
        {list_of({}), "[]", "[]"},
        {dict, "{1: true, 'x': None}", "{1: true, 'x': None}"},
        {function_named("greet"), "<function greet>", "<function greet>"},
        {function_named(""), "<function <lambda>>", "<function <lambda>>"},
        {qz_make_builtin("len", nullptr), "<builtin len>", "<builtin len>"},
        {function_named("Hero", QZ_BLUEPRINT), "<blueprint Hero>", "<blueprint Hero>"},
        {qz_make_file("data.txt", "", nullptr), "File(\"data.txt\", mode=\"r\", closed)",
         "File(\"data.txt\", mode=\"r\", closed)"},
        {file_open, "File(\"notes.txt\", mode=\"a\", open)", "File(\"notes.txt\", mode=\"a\", open)"},
        {qz_make_gui("window", nullptr), "<window>", "<window>"},
        {qz_make_gui("", nullptr), "<gui>", "<gui>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(qz_value_display(c.v), c.display);
        EXPECT_EQ(qz_value_repr(c.v), c.repr);
    }
    file_open.file()->closed = true;  // the record must not close stdin
}

TEST(Render, CyclesAndSharedContainers) {
    qz_value l = list_of({num(1)});
    // The list now contains itself, so rendering must notice that it is already inside this list
    // and write [...] there.
    qz_list_push(l, l);
    EXPECT_EQ(qz_value_display(l), "[1, [...]]");
    qz_value d = qz_make_dict();
    qz_dict_set(d, txt("a"), d, nullptr);
    EXPECT_EQ(qz_value_repr(d), "{'a': {...}}");
    qz_value inner = list_of({num(1)});
    // The same inner list appears twice but not inside itself, so both places show it in full.
    // Marking every container already seen, rather than those still being rendered, would wrongly
    // cut the second one.
    EXPECT_EQ(qz_value_display(list_of({inner, inner})), "[[1], [1]]");
    // Emptying the containers drops the reference each holds to itself.
    qz_list_clear(l);
    qz_dict_clear(d);
}

TEST(Render, Objects) {
    qz_scope_ref scope = qz_scope_new(nullptr);
    qz_value hero = qz_make_object("Hero", scope);
    set(scope, "self", hero);
    set(scope, "this", hero);
    // The bindings self and this are left out of the fields, so an object holding nothing else
    // shows just its name.
    EXPECT_EQ(qz_value_display(hero), "<Hero>");
    set(scope, "hp", num(10));
    set(scope, "max level", num(2));
    // Fields follow binding order, and the space in "max level" is shown as an underscore.
    EXPECT_EQ(qz_value_display(hero), "<Hero hp=10, max_level=2>");
    set(scope, "friend", hero);
    set(scope, "tag", txt("t"));
    EXPECT_EQ(qz_value_repr(hero), "<Hero hp=10, max_level=2, friend=<Hero ...>, tag=\"t\">");
    EXPECT_EQ(qz_value_display(qz_make_object("", nullptr)), "<object>");
    // An object and its scope refer to each other and are never freed; break the
    // cycle so the leak checker stays quiet.
    for (const char* field : {"self", "this", "friend"}) set(scope, field, qz_make_none());
}

TEST(Render, HighlightPieces) {
    qz_value dict = qz_make_dict();
    qz_dict_set(dict, txt("k"), list_of({num(1), txt("s"), qz_make_none()}), nullptr);
    qz_dict_set(dict, num(2), qz_make_bool(false), nullptr);
    qz_dict_set(dict, qz_make_bool(true), qz_make_bool(true), nullptr);
    // Colour depends on the role as well as the kind: true as a key is plain bright green, but as
    // a value it is bold too. Commas between items carry no colour.
    EXPECT_EQ(qz_highlight_colored(dict, true),
              "\033[96m{\033[0m"
              "\033[96m'k'\033[0m\033[90m: \033[0m"
              "\033[96m[\033[0m\033[93m1\033[0m, \033[32m\"s\"\033[0m, \033[90mNone\033[0m\033[96m]\033[0m, "
              "\033[93m2\033[0m\033[90m: \033[0m\033[1m\033[91mfalse\033[0m, "
              "\033[92mtrue\033[0m\033[90m: \033[0m\033[1m\033[92mtrue\033[0m"
              "\033[96m}\033[0m");
    struct Case {
        qz_value v;
        // Says whether the value stands alone. A text at the top is bare and bright green; a
        // nested one is quoted and in the darker green.
        bool top;
        const char* text;
    };
    qz_value cyc = qz_make_list();
    qz_list_push(cyc, cyc);
    qz_value dcyc = qz_make_dict();
    qz_dict_set(dcyc, num(1), dcyc, nullptr);
    std::vector<Case> cases = {
        {txt("hi"), true, "\033[92mhi\033[0m"},
        {txt("hi"), false, "\033[32m\"hi\"\033[0m"},
        {function_named("f"), true, "\033[95m<function f>\033[0m"},
        {qz_make_builtin("len", nullptr), true, "\033[95m<builtin len>\033[0m"},
        {qz_make_file("p", "w", nullptr), true, "\033[36mFile(\"p\", mode=\"w\", closed)\033[0m"},
        {qz_make_gui("canvas", nullptr), true, "\033[36m<canvas>\033[0m"},
        {qz_make_object("Hero", nullptr), true, "<Hero>"},
        {cyc, true, "\033[96m[\033[0m\033[36m[...]\033[0m\033[96m]\033[0m"},
        {dcyc, true, "\033[96m{\033[0m\033[93m1\033[0m\033[90m: \033[0m\033[36m{...}\033[0m\033[96m}\033[0m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(qz_highlight_colored(c.v, c.top), c.text);
    }
    qz_list_clear(cyc);
    qz_dict_clear(dcyc);
}

TEST(Render, HighlightWithoutColourIsTheDisplayForm) {
    const char* old = getenv("NO_COLOR");
    // The text is copied because the setenv call below may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    setenv("NO_COLOR", "1", 1);
    EXPECT_EQ(qz_highlight_value(txt("hi"), true), "hi");
    EXPECT_EQ(qz_highlight_value(list_of({txt("a")}), true), "[\"a\"]");
    // The old pointer is tested for null but not read, which tells an unset variable from one set
    // to an empty text. The EXPECT checks above do not return on failure, so the environment is
    // restored either way.
    if (old)
        setenv("NO_COLOR", saved.c_str(), 1);
    else
        unsetenv("NO_COLOR");
}

TEST(Render, DeepNestingIsCutAtTheLimit) {
    qz_value v = list_of({num(1)});
    for (int i = 0; i < 1000000; ++i) {
        qz_value outer = qz_make_list(1);
        // Moving the value in leaves the new outer list as its sole holder, so no extra references
        // build up over the million levels.
        qz_list_push(outer, std::move(v));
        v = std::move(outer);
    }
    std::string limit(QZ_RENDER_DEPTH_LIMIT, '[');
    std::string closing(QZ_RENDER_DEPTH_LIMIT, ']');
    // The outermost QZ_RENDER_DEPTH_LIMIT lists are opened and closed as usual, and the next one
    // down is replaced whole by the marker. With a limit of 3 the text would be [[[[...]]]].
    EXPECT_EQ(qz_value_display(v), limit + "[...]" + closing);
    std::string coloured = qz_highlight_colored(v, true);
    EXPECT_NE(coloured.find("\033[36m[...]\033[0m"), std::string::npos);

    qz_value d = qz_make_dict();
    // Starting at 1 counts the empty dict already made, so the result is exactly
    // QZ_RENDER_DEPTH_LIMIT levels deep: a limit of 3 means two wraps around the first dict.
    for (int i = 1; i < QZ_RENDER_DEPTH_LIMIT; ++i) {
        qz_value outer = qz_make_dict();
        qz_dict_set(outer, num(i), std::move(d), nullptr);
        d = std::move(outer);
    }
    EXPECT_EQ(qz_value_display(d).find("{...}"), std::string::npos);  // exactly at the limit: shown in full
    // One more level pushes the innermost dict past the limit; though empty, it is now shown as
    // {...}.
    qz_value deeper = qz_make_dict();
    qz_dict_set(deeper, num(0), d, nullptr);
    EXPECT_NE(qz_value_display(deeper).find("{...}"), std::string::npos);
}
