// The shell's statement buffer: when a statement waits for more lines, when a
// mistake is reported at once, and how often a long block is compiled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name.hpp"
#include "cli/repl.hpp"
#include "run/runner.hpp"

namespace {

using outcome = qz_statement_buffer::outcome;

// Feeds source lines one at a time to a statement buffer and checks the outcome of each, then
// reads variables back from the scope to prove that finished statements really ran. The fixture
// gives each of its tests a new scope on the interpreter's globals. The last test needs no
// fixture: it compiles broken sources and checks which errors count as unfinished input.
struct feed_case {
    std::vector<const char*> lines;
    std::vector<outcome> outcomes;  // one per line
};

class StatementBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        interp = qz_runner_get_interpreter();
        scope = qz_scope_new(interp->globals);
    }
    void TearDown() override {
        // The scope was made from the interpreter's globals, so it is let go before the
        // interpreter is reset.
        scope.reset();
        qz_runner_reset_interpreter();
    }
    // Gives -1 both for a missing name and for a value that is not a number, so a test should not
    // expect -1 as a real result.
    double number(const char* name) {
        const qz_value* v = qz_scope_resolve(scope.get(), qz_intern_spaced(name));
        return v && v->is_number() ? v->num() : -1;
    }

    qz_interpreter* interp = nullptr;
    qz_scope_ref scope;
};

TEST_F(StatementBuffer, WaitsOnlyWhenTheInputStopsEarly) {
    const auto more = outcome::incomplete;
    const auto done = outcome::done;
    // An outcome of done also covers a reported mistake: "say i" ends the unfinished for at once
    // instead of waiting for more.
    const feed_case cases[] = {
        // Mistakes inside the text, whatever their message says, are reported at once.
        {{"if age = 12 then"}, {done}},
        {{"if age > 10 say \"big\" end"}, {done}},
        {{"for i = 1 to 3", "say i"}, {more, done}},
        {{"repeat 3", "x = 1"}, {more, done}},
        // Unfinished constructs wait for the lines that finish them.
        {{"if true then", "", "  a = 2", "end"}, {more, more, more, done}},
        {{"try", "  b = 3", "catch e", "end"}, {more, more, more, done}},
        {{"c = \"two", "lines\""}, {more, done}},
        {{"/* a note", "*/ d = 4"}, {more, done}},
        {{"e = [1,", "2]"}, {more, done}},
    };
    for (const feed_case& c : cases) {
        // Each case gets a new buffer but shares the scope, which is why a, b and d can be read
        // after the loop.
        qz_statement_buffer buffer;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(buffer.feed(c.lines[i], interp, scope.get()), c.outcomes[i]) << c.lines[0] << " / line " << i;
        // Whether the statement ran or failed, nothing may be left over to spoil the next one.
        EXPECT_TRUE(buffer.empty()) << c.lines[0];
    }
    EXPECT_EQ(number("a"), 2);
    EXPECT_EQ(number("b"), 3);
    EXPECT_EQ(number("d"), 4);
}

TEST_F(StatementBuffer, CompilesALongBlockOnlyWhenItMayBeComplete) {
    qz_statement_buffer buffer;
    EXPECT_EQ(buffer.feed("total = 0", interp, scope.get()), outcome::done);
    const int body_lines = 5000;
    EXPECT_EQ(buffer.feed("repeat 2 times", interp, scope.get()), outcome::incomplete);
    for (int i = 0; i < body_lines; ++i)
        ASSERT_EQ(buffer.feed("  total = total + 1", interp, scope.get()), outcome::incomplete);
    EXPECT_EQ(buffer.feed("end", interp, scope.get()), outcome::done);
    EXPECT_EQ(number("total"), 2 * body_lines);
    // Every line is compiled while the text is short, then only the closing one.
    long eager_lines = static_cast<long>(QZ_EAGER_COMPILE_BYTES / std::string("  total = total + 1\n").size()) + 2;
    // A body line takes 20 bytes with its newline, so the bound is the eager size divided by 20,
    // plus a small allowance. It does not depend on body_lines, so compiling on each of the 5000
    // lines would break it once that count exceeds the bound.
    EXPECT_LE(buffer.compiles(), eager_lines + 1);
}

TEST_F(StatementBuffer, TextAcrossLinesFallsBackToCompilingEveryLine) {
    qz_statement_buffer buffer;
    EXPECT_EQ(buffer.feed("repeat 1 times", interp, scope.get()), outcome::incomplete);
    EXPECT_EQ(buffer.feed("  note = \"an end inside", interp, scope.get()), outcome::incomplete);
    // The lexer cannot count this line alone; the block must still close correctly.
    EXPECT_EQ(buffer.feed("  a text\"", interp, scope.get()), outcome::incomplete);
    // The spaces alone fill the eager size, so the block is already long when its closing line
    // arrives.
    std::string filler(QZ_EAGER_COMPILE_BYTES, ' ');
    EXPECT_EQ(buffer.feed(filler + "f = 6", interp, scope.get()), outcome::incomplete);
    EXPECT_EQ(buffer.feed("end", interp, scope.get()), outcome::done);
    EXPECT_EQ(number("f"), 6);
}

TEST(IncompleteInput, ErrorMustStandAtTheEndOfTheText) {
    struct text_case {
        const char* source;
        bool incomplete;
    };
    // A missing end is not enough: "while true" may continue, but with "say 1" after it the error
    // lies before the end of the text. A trailing newline makes no difference.
    const text_case cases[] = {
        {"if x > 1 then", true},       {"if x > 1 then\n", true}, {"while true", true},
        {"while true\nsay 1", false},  {"say \"open", true},      {"if x = 1 then", false},
        {"if x > 1 say 1 end", false}, {"say (1 +", true},        {"x = ", true},
    };
    for (const text_case& c : cases) {
        qz_node_list nodes;
        qz_error err;
        ASSERT_FALSE(qz_compile_ast("<repl>", c.source, &nodes, err)) << c.source;
        EXPECT_EQ(qz_is_incomplete_input(err, c.source), c.incomplete) << c.source << ": " << err.message;
    }
}

}  // namespace
