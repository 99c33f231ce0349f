// Terminal colours, styling, stripping, the terminal writer and the process state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "runtime/state.hpp"
#include "runtime/terminal.hpp"

namespace {

// Sets an environment variable for the life of the object, then restores it.
class env_override {
public:
    // The old value is copied into a std::string before the variable changes, because the pointer
    // from getenv may not stay valid after setenv or unsetenv. A null value means unset. Only the
    // pointer to the name is kept, so the name must outlive the object.
    env_override(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // An empty optional means the variable did not exist, so it is removed again rather than left
    // as empty text.
    ~env_override() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A stream on the slave side of a fresh pseudo-terminal.
class pty_stream {
public:
    // Any step that fails leaves stream_ null, so a test must check get() before it uses the
    // stream. O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
    // process.
    pty_stream() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave >= 0) stream_ = fdopen(slave, "w");
    }
    // fclose also closes the slave descriptor that fdopen took over, which leaves only the master
    // to close by hand.
    ~pty_stream() {
        if (stream_) std::fclose(stream_);
        if (master_ >= 0) close(master_);
    }
    std::FILE* get() const { return stream_; }

private:
    int master_ = -1;
    std::FILE* stream_ = nullptr;
};

}  // namespace

TEST(Terminal, ColourLookup) {
    struct Case {
        const qz_color_entry* table;
        const char* name;
        const char* code;
    };
    // Letter case is ignored and a space matches an underscore, but a hyphen does not. The
    // foreground table also knows bold, which the background table refuses.
    std::vector<Case> cases = {
        {FG_COLORS, "bright_cyan", "\033[96m"},
        {FG_COLORS, "Bright Cyan", "\033[96m"},
        {FG_COLORS, "GREY", "\033[90m"},
        {FG_COLORS, "bold", "\033[1m"},
        {FG_COLORS, "bright-cyan", nullptr},
        {FG_COLORS, "purple", nullptr},
        {FG_COLORS, "", nullptr},
        {BG_COLORS, "Bright White", "\033[107m"},
        {BG_COLORS, "bold", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* got = qz_lookup_ansi(c.table, c.name);
        // A null code means the name must not be found. Otherwise the characters are compared, not
        // the addresses.
        if (c.code)
            EXPECT_STREQ(got, c.code);
        else
            EXPECT_EQ(got, nullptr);
    }
    EXPECT_STREQ(qz_lookup_ansi(FG_COLORS, "bright_white"), "\033[97m");  // the last entry
}

TEST(Terminal, StyleText) {
    struct Case {
        const char* fg;
        const char* bg;
        bool bold, underline, dim;
        const char* result;  // null: refused
        const char* error;
    };
    // Codes come out in a fixed order: bold, dim, underline, foreground, background, then the text
    // and a single reset. Bright Green on blue with all three flags therefore gives 1, 2, 4, 92,
    // 44. Null and empty names both mean no colour, and with nothing to apply there is no reset
    // either.
    std::vector<Case> cases = {
        {"red", nullptr, false, false, false, "\033[31mhi\033[0m", ""},
        {"bold", nullptr, false, false, false, "\033[1mhi\033[0m", ""},
        {"Bright Green", "blue", true, true, true, "\033[1m\033[2m\033[4m\033[92m\033[44mhi\033[0m", ""},
        {"", "", false, false, false, "hi", ""},
        {nullptr, nullptr, false, false, false, "hi", ""},
        {"purple", nullptr, true, false, false, nullptr, "Unknown text color 'purple'"},
        {"red", "nope", false, false, false, nullptr, "Unknown background color 'nope'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result ? c.result : c.error);
        // The stale error text shows that a successful call empties the error instead of leaving
        // it alone.
        std::string out = "untouched", error = "stale";
        bool ok = qz_style_text("hi", c.fg, c.bg, c.bold, c.underline, c.dim, true, &out, &error);
        EXPECT_EQ(ok, c.result != nullptr);
        if (ok) {
            EXPECT_EQ(out, c.result);
        }
        EXPECT_EQ(error, c.error);
    }
    // Without force and without colour: a plain copy, names unchecked.
    env_override no_color("NO_COLOR", "1");
    std::string out, error;
    EXPECT_TRUE(qz_style_text("hi", "purple", nullptr, true, false, false, false, &out, &error));
    EXPECT_EQ(out, "hi");
    // The prefix of 20 characters, the 300 of the name and the closing quote would make 321, so
    // the message has to be cut.
    std::string long_name(300, 'x');
    EXPECT_FALSE(qz_style_text("hi", long_name.c_str(), nullptr, false, false, false, true, &out, &error));
    EXPECT_EQ(error.size(), 127u);  // cut to the message buffer
}

TEST(Terminal, RainbowText) {
    // Whitespace is copied without a code and uses up no colour, so b takes the second colour, 92,
    // and not the third.
    EXPECT_EQ(qz_rainbow_text("a b", true), "\033[96ma \033[92mb\033[0m");
    // Five colours take turns, so the sixth letter starts again at 96.
    EXPECT_EQ(qz_rainbow_text("abcdef", true), "\033[96ma\033[92mb\033[93mc\033[95md\033[94me\033[96mf\033[0m");
    EXPECT_EQ(qz_rainbow_text(" \t\n", true), " \t\n");
    EXPECT_EQ(qz_rainbow_text("", true), "");
    env_override no_color("NO_COLOR", "1");
    EXPECT_EQ(qz_rainbow_text("ab", false), "ab");
}

TEST(Terminal, StripAnsi) {
    struct Case {
        std::string in, out;
    };
    // Only complete sequences that end in m are removed. One cut off by the end of the text stays
    // as it is, and an escape followed by another escape is kept while the second still starts a
    // sequence of its own.
    std::vector<Case> cases = {
        {"\033[1m\033[31mhi\033[0m", "hi"},
        {"a\033[38;5;82mb", "ab"},
        {"\033[m", ""},
        {"\033[2J\033[H", "\033[2J\033[H"},  // screen control stays
        {"x\033[12", "x\033[12"},
        {"x\033", "x\033"},
        {"\033\033[0mz", "\033z"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(qz_strip_ansi(c.in), c.out) << c.in;
}

TEST(Terminal, ColourDecision) {
    // A pseudo-terminal makes the result independent of whether the test run itself has a
    // terminal.
    pty_stream pty;
    ASSERT_NE(pty.get(), nullptr);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    struct Case {
        const char* no_color;
        const char* term;
        bool on_terminal;
    };
    // Colour needs a terminal, an unset or empty NO_COLOR and a TERM other than dumb. An unset
    // TERM does not turn it off.
    std::vector<Case> cases = {
        {nullptr, "xterm", true}, {"", "xterm", true},  // empty NO_COLOR has no effect
        {"1", "xterm", false},    {nullptr, "dumb", false}, {nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.no_color ? c.no_color : "-") + "/" + (c.term ? c.term : "-"));
        env_override no_color("NO_COLOR", c.no_color);
        env_override term("TERM", c.term);
        EXPECT_EQ(qz_colors_enabled(pty.get()), c.on_terminal);
        EXPECT_FALSE(qz_colors_enabled(file));
    }
    std::fclose(file);
}

TEST(Terminal, WriterStripsColourOffATerminal) {
    // Captured streams are files, never terminals.
    testing::internal::CaptureStdout();
    // The writer adds the newline itself. Its flag picks the stream: false for standard output,
    // true for standard error.
    qz_write_terminal("\033[92mok\033[0m", false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ok\n");
    testing::internal::CaptureStderr();
    qz_write_terminal("\033[91m\033[1mError: x\033[0m", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: x\n");
}

TEST(Terminal, AnsiSwitchIsRemembered) {
    qz_enable_ansi_colors();
    EXPECT_TRUE(qz_state_global().ansi_ready);
}

TEST(State, ShutdownStartsAFreshRecord) {
    quaze_init_package();
    qz_state_global().debug = true;
    qz_state_set_script_args({"a", "b"});
    // The second call replaces the arguments of the first, so only c is left.
    qz_state_set_script_args({"c"});
    ASSERT_EQ(qz_state_global().script_args, std::vector<std::string>{"c"});
    qz_state_set_project_files({"p.qz"});
    EXPECT_EQ(qz_state_global().project_paths, std::vector<std::string>{"p.qz"});
    quaze_shutdown_package();
    // The state is read here between shutdown and the next init, so it must be usable and back at
    // its defaults without an init.
    EXPECT_FALSE(qz_state_global().debug);
    EXPECT_TRUE(qz_state_global().script_args.empty());
    quaze_init_package();
    EXPECT_FALSE(qz_state_global().debug);
}
