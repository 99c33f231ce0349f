// The shell's own line editor, for consoles whose built-in editing cannot be
// given the saved history (the Windows console). It knows nothing of the
// system: keys come in as qz_key records through a qz_edit_console, and what
// the screen must show goes out as text with terminal escape sequences.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/completion.hpp"
#include "platform/os.hpp"

enum class qz_edit_status {
    editing,      // the line is still being typed
    done,         // Enter: the line is complete
    interrupted,  // Ctrl-C: the line is dropped
    ended,        // end of input on an empty line, or the keys ran out
};

// What the editor works through: a source of keys and a screen that takes
// escape sequences (cursor moves, erasing, colours) and wraps long lines.
class qz_edit_console {
public:
    virtual ~qz_edit_console() = default;
    // The next key; false when there are no more.
    virtual bool read_key(qz_key* key) = 0;
    // The screen's width in columns and the column the cursor stands in (from 0).
    virtual void measure(int* columns, int* cursor_column) = 0;
    virtual void write(const std::string& text) = 0;
};

// Draws the prompt and the line being edited, and draws them again after each
// change in place of the previous drawing, however many rows a long line wraps
// onto. Cursor moves are relative, so the drawing survives the screen scrolling.
class qz_edit_view {
public:
    // A new drawing starts at the cursor, which stands in `column`.
    void begin(int column);
    // The text that replaces the previous drawing with the prompt (colour
    // sequences in it take no room) and `line`, the cursor left before the
    // byte at `cursor`.
    std::string redraw(const std::string& prompt, const std::string& line, size_t cursor, int columns);
    // The text that moves the cursor to the start of the row below the drawing.
    std::string finish();

private:
    // Typing at the end of the line only needs the new characters written.
    bool only_appended(const std::string& prompt, const std::string& line, size_t cursor, int columns) const;

    int origin_column_ = 0;
    int cursor_row_ = 0;  // rows below the drawing's first
    int end_row_ = 0;     // where the drawing ends
    int end_column_ = 0;
    // What is drawn now, when anything is.
    bool drawn_ = false;
    std::string prompt_;
    std::string line_;
    bool cursor_at_end_ = false;
    int columns_ = 0;
};

// Candidates laid out in columns across the screen, row by row in their order,
// each row ending in CR LF.
std::string qz_format_candidates(const std::vector<std::string>& candidates, int columns);

class qz_line_editor {
public:
    using completer = std::function<qz_completion(const std::string&)>;

    // An entry for the up arrow (a statement of several lines is one entry);
    // only the newest QZ_SHELL_HISTORY_LIMIT are kept.
    void add_history(const std::string& entry);
    const std::vector<std::string>& history() const { return history_; }
    // What Tab offers for the text before the cursor.
    void complete_with(completer complete) { complete_ = std::move(complete); }

    // Reads one line: shows the prompt, edits until Enter, Ctrl-C or the end
    // of input, and leaves the cursor on a fresh row (at the end of input, after
    // the prompt). The line is then line().
    qz_edit_status read(const std::string& prompt, qz_edit_console& console);

    // The steps read() is made of: a fresh empty line, then one key at a time.
    void start();
    qz_edit_status press(const qz_key& key);
    const std::string& line() const { return line_; }
    size_t cursor() const { return cursor_; }
    // The candidates a Tab could not narrow down, to be listed; taken once.
    std::vector<std::string> take_listing() { return std::move(listing_); }

private:
    void insert(const std::string& text);
    void replace_before_cursor(size_t from, const std::string& text);
    void recall(size_t index);
    void complete();

    std::vector<std::string> history_;
    completer complete_;
    std::string line_;
    size_t cursor_ = 0;  // a byte offset in line_, at the start of a character
    // The history as this line's walk through it sees it: edits to a recalled
    // entry stay while the walk goes on, and the last slot is the new line.
    std::vector<std::string> walk_;
    size_t walk_at_ = 0;
    std::vector<std::string> listing_;
};
