// The shell's own line editor (used on the Windows console): what keys do to
// the line, walking the history, applying completions, and what the screen
// shows after each redraw, long lines wrapping included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/history.hpp"
#include "cli/line_editor.hpp"

namespace {

// Keys written as text: <name> for a special key, anything else a character.
std::vector<qz_key> keys(const std::string& typed) {
    static const std::pair<const char*, qz_key_kind> NAMED[] = {
        {"left", qz_key_kind::left},
        {"right", qz_key_kind::right},
        {"home", qz_key_kind::home},
        {"end", qz_key_kind::end},
        {"bs", qz_key_kind::backspace},
        {"del", qz_key_kind::del},
        {"up", qz_key_kind::up},
        {"down", qz_key_kind::down},
        {"tab", qz_key_kind::tab},
        {"enter", qz_key_kind::enter},
        {"esc", qz_key_kind::escape},
        {"c-c", qz_key_kind::interrupt},
        {"c-z", qz_key_kind::end_of_input},
    };
    std::vector<qz_key> out;
    for (size_t i = 0; i < typed.size();) {
        if (typed[i] == '<') {
            size_t close = typed.find('>', i);
            std::string name = typed.substr(i + 1, close - i - 1);
            auto named = std::find_if(std::begin(NAMED), std::end(NAMED), [&](auto& n) { return name == n.first; });
            if (named != std::end(NAMED)) {
                out.push_back({named->second, ""});
                i = close + 1;
                continue;
            }
        }
        size_t n = 1;
        while (i + n < typed.size() && (static_cast<unsigned char>(typed[i + n]) & 0xC0) == 0x80) ++n;
        out.push_back({qz_key_kind::character, typed.substr(i, n)});
        i += n;
    }
    return out;
}

// Presses the keys until the line is finished; the status it finished with.
qz_edit_status type(qz_line_editor& editor, const std::string& typed) {
    editor.start();
    for (const qz_key& key : keys(typed)) {
        qz_edit_status status = editor.press(key);
        if (status != qz_edit_status::editing) return status;
    }
    return qz_edit_status::editing;
}

struct key_case {
    const char* typed;
    qz_edit_status status;
    const char* line;
};

TEST(LineEditor, KeysEditTheLine) {
    const key_case cases[] = {
        {"say 1<enter>", qz_edit_status::done, "say 1"},
        {"ab<left><left>X<enter>", qz_edit_status::done, "Xab"},
        {"abc<home>X<end>Y<enter>", qz_edit_status::done, "XabcY"},
        // Moves and deletions step over whole characters.
        {"héllo<left><left><left><left><bs><enter>", qz_edit_status::done, "éllo"},
        {"aé✓<left><left><del><enter>", qz_edit_status::done, "a✓"},
        {"<bs><del><left><right><home><end>ok<enter>", qz_edit_status::done, "ok"},
        {"abc<esc>d<enter>", qz_edit_status::done, "d"},
        {"a\x01\x7f"
         "b<enter>",
         qz_edit_status::done, "ab"},
        {"abc<c-c>", qz_edit_status::interrupted, "abc"},
        {"<c-z>", qz_edit_status::ended, ""},
        {"a<c-z><enter>", qz_edit_status::done, "a"},
        {"a<esc><c-z>", qz_edit_status::ended, ""},
    };
    for (const key_case& c : cases) {
        qz_line_editor editor;
        EXPECT_EQ(type(editor, c.typed), c.status) << c.typed;
        EXPECT_EQ(editor.line(), c.line) << c.typed;
    }
}

TEST(LineEditor, WalksTheHistoryWithStatementsOfSeveralLines) {
    const std::string block = "if a then\n  say 1\nend";
    const key_case cases[] = {
        {"<up><enter>", qz_edit_status::done, "if a then\n  say 1\nend"},
        {"<up><up><enter>", qz_edit_status::done, "x = 1"},
        {"<up><up><up><enter>", qz_edit_status::done, "x = 1"},
        {"draft<up><up><down><down><enter>", qz_edit_status::done, "draft"},
        {"<down>new<enter>", qz_edit_status::done, "new"},
        // An edited entry keeps its edits while the walk goes on.
        {"<up><bs><bs><bs>fin<up><down><enter>", qz_edit_status::done, "if a then\n  say 1\nfin"},
        {"<up><home><del>I<enter>", qz_edit_status::done, "If a then\n  say 1\nend"},
    };
    for (const key_case& c : cases) {
        qz_line_editor editor;
        editor.add_history("x = 1");
        editor.add_history(block);
        EXPECT_EQ(type(editor, c.typed), c.status) << c.typed;
        EXPECT_EQ(editor.line(), c.line) << c.typed;
        EXPECT_EQ(editor.history(), (std::vector<std::string>{"x = 1", block})) << "edits leaked into the history";
    }
}

TEST(LineEditor, KeepsTheNewestEntries) {
    qz_line_editor editor;
    for (size_t i = 0; i < QZ_SHELL_HISTORY_LIMIT + 5; ++i) editor.add_history(std::to_string(i));
    ASSERT_EQ(editor.history().size(), QZ_SHELL_HISTORY_LIMIT);
    EXPECT_EQ(editor.history().front(), "5");
}

// Names as the shell's completer offers them: those that start with the word before the cursor.
qz_completion complete_names(const std::string& before) {
    static const std::vector<std::string> NAMES = {"sum_total", "sum", "say", "né", "nè", "print"};
    qz_completion found;
    size_t start = before.find_last_of(" (");
    found.word_start = start == std::string::npos ? 0 : start + 1;
    std::string word = before.substr(found.word_start);
    if (word.empty()) return found;
    for (const std::string& name : NAMES)
        if (name.compare(0, word.size(), word) == 0) found.candidates.push_back(name);
    return found;
}

TEST(LineEditor, TabAppliesCompletions) {
    struct tab_case {
        const char* typed;
        const char* line;
        std::vector<std::string> listed;
    };
    const tab_case cases[] = {
        {"x = pr<tab>", "x = print", {}},
        {"x = su<tab>", "x = sum", {}},
        {"x = su<tab><tab>", "x = sum", {"sum_total", "sum"}},
        {"x = sum_<tab>", "x = sum_total", {}},
        // Only the word before the cursor is replaced.
        {"(pr) + 1<left><left><left><left><left><tab>", "(print) + 1", {}},
        // Candidates that part inside a character are listed, not cut.
        {"n<tab>", "n", {"né", "nè"}},
        {"zz<tab>", "zz", {}},
        // On a line blank so far, Tab indents.
        {"<tab>", "\t", {}},
        {"  <tab>", "  \t", {}},
    };
    for (const tab_case& c : cases) {
        qz_line_editor editor;
        editor.complete_with(complete_names);
        EXPECT_EQ(type(editor, c.typed), qz_edit_status::editing) << c.typed;
        EXPECT_EQ(editor.line(), c.line) << c.typed;
        EXPECT_EQ(editor.take_listing(), c.listed) << c.typed;
        EXPECT_TRUE(editor.take_listing().empty()) << c.typed;
    }
}

// A terminal screen as wide as asked, as tall as needed, that wraps long rows
// the way terminals do: a filled row holds the cursor at its end until the
// next character. It understands the sequences the editor writes.
class screen : public qz_edit_console {
public:
    screen(int columns, std::vector<qz_key> keys) : columns_(columns), keys_(std::move(keys)) {}

    bool read_key(qz_key* key) override {
        if (next_ == keys_.size()) return false;
        *key = keys_[next_++];
        return true;
    }
    void measure(int* columns, int* cursor_column) override {
        *columns = columns_;
        if (cursor_column) *cursor_column = pending_ ? columns_ - 1 : column_;
    }
    void write(const std::string& text) override {
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c == '\033') {
                size_t j = i + 2;
                int n = 0;
                for (; j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == ';'); ++j)
                    n = text[j] == ';' ? 0 : n * 10 + (text[j] - '0');
                char command = text[j];
                i = j;
                if (command != 'm') pending_ = false;
                if (command == 'A') row_ = std::max(0, row_ - n);
                if (command == 'B') row_ += n;
                if (command == 'C') column_ = std::min(columns_ - 1, column_ + n);
                if (command == 'J') {
                    cell(row_, column_);
                    rows_[row_].resize(column_);
                    rows_.resize(row_ + 1);
                }
                continue;
            }
            if (c == '\r') {
                column_ = 0;
                pending_ = false;
            } else if (c == '\n') {
                ++row_;
                pending_ = false;
            } else if ((c & 0xC0) == 0x80) {
                cell(row_, column_ - (pending_ ? 0 : 1)) += c;
            } else {
                if (pending_) {
                    ++row_;
                    column_ = 0;
                    pending_ = false;
                }
                cell(row_, column_) = std::string(1, c);
                if (column_ == columns_ - 1)
                    pending_ = true;
                else
                    ++column_;
            }
        }
    }

    // The rows shown, blanks at their ends dropped, and the cursor as "@row,column".
    std::string shown() const {
        std::string out;
        for (size_t r = 0; r < std::max(rows_.size(), static_cast<size_t>(row_) + 1); ++r) {
            std::string text;
            if (r < rows_.size())
                for (const std::string& c : rows_[r]) text += c.empty() ? " " : c;
            text.erase(text.find_last_not_of(' ') + 1);
            out += text + "|";
        }
        return out + "@" + std::to_string(row_) + "," + std::to_string(column_);
    }

private:
    std::string& cell(int row, int column) {
        if (rows_.size() <= static_cast<size_t>(row)) rows_.resize(row + 1);
        std::vector<std::string>& r = rows_[row];
        if (r.size() <= static_cast<size_t>(column)) r.resize(column + 1);
        return r[column];
    }

    int columns_;
    std::vector<qz_key> keys_;
    size_t next_ = 0;
    std::vector<std::vector<std::string>> rows_;
    int row_ = 0, column_ = 0;
    bool pending_ = false;
};

const char PROMPT[] = "\033[1;96mQ> \033[0m";

struct draw_case {
    const char* before;  // already on the screen
    const char* typed;   // keys; the screen is looked at when they run out
    const char* shown;
};

TEST(LineEditorScreen, RedrawsWhatTheKeysLeave) {
    const draw_case cases[] = {
        {"", "say 1", "Q> say 1|@0,8"},
        {"", "abc<left><left>", "Q> abc|@0,4"},
        // A long line wraps, and the cursor follows it across rows both ways.
        {"", "abcdefghijkl", "Q> abcdefg|hijkl|@1,5"},
        {"", "abcdefghijkl<home>", "Q> abcdefg|hijkl|@0,3"},
        {"", "abcdefghijkl<home><right><right><right><right><right><right><right>", "Q> abcdefg|hijkl|@1,0"},
        // Shrinking leaves nothing of the longer line behind.
        {"", "abcdefghijkl<home><del><del><del><del><del><del>", "Q> ghijkl|@0,3"},
        {"", "abcdefghijklmnopqrstu<esc>x", "Q> x|@0,4"},
        // A line that fills its row exactly puts the cursor on the next one.
        {"", "abcdefg", "Q> abcdefg||@1,0"},
        {"", "abcdefgh<bs>", "Q> abcdefg||@1,0"},
        {"", "abcdefg<left>", "Q> abcdefg|@0,9"},
        // The prompt may follow earlier output on its row.
        {"out", "ab", "outQ> ab|@0,8"},
        {"out", "abcdefgh", "outQ> abcd|efgh|@1,4"},
        {"out", "abcdefgh<home><del>", "outQ> bcde|fgh|@0,6"},
        // Wide text: tabs to the next stop of four, characters of several bytes as one column.
        {"", "<tab>é✓", "Q>  é✓|@0,6"},
    };
    for (const draw_case& c : cases) {
        screen s(10, keys(c.typed));
        s.write(c.before);
        qz_line_editor editor;
        EXPECT_EQ(editor.read(PROMPT, s), qz_edit_status::ended) << c.typed;
        EXPECT_EQ(s.shown(), c.shown) << c.typed;
    }
}

TEST(LineEditorScreen, EnterLeavesTheCursorBelowTheLine) {
    const draw_case cases[] = {
        {"", "say 1<enter>", "Q> say 1||@1,0"},
        {"", "abcdefghijkl<home><enter>", "Q> abcdefg|hijkl||@2,0"},
        {"", "abcdefg<enter>", "Q> abcdefg||@1,0"},
        {"", "abc<c-c>", "Q> abc||@1,0"},
        // A recalled statement of several lines shows on rows of its own.
        {"", "<up><home><enter>", "Q> if a|  say 1|end||@3,0"},
    };
    for (const draw_case& c : cases) {
        screen s(10, keys(c.typed));
        qz_line_editor editor;
        editor.add_history("if a\n  say 1\nend");
        EXPECT_NE(editor.read(PROMPT, s), qz_edit_status::editing) << c.typed;
        EXPECT_EQ(s.shown(), c.shown) << c.typed;
    }
}

TEST(LineEditorScreen, ListsCandidatesBelowAndDrawsTheLineAgain) {
    screen s(30, keys("x = su<tab><tab>"));
    qz_line_editor editor;
    editor.complete_with(complete_names);
    editor.read(PROMPT, s);
    EXPECT_EQ(s.shown(), "Q> x = sum|sum_total  sum|Q> x = sum|@2,10");
    EXPECT_EQ(qz_format_candidates({"a", "bbb", "cc", "d"}, 12), "a    bbb\r\ncc   d\r\n");
}

}  // namespace
