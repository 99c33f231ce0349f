// Compiling a text streams its tokens to the parser in batches and lets go of
// each finished top-level statement's tokens: the tree and the errors must be
// those of parsing the whole token list at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "tree_print.hpp"

namespace {

// Statements of every shape, blocks and interpolations among them, long enough
// to cross many batch boundaries, including inside one statement.
std::string long_program() {
    std::string s;
    for (int i = 0; i < 400; ++i) {
        std::string n = std::to_string(i);
        s += "x" + n + " = [1, 2, " + n + "] + [a.b_c, f(" + n + ")]\n";
        s += "if x" + n + " then say \"{x" + n + " + 1} and {y}\" else y = -" + n + " end\n";
        if (i % 50 == 0) {
            s += "make g" + n + "(p, q) do\n";
            for (int k = 0; k < 100; ++k) s += "    p = p + q * " + std::to_string(k) + "\n";
            s += "end\n";
        }
    }
    return s;
}

}  // namespace

TEST(StreamedCompile, SameTreeAsTheWholeTokenList) {
    std::string text = long_program();
    qz_token_list tokens;
    ASSERT_TRUE(qz_lex("t.qz", text, 0, 0, nullptr, tokens).ok());
    ASSERT_GT(tokens.size(), size_t(15000));
    qz_node_list listed;
    ASSERT_TRUE(qz_parse_program(tokens, listed).ok());
    qz_node_list streamed;
    ASSERT_TRUE(qz_compile_source("t.qz", text, streamed).ok());
    EXPECT_EQ(qz_test_list("", streamed), qz_test_list("", listed));
}

TEST(StreamedCompile, LexicalErrorWinsOverAnEarlierSyntaxError) {
    std::string many = long_program();
    std::string last_line = std::to_string(std::count(many.begin(), many.end(), '\n') + 2);
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"say (\nx = 1\na $", "error 3:3 '$'"},
        {"say )\n" + many + "a = 1 2", "error 1:5 Expected a value, got )"},
        {"say )\n" + many + "a = 1 $ 2", "error " + last_line + ":7 '$'"},
        {"if x then\n" + many + "say 'open", "error " + last_line + ":5 Unclosed string (expected ')"},
    };
    for (const Case& c : cases) EXPECT_EQ(qz_test_compile(c.source), c.expected) << c.source.substr(0, 20);
}
