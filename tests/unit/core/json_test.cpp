// JSON reader and writer.
#include <gtest/gtest.h>

#include <cmath>

#include "core/render.hpp"
#include "core/scope.hpp"
#include "front/ast.hpp"
#include "value_builders.hpp"
#include "json/json.hpp"

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
// after a failure the caller still gets `out`.
qz_value parse_ok(const std::string& text) {
    qz_value out;
    qz_error err;
    EXPECT_TRUE(qz_json_parse(text, "", &out, err)) << err.message;
    return out;
}

// Parses text that must be refused and returns the message. The record must carry no script
// position, since the place in the JSON is part of the message.
std::string parse_error(const std::string& text, const std::string& name = "") {
    qz_value out;
    qz_error err;
    EXPECT_FALSE(qz_json_parse(text, name, &out, err)) << text;
    EXPECT_EQ(err.kind, QZ_ERR_RUNTIME);
    EXPECT_EQ(err.title, "Runtime Error");
    EXPECT_FALSE(err.pos.present());
    return err.message;
}

std::string write(const qz_value& v, int indent) {
    std::string out;
    qz_error err;
    EXPECT_TRUE(qz_json_stringify(v, indent, &out, err)) << err.message;
    return out;
}

// Returns the message of a refused write and checks that the caller's string was not changed, so
// partial output never reaches it.
std::string write_error(const qz_value& v) {
    std::string out = "untouched";
    qz_error err;
    EXPECT_FALSE(qz_json_stringify(v, 2, &out, err));
    EXPECT_EQ(err.kind, QZ_ERR_RUNTIME);
    EXPECT_EQ(out, "untouched");
    return err.message;
}

// Builds from the inside out with a loop, so a million levels need no recursion here. The
// innermost list counts: depth 1 is [], depth 2 is [[]].
qz_value nested_lists(int depth) {
    qz_value v = qz_make_list();
    for (int i = 1; i < depth; ++i) {
        qz_value outer = qz_make_list(1);
        qz_list_push(outer, std::move(v));
        v = std::move(outer);
    }
    return v;
}

}  // namespace

// Lines and columns count from 1, and input that ends too soon is reported one past its last
// character: "[1" fails at column 3.
TEST(Json, ReaderMessages) {
    struct Case {
        std::string text;
        const char* where_and_what;
    };
    std::vector<Case> cases = {
        {"", "line 1, column 1: Unexpected value"},
        {"   ", "line 1, column 4: Unexpected value"},
        {"[1,]", "line 1, column 4: Unexpected value"},
        {"[1 2]", "line 1, column 4: Expected ',' or ']'"},
        {"[1", "line 1, column 3: Expected ',' or ']'"},
        {"{\"a\" 1}", "line 1, column 6: Expected ':'"},
        {"{\"a\":1 \"b\":2}", "line 1, column 8: Expected ',' or '}'"},
        {"{1:2}", "line 1, column 2: Expected '\"'"},
        {"{\"a\":1,}", "line 1, column 8: Expected '\"'"},
        {"\"abc", "line 1, column 5: Unterminated string"},
        {"\"a\tb\"", "line 1, column 3: Control character in string"},
        {"\"\\", "line 1, column 3: Unterminated escape sequence"},
        {"\"\\x\"", "line 1, column 3: Invalid escape sequence"},
        {"\"\\u12G4\"", "line 1, column 4: Invalid \\uXXXX escape"},
        {"\"\\u12\"", "line 1, column 4: Invalid \\uXXXX escape"},
        {"1e400", "line 1, column 1: Invalid number"},
        {"-", "line 1, column 1: Invalid number"},
        {"-Infinity", "line 1, column 1: Invalid number"},
        {"nul", "line 1, column 1: Unexpected value"},
        {"+1", "line 1, column 1: Unexpected value"},
        {"truex", "line 1, column 5: Extra data after JSON value"},
        {"[1]\n x", "line 2, column 2: Extra data after JSON value"},
        {"{\n  \"a\": [1,\n  ]\n}", "line 3, column 3: Unexpected value"},
        {"\r\n\t[\"\xc3\xa9\", @]", "line 2, column 9: Unexpected value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_error(c.text), std::string("Invalid JSON in '<json>' at ") + c.where_and_what);
    }
    EXPECT_EQ(parse_error("x", "data/config.json"),
              "Invalid JSON in 'data/config.json' at line 1, column 1: Unexpected value");
}

TEST(Json, ReaderValues) {
    qz_value v = parse_ok(" {\"name\": \"Ada\", \"tags\": [true, false, null], \"n\": -2.5e1, \"o\": {}} ");
    EXPECT_EQ(qz_value_repr(v), "{'name': \"Ada\", 'tags': [true, false, None], 'n': -25, 'o': {}}");
    // A repeated key keeps its first place in the order but takes the last value.
    EXPECT_EQ(qz_value_repr(parse_ok("{\"a\": 1, \"b\": 2, \"a\": 3}")), "{'a': 3, 'b': 2}");
    EXPECT_EQ(qz_value_repr(parse_ok("[]")), "[]");

    struct Number {
        const char* text;
        double value;
    };
    // The reader takes more than strict JSON does: hexadecimal, leading zeros and a bare trailing
    // point. Minus zero is read as plain zero, which needs the signbit check because -0.0 == 0.0.
    for (Number n : std::vector<Number>{{"0x1A", 26}, {"007", 7}, {"1.", 1}, {"-0", 0}, {"2.5E3", 2500}}) {
        SCOPED_TRACE(n.text);
        qz_value got = parse_ok(n.text);
        ASSERT_TRUE(got.is_number());
        EXPECT_EQ(got.num(), n.value);
        EXPECT_FALSE(std::signbit(got.num()));
    }
}

TEST(Json, ReaderStrings) {
    struct Case {
        const char* json;
        std::string text;
    };
    std::vector<Case> cases = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u0041\\u00A2\\u20ac\"", "A\xC2\xA2\xE2\x82\xAC"},
        {"\"\\ud83d\\ude00\"", "\xED\xA0\xBD\xED\xB8\x80"},  // each surrogate on its own
        {"\"\\u0000\"", std::string(1, '\0')},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
        {"\"caf\xC3\xA9 \x7f\"", "caf\xC3\xA9 \x7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        qz_value v = parse_ok(c.json);
        ASSERT_TRUE(v.is_text());
        EXPECT_EQ(v.text(), c.text);
    }
}

TEST(Json, ReaderNestingBound) {
    // Exactly the limit is still accepted.
    std::string ok = std::string(QZ_JSON_DEPTH_LIMIT, '[') + std::string(QZ_JSON_DEPTH_LIMIT, ']');
    EXPECT_TRUE(parse_ok(ok).is_list());
    std::string deep(1000000, '[');
    // With a limit of 1000, the bracket at column 1001 is the first one too many. Reading must
    // stop there and not descend through the whole million.
    EXPECT_EQ(parse_error(deep), "Invalid JSON in '<json>' at line 1, column 1001: Nesting too deep");
    std::string objects;
    // Each opening is 5 bytes long, so the one past the limit starts at 1000 * 5 + 1 = 5001. This
    // shows that objects count towards the same bound as lists.
    for (int i = 0; i <= QZ_JSON_DEPTH_LIMIT; ++i) objects += "{\"k\":";
    EXPECT_EQ(parse_error(objects), "Invalid JSON in '<json>' at line 1, column 5001: Nesting too deep");
}

TEST(Json, WriterLayout) {
    qz_value d = qz_make_dict();
    qz_dict_set(d, txt("a"), list_of({num(1), num(2)}), nullptr);
    qz_dict_set(d, txt("b"), qz_make_list(), nullptr);
    EXPECT_EQ(write(d, 2),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"b\": []\n"
              "}");
    EXPECT_EQ(write(d, 0), "{\"a\":[1,2],\"b\":[]}");
    // A negative indent gives the same compact form as 0.
    EXPECT_EQ(write(d, -1), "{\"a\":[1,2],\"b\":[]}");
    // Empty containers stay on one line at any depth, while filled ones indent by 4 for each
    // level.
    EXPECT_EQ(write(list_of({qz_make_dict(), list_of({qz_make_none()})}), 4),
              "[\n    {},\n    [\n        null\n    ]\n]");
    // The same list is used twice below, so cycle detection may look only at the containers still
    // open and not at all those already seen.
    qz_value inner = list_of({qz_make_bool(true)});
    EXPECT_EQ(write(list_of({inner, inner}), 0), "[[true],[true]]");  // side by side is no cycle
}

TEST(Json, WriterScalars) {
    struct Case {
        qz_value v;
        std::string json;
    };
    // Control characters below 0x20 are escaped, by short forms where they exist; 0x7f and UTF-8
    // bytes pass through unchanged. The text row gives its length, 13 bytes, explicitly. Minus
    // zero loses its sign.
    std::vector<Case> cases = {
        {num(3.0), "3"},
        {num(0.1), "0.1"},
        {num(1e20), "1e+20"},
        {num(-0.0), "0"},
        {qz_make_none(), "null"},
        {qz_make_bool(false), "false"},
        {qz_make_text(std::string("a\"\\\b\f\n\r\t\x01\x1f\x7f\xC3\xA9", 13)),
         "\"a\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\""},
        {txt(""), "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(write(c.v, 2), c.json);
    }
    std::string esc;
    // The length is given because a view made from the bare literal would stop before the zero
    // byte.
    qz_json_esc_str(esc, std::string_view("\0", 1));
    EXPECT_EQ(esc, "\"\\u0000\"");
}

TEST(Json, WriterErrors) {
    qz_value cyclic = list_of({num(1)});
    // The list now contains itself; the dictionary below does the same through its value.
    qz_list_push(cyclic, cyclic);
    qz_value cyclic_dict = qz_make_dict();
    qz_dict_set(cyclic_dict, txt("me"), cyclic_dict, nullptr);
    // The language allows numbers as dictionary keys but JSON does not, so the writer must refuse
    // this one.
    qz_value number_key = qz_make_dict();
    qz_dict_set(number_key, num(1), txt("x"), nullptr);
    struct Case {
        qz_value v;
        const char* message;
    };
    // Some offending values sit inside a list, which shows that an error found deeper down reaches
    // the caller. The last row is nested without a cycle and must fail on depth alone.
    std::vector<Case> cases = {
        {num(NAN), "Cannot serialize NaN or Infinity to JSON"},
        {list_of({num(INFINITY)}), "Cannot serialize NaN or Infinity to JSON"},
        {cyclic, "Cannot serialize circular list to JSON"},
        {cyclic_dict, "Cannot serialize circular dictionary to JSON"},
        {number_key, "JSON object keys must be text"},
        {list_of({function_named("f")}), "Only JSON-compatible values can be written"},
        {qz_make_object("Hero", nullptr), "Only JSON-compatible values can be written"},
        {nested_lists(1000000), "JSON nesting is too deep to write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(write_error(c.v), c.message);
    }
    // Emptying both breaks the loops, so that neither container goes on holding itself after the
    // test.
    qz_list_clear(cyclic);
    qz_dict_clear(cyclic_dict);
}

// Reader and writer must share one limit: whatever can be written can be read again, and a single
// further level is refused.
TEST(Json, DeepestWritableNestingReadsBack) {
    qz_value v = nested_lists(QZ_JSON_DEPTH_LIMIT);
    std::string text = write(v, 1);
    qz_value back = parse_ok(text);
    EXPECT_TRUE(qz_values_equal(back, v));
    EXPECT_EQ(write_error(list_of({v})), "JSON nesting is too deep to write");
}

// The same record serves a failing and then a succeeding call, so success has to clear the old
// kind and message.
TEST(Json, ErrorRecordIsResetOnSuccess) {
    qz_error err;
    qz_value out;
    ASSERT_FALSE(qz_json_parse("[", "", &out, err));
    ASSERT_TRUE(qz_json_parse("[]", "", &out, err));
    EXPECT_TRUE(err.ok());
    EXPECT_TRUE(err.message.empty());
}
