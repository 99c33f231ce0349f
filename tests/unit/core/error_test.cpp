// Error records, signals and the two report formats.
#include <gtest/gtest.h>

#include "core/error.hpp"

namespace {

// A syntax error at a place in `source`. Line and column count from 0, while reports show the line
// counted from 1.
qz_error located(const std::string& source, int line, int column, const char* file = "game.qz") {
    qz_error err;
    qz_pos pos = qz_pos_new(file, line, column, source);
    qz_error_make(err, QZ_ERR_SYNTAX, &pos, "Invalid Syntax", "Expected 'end'");
    return err;
}

}  // namespace

TEST(ErrorReport, PlainLayout) {
    struct Case {
        const char* what;
        qz_error err;
        std::string report;
    };
    qz_error bare;
    qz_runtime_error(bare, "boom");
    qz_error untitled;
    qz_error_make(untitled, QZ_ERR_RUNTIME, nullptr, nullptr, "x");
    // Emptied by hand to reach the report's fallback title "Error".
    untitled.title.clear();
    // The source line is indented by 4, and the marker by 4 plus the column. Column 10 in "abc" is
    // held to 3, giving 7 blanks. A tab before the marker counts as 4, so column 3 of tab, x, tab,
    // y gives 4 + 4 + 1 + 4 = 13. A line that is empty or past the end leaves only the title and
    // location.
    std::vector<Case> cases = {
        {"no position", bare, "Runtime Error: boom\n"},
        {"missing title", untitled, "Error: x\n"},
        {"first line", located("say x\nsay y\n", 0, 4),
         "Invalid Syntax: Expected 'end'\nFile game.qz, line 1\n\n    say x\n        ^"},
        {"second line", located("say x\nsay y", 1, 0),
         "Invalid Syntax: Expected 'end'\nFile game.qz, line 2\n\n    say y\n    ^"},
        {"line past the end", located("say x", 3, 0), "Invalid Syntax: Expected 'end'\nFile game.qz, line 4\n"},
        {"empty line", located("a\n\nb", 1, 0), "Invalid Syntax: Expected 'end'\nFile game.qz, line 2\n"},
        {"column past the end", located("abc", 0, 10),
         "Invalid Syntax: Expected 'end'\nFile game.qz, line 1\n\n    abc\n       ^"},
        {"tabs widen the marker", located("\tx\ty", 0, 3),
         "Invalid Syntax: Expected 'end'\nFile game.qz, line 1\n\n    \tx\ty\n             ^"},
        {"carriage return dropped", located("ab\r\ncd\r\n", 1, 1),
         "Invalid Syntax: Expected 'end'\nFile game.qz, line 2\n\n    cd\n     ^"},
        {"unknown file", located("z", 0, 0, ""),
         "Invalid Syntax: Expected 'end'\nFile <unknown>, line 1\n\n    z\n    ^"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qz_error_as_string(c.err), c.report);
    }
}

// Each coloured line opens and closes its own colour before the line feed, so no colour runs on
// into the next line. As in the plain layout, nothing follows the marker, not even a line feed.
TEST(ErrorReport, ColouredLayout) {
    qz_error bare;
    qz_runtime_error(bare, "boom");
    EXPECT_EQ(qz_error_as_colored_string(bare), "\033[91m\033[1mRuntime Error: boom\033[0m\n");
    EXPECT_EQ(qz_error_as_colored_string(located("say x", 0, 4)),
              "\033[91m\033[1mInvalid Syntax: Expected 'end'\033[0m\n"
              "\033[96mFile game.qz, line 1\033[0m\n"
              "\n"
              "\033[93m    say x\033[0m\n"
              "\033[91m        ^\033[0m");
    // Index 5 lies past the only line, so the excerpt and marker are left out and the report ends
    // with a line feed.
    EXPECT_EQ(qz_error_as_colored_string(located("say x", 5, 0)),
              "\033[91m\033[1mInvalid Syntax: Expected 'end'\033[0m\n\033[96mFile game.qz, line 6\033[0m\n");
}

// One record passes through all the signals in turn, so each must overwrite what the one before it
// left behind.
TEST(ErrorReport, Signals) {
    qz_error err;
    qz_throw_signal(err, qz_make_text("oops"), nullptr);
    EXPECT_EQ(err.kind, QZ_SIG_THROW);
    EXPECT_EQ(err.title, "Uncaught Error");
    EXPECT_EQ(err.message, "oops");
    EXPECT_TRUE(err.has_value);
    qz_value seven = qz_make_number(7);
    qz_return_signal(err, seven);
    EXPECT_EQ(err.kind, QZ_SIG_RETURN);
    // A return signal carries no message, which leaves the blank after the colon.
    EXPECT_EQ(qz_error_as_string(err), "Return: \n");
    EXPECT_EQ(err.return_value.num(), 7);
    // Set by the throw above; the return signal has to clear it, as its value travels in
    // return_value instead.
    EXPECT_FALSE(err.has_value);
    qz_break_signal(err);
    EXPECT_EQ(err.title, "Break");
    qz_continue_signal(err);
    EXPECT_EQ(err.title, "Continue");
    qz_error_free(err);
    // Freeing empties the texts but keeps the kind, so the record does not count as ok until
    // qz_error_ok resets it.
    EXPECT_EQ(err.kind, QZ_SIG_CONTINUE);
    EXPECT_TRUE(err.title.empty());
    qz_error_ok(err);
    EXPECT_TRUE(err.ok());
}
