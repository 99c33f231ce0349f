// The shell's saved history file: its line format, merging with entries that
// another shell saved, and the cap on its length.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/history.hpp"
#include "platform/os.hpp"

namespace {

// Checks the history file by saving entries and loading them back. The fixture supplies a
// temporary folder and a path two levels below it, which exists only once an append or the test
// itself creates it. Formatting writes entries as lines and parsing reverses that, while appending
// merges one entry into what the file already holds.
class HistoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qz_os_temp_dir(&folder));
        path = folder + "/state/quazelle/history";
    }
    void TearDown() override { qz_os_remove_tree(folder); }

    std::string folder;
    std::string path;
};

TEST(HistoryFormat, KeepsStatementsOfSeveralLinesAsOneEntry) {
    // The second entry holds real line breaks and also a backslash followed by n; the two must
    // stay distinct after a round trip. The last entry is a lone backslash, the shortest text that
    // needs escaping.
    const std::vector<std::string> entries = {"say 1", "if x then\n  say \"a\\nb\"\nend", "path = \"C:\\\\new\"", "\\"};
    std::string text = qz_history_format(entries);
    // Four entries give four line breaks, so those inside an entry must be written in another
    // form.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(qz_history_parse(text), entries);
    // A carriage return before the line break is dropped, blank lines are skipped, and a last line
    // without a break still counts.
    EXPECT_EQ(qz_history_parse("a\r\n\nb"), (std::vector<std::string>{"a", "b"}));
}

TEST_F(HistoryFile, AppendCreatesTheFolderAndKeepsWhatOthersSaved) {
    // A file that does not exist yet loads as an empty history.
    EXPECT_TRUE(qz_history_load(path).empty());
    ASSERT_TRUE(qz_history_append(path, "first"));
    // Another shell saves meanwhile; its entries stay, and so do ours.
    ASSERT_TRUE(qz_history_append(path, "from another shell"));
    ASSERT_TRUE(qz_history_append(path, "second"));
    // Repeating the newest entry adds nothing, hence three entries after four appends.
    ASSERT_TRUE(qz_history_append(path, "second"));
    EXPECT_EQ(qz_history_load(path), (std::vector<std::string>{"first", "from another shell", "second"}));
    std::vector<std::string> names;
    ASSERT_TRUE(qz_os_list_dir(folder + "/state/quazelle", &names));
    EXPECT_EQ(names, std::vector<std::string>{"history"}) << "a temporary file was left behind";
}

// Threads stand in for shells. Each append has to read, merge and write as one step, or two at
// once would overwrite each other and leave fewer than 60 entries.
TEST_F(HistoryFile, ShellsSavingAtOnceLoseNothing) {
    constexpr int SHELLS = 3, ENTRIES = 20;
    std::vector<std::thread> shells;
    for (int s = 0; s < SHELLS; ++s)
        shells.emplace_back([this, s] {
            for (int i = 0; i < ENTRIES; ++i)
                EXPECT_TRUE(qz_history_append(path, "shell " + std::to_string(s) + " line " + std::to_string(i)));
        });
    for (std::thread& shell : shells) shell.join();
    std::vector<std::string> saved = qz_history_load(path);
    EXPECT_EQ(saved.size(), static_cast<size_t>(SHELLS * ENTRIES));
    for (int s = 0; s < SHELLS; ++s) {
        // Each shell's entries are all there, in the order it saved them.
        std::vector<std::string> mine;
        for (const std::string& entry : saved)
            if (entry.rfind("shell " + std::to_string(s) + " ", 0) == 0) mine.push_back(entry);
        // Asserted rather than expected, because back() on an empty vector is undefined.
        ASSERT_EQ(mine.size(), static_cast<size_t>(ENTRIES)) << "shell " << s;
        EXPECT_EQ(mine.back(), "shell " + std::to_string(s) + " line " + std::to_string(ENTRIES - 1));
    }
}

TEST_F(HistoryFile, KeepsOnlyTheNewestEntries) {
    std::vector<std::string> many;
    // Fills the history exactly to its limit, so a single append must push out one entry, "n = 0".
    for (size_t i = 0; i < QZ_SHELL_HISTORY_LIMIT; ++i) many.push_back("n = " + std::to_string(i));
    // SetUp only names the path, so the folder is made here before the file is written directly.
    ASSERT_TRUE(qz_os_make_dirs(folder + "/state/quazelle"));
    ASSERT_TRUE(qz_os_write_file_atomically(path, qz_history_format(many)));
    ASSERT_TRUE(qz_history_append(path, "newest"));
    std::vector<std::string> kept = qz_history_load(path);
    ASSERT_EQ(kept.size(), QZ_SHELL_HISTORY_LIMIT);
    EXPECT_EQ(kept.front(), "n = 1");
    EXPECT_EQ(kept.back(), "newest");
}

}  // namespace
