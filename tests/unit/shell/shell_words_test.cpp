// The shell's colon-command word splitter and the prompt form for the line editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/line_reader.hpp"
#include "cli/shell.hpp"

namespace {

// Feeds tables of inputs to the word splitter and the prompt marker and compares the results. The
// splitter answers twice, by its return value and through the vector it fills, so both are
// checked. A mismatch prints its input and the loop goes on, so one run shows the failing rows.
struct split_case {
    const char* line;
    std::vector<std::string> words;
};

// Quotes join the text they touch, so pre"mid dle"post is one word, while an empty pair still
// gives an empty word.
TEST(ShellWords, SplitsQuotesAndBackslashes) {
    const split_case cases[] = {
        {"", {}},
        {" \t ", {}},
        {":run a.qz  b.qz", {":run", "a.qz", "b.qz"}},
        {":run \"my file.qz\"", {":run", "my file.qz"}},
        {":run 'my file.qz'", {":run", "my file.qz"}},
        {"pre\"mid dle\"post next", {"premid dlepost", "next"}},
        {"'a''b'\"c\"", {"abc"}},
        {"\"\" ''", {"", ""}},
        {"\"say \\\"hi\\\" \\\\ \"", {"say \"hi\" \\ "}},
        {"'back\\slash'", {"back\\slash"}},
        {"my\\ file.qz", {"my file.qz"}},
        {"\\'x \\\"y", {"'x", "\"y"}},
        {"end\\", {"end\\"}},
        {"a\\\\b", {"a\\b"}},
        {"\"it's\" 'say \"x\"'", {"it's", "say \"x\""}},
    };
    for (const split_case& c : cases) {
        // The old word must vanish even for an empty line: the splitter replaces the contents
        // instead of appending.
        std::vector<std::string> words = {"stale"};
        EXPECT_TRUE(qz_split_command_words(c.line, &words)) << c.line;
        EXPECT_EQ(words, c.words) << c.line;
    }
}

TEST(ShellWords, UnclosedQuoteGivesNoWords) {
    // The third line ends in an escaped quote, which closes nothing. The last must drop words
    // already finished.
    for (const char* line : {":run \"a b", ":run 'a b", "x \"ends with backslash\\\"", "'", "ok \"\" \"open"}) {
        std::vector<std::string> words = {"stale"};
        EXPECT_FALSE(qz_split_command_words(line, &words)) << line;
        EXPECT_TRUE(words.empty()) << line;
    }
}

// Bytes 1 and 2 bracket sequences that take no width on screen, as readline expects.
TEST(EditorPrompt, MarksSequencesAndMovesTheClosingOneBeforeTheLastCharacter) {
    struct prompt_case {
        const char* prompt;
        const char* expected;
    };
    const prompt_case cases[] = {
        {"Quazelle >>> ", "Quazelle >>> "},
        {"\033[1m\033[96mQuazelle >>> \033[0m", "\001\033[1m\002\001\033[96m\002Quazelle >>>\001\033[0m\002 "},
        {"\033[1m\033[93m[2] ... \033[0m", "\001\033[1m\002\001\033[93m\002[2] ...\001\033[0m\002 "},
        {"\033[0m", "\001\033[0m\002"},
        {"a\033[31mb", "a\001\033[31m\002b"},
        {"\033[2Jx", "\033[2Jx"},  // not a colour sequence: left as text
    };
    for (const prompt_case& c : cases) EXPECT_EQ(qz_prompt_for_editor(c.prompt), c.expected) << c.prompt;
}

}  // namespace
