/*
 * Checks the nesting limit of the parser from both sides: input nested too deeply must give one
 * fixed syntax error, and input below the limit or merely long must parse. The sources are
 * generated by repeat and nested_interpolation. Failure messages use a name or a short prefix,
 * because a source can run to hundreds of thousands of bytes.
 */
#include <gtest/gtest.h>

#include "tree_print.hpp"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const char* const TOO_DEEP = "Too much nesting: the code is nested more than 1000 levels deep";

// Nested `n` levels deep with alternating quotes: "{'{"{x}"}'}" and so on.
std::string nested_interpolation(int n) {
    std::string s = "x";
    // Builds from the inside out: n = 1 gives "{x}", and n = 2 wraps that in single quotes.
    for (int i = 0; i < n; ++i) {
        const char* q = i % 2 ? "'" : "\"";
        s = q + ("{" + s + "}") + q;
    }
    return s;
}

struct deep_case {
    const char* name;
    std::string source;
    int line, column;  // 1-based position of the token where the limit is hit
};

TEST(ParserLimits, AbsurdNestingIsASyntaxError) {
    // The three classic shapes at an absurd depth; the others just past the limit.
    const int n = 100000, m = 3000;
    const deep_case cases[] = {
        {"brackets", "say " + repeat("(", n) + "1", 1, 1004},
        {"lists", "say " + repeat("[", m), 1, 1004},
        {"unary minus", repeat("-", n) + "1", 1, 1000},
        {"not", "say " + repeat("not ", m) + "x", 1, 4001},
        {"power", "say " + repeat("2 ^ ", m) + "2", 1, 4001},
        {"ask", "say " + repeat("ask ", m) + "1", 1, 4001},
        {"history", "say x" + repeat("@x", m), 1, 2003},
        {"ifs", repeat("if x then\n", n), 1000, 4},
        {"lambdas", repeat("f(make() do\n", m), 334, 1},
        {"interpolation", "say " + nested_interpolation(600), 1, 1005},
    };
    for (const deep_case& c : cases) {
        qz_node_list nodes;
        qz_error err = qz_compile_source("deep.qz", c.source, nodes);
        EXPECT_EQ(err.kind, QZ_ERR_SYNTAX) << c.name;
        EXPECT_EQ(err.message, TOO_DEEP) << c.name;
        EXPECT_EQ(err.pos.line + 1, c.line) << c.name;
        EXPECT_EQ(err.pos.column + 1, c.column) << c.name;
        EXPECT_TRUE(nodes.empty()) << c.name;
    }
}

TEST(ParserLimits, NestingBelowTheLimitParses) {
    // By those rates 300 lambdas take about 900 levels and 300 strings about 600. Each source is a
    // single statement, hence one node.
    const std::string sources[] = {
        "say " + repeat("(", 990) + "1" + repeat(")", 990),
        repeat("if x then\n", 900) + repeat("end\n", 900),
        repeat("f(make() do\n", 300) + repeat("end)\n", 300),
        "say " + nested_interpolation(300),
    };
    for (const std::string& s : sources) {
        qz_node_list nodes;
        qz_error err = qz_compile_source("ok.qz", s, nodes);
        EXPECT_TRUE(err.ok()) << s.substr(0, 40) << ": " << err.message;
        EXPECT_EQ(nodes.size(), 1u);
    }
}

// A statement that fails deep inside nested blocks reports once; the parser
// never re-reads a failed statement (which would take exponential time here).
TEST(ParserLimits, FailureInsideNestedStatementsIsReportedOnce) {
    EXPECT_EQ(qz_test_compile(repeat("f(make() do\n", 300)), "error 301:1 Expected 'end' to close anonymous function");
    EXPECT_EQ(qz_test_compile(repeat("x = [make() do\n", 300) + "say ("),
              "error 301:6 Expected a value, got end of file");
}

TEST(ParserLimits, LongFlatInputsParse) {
    const int n = 100000, m = 20000;
    qz_node_list nodes;
    ASSERT_TRUE(qz_compile_source("flat.qz", "say [" + repeat("1, ", n) + "]", nodes).ok());
    EXPECT_EQ(nodes[0]->a->items.size(), size_t(n));

    ASSERT_TRUE(qz_compile_source("flat.qz", "d = {" + repeat("1: 2,\n", m) + "}", nodes).ok());
    EXPECT_EQ(nodes[0]->b->rare().values.size(), size_t(m));

    ASSERT_TRUE(qz_compile_source("flat.qz", repeat("x = 1\n", n), nodes).ok());
    EXPECT_EQ(nodes.size(), size_t(n));

    ASSERT_TRUE(qz_compile_source("flat.qz", "say " + repeat("1 + ", n) + "1", nodes).ok());
    // A chain of + leans left, so the walk down the left operands passes n nodes. Such tree depth
    // does not count as nesting.
    const qz_node* sum = nodes[0]->a.get();
    int depth = 0;
    while (sum->kind == QZ_NODE_BINARY) sum = sum->a.get(), ++depth;
    EXPECT_EQ(depth, n);

    ASSERT_TRUE(qz_compile_source("flat.qz", "say " + repeat("a and ", m) + "b", nodes).ok());
    ASSERT_TRUE(qz_compile_source("flat.qz", "say f" + repeat("(1)", m), nodes).ok());
}

}  // namespace
