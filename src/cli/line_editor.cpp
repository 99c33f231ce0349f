/*
 * Edits one statement on a terminal. read() passes each key to press(), which changes the line,
 * the cursor and the place in the history, and then writes what the view returns to bring the
 * screen up to date. The view does no output itself: it builds strings of text and escape
 * sequences and remembers where the last drawing left the cursor, so each string must be written
 * in the order it was made. Positions in the line are byte offsets kept on character starts, while
 * the screen is counted in columns.
 */
#include "cli/line_editor.hpp"

#include <algorithm>

#include "cli/history.hpp"
#include "core/text.hpp"
#include "runtime/terminal.hpp"

namespace {

constexpr int TAB_WIDTH = 4;

// UTF-8 bytes after the first of a character have the form 10xxxxxx, which the mask picks out.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t previous_character(const std::string& text, size_t at) {
    if (at == 0) return 0;
    // Steps back at least one byte, then on to the start of the character, so a character of three
    // bytes is passed in one move.
    do --at;
    while (at > 0 && is_continuation_byte(text[at]));
    return at;
}

size_t next_character(const std::string& text, size_t at) {
    if (at >= text.size()) return text.size();
    do ++at;
    while (at < text.size() && is_continuation_byte(text[at]));
    return at;
}

// Characters, not bytes: every character takes one column.
int text_columns(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return !is_continuation_byte(c); }));
}

// An empty text counts as blank, which is why Tab indents at the start of a line.
bool is_blank_text(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return qz_is_space(static_cast<unsigned char>(c)); });
}

// The list must not be empty, because the first word is the starting point. Each further word can
// only shorten n.
std::string common_prefix(const std::vector<std::string>& words) {
    const std::string& first = words.front();
    size_t n = first.size();
    for (const std::string& word : words) {
        size_t same = 0;
        while (same < n && same < word.size() && first[same] == word[same]) ++same;
        n = same;
    }
    // Never half a character.
    while (n > 0 && n < first.size() && is_continuation_byte(first[n])) --n;
    return first.substr(0, n);
}

// Callers leave out moves of zero, as terminals take a count of 0 as 1.
std::string escape(int count, char command) { return "\033[" + std::to_string(count) + command; }

// Where text lands on a screen `columns` wide that wraps long rows. After a
// row is filled the cursor waits at its end (column == columns) until the
// next character moves it to the following row.
struct screen_walk {
    int columns;
    int row = 0;
    int column = 0;

    void put() {
        // The wrap happens before the new character is counted. With 3 columns, three characters
        // leave row 0, column 3, and the fourth lands in row 1 and makes the column 1.
        if (column == columns) {
            ++row;
            column = 0;
        }
        ++column;
    }
    void new_row() {
        ++row;
        column = 0;
    }
    // The position the next character takes.
    int next_row() const { return column == columns ? row + 1 : row; }
    int next_column() const { return column == columns ? 0 : column; }
};

}  // namespace

// ---- drawing ------------------------------------------------------------------------

void qz_edit_view::begin(int column) {
    // The prompt may start behind text that is already on the row, so its column is kept as the
    // origin.
    origin_column_ = std::max(0, column);
    cursor_row_ = end_row_ = 0;
    end_column_ = origin_column_;
    // Forces a full drawing next time, since nothing remembered matches the screen any more.
    drawn_ = false;
}

// Tells whether typing at the end is the only change since the last drawing. Then the new bytes
// alone can be sent; a moved cursor, another width or another prompt needs the full drawing.
bool qz_edit_view::only_appended(const std::string& prompt, const std::string& line, size_t cursor, int columns) const {
    if (!drawn_ || !cursor_at_end_ || cursor < line.size() || columns != columns_ || prompt != prompt_) return false;
    if (line.size() <= line_.size() || line.compare(0, line_.size(), line_) != 0) return false;
    // A tab or line feed takes up more than one plain column, so added control characters go
    // through the full drawing too.
    return std::all_of(line.begin() + static_cast<long>(line_.size()), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

std::string qz_edit_view::redraw(const std::string& prompt, const std::string& line, size_t cursor, int columns) {
    // Stands in when the width could not be measured, and keeps the column arithmetic away from
    // zero.
    if (columns < 1) columns = 80;
    if (only_appended(prompt, line, cursor, columns)) {
        std::string out = line.substr(line_.size());
        screen_walk walk{columns, end_row_, end_column_};
        for (char c : out)
            if (!is_continuation_byte(c)) walk.put();
        // Moves the real cursor off the end of a filled row, so that it agrees with the position
        // stored next.
        if (walk.column == columns) out += "\r\n";
        cursor_row_ = end_row_ = walk.next_row();
        end_column_ = walk.next_column();
        // The prompt, the width and the cursor flag already match, as only_appended() has just
        // compared them.
        line_ = line;
        return out;
    }
    drawn_ = true;
    prompt_ = prompt;
    line_ = line;
    cursor_at_end_ = cursor >= line.size();
    columns_ = columns;
    std::string out;
    // The cursor stands where the last drawing left it, so going up that many rows reaches the row
    // where the prompt begins. This has to use the old cursor_row_, before it is replaced below.
    if (cursor_row_ > 0) out += escape(cursor_row_, 'A');
    out += '\r';
    if (origin_column_ > 0) out += escape(origin_column_, 'C');
    // Clears from here to the end of the screen, so rows left from a longer line vanish while text
    // before the origin column stays.
    out += "\033[J";

    screen_walk walk{columns, 0, std::min(origin_column_, columns)};
    for (size_t i = 0; i < prompt.size();) {
        // Colour escapes are copied whole and take no columns; counting them would put the cursor
        // too far right.
        if (size_t n = qz_ansi_color_length(prompt, i)) {
            out.append(prompt, i, n);
            i += n;
            continue;
        }
        if (!is_continuation_byte(prompt[i])) walk.put();
        out += prompt[i++];
    }
    int cursor_row = walk.next_row(), cursor_column = walk.next_column();
    for (size_t i = 0; i < line.size(); ++i) {
        // The position is taken before the byte at the cursor is drawn, so the cursor stands on
        // that character.
        if (i == cursor) {
            cursor_row = walk.next_row();
            cursor_column = walk.next_column();
        }
        char c = line[i];
        if (c == '\n') {
            out += "\r\n";
            walk.new_row();
        } else if (c == '\t') {
            // Fills up to the next multiple of four columns: from column 5 it writes 3 spaces, and
            // from column 4 a full 4. The count is never zero, so a tab is always visible.
            for (int n = TAB_WIDTH - walk.next_column() % TAB_WIDTH; n > 0; --n) {
                walk.put();
                out += ' ';
            }
        } else {
            if (!is_continuation_byte(c)) walk.put();
            // Other control bytes show as one question mark, which keeps the drawing to the single
            // column counted for them.
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    // The loop never reaches a cursor at the end, so its position is taken here.
    if (cursor >= line.size()) {
        cursor_row = walk.next_row();
        cursor_column = walk.next_column();
    }
    // A filled last row leaves the cursor waiting at its end: move it on, so
    // that it stands where the moves below count from.
    if (walk.column == columns) out += "\r\n";
    end_row_ = walk.next_row();
    end_column_ = walk.next_column();

    // Drawing stops at the end of the text, so the cursor is moved back up and across to its own
    // place.
    if (end_row_ > cursor_row) out += escape(end_row_ - cursor_row, 'A');
    out += '\r';
    if (cursor_column > 0) out += escape(cursor_column, 'C');
    cursor_row_ = cursor_row;
    return out;
}

// Leaves the cursor on a fresh row below the whole text, even when it stood in an earlier row, so
// that later output overwrites nothing.
std::string qz_edit_view::finish() {
    std::string out;
    if (end_row_ > cursor_row_) out += escape(end_row_ - cursor_row_, 'B');
    // An empty last row (after a filled one) already is the fresh row.
    out += end_column_ > 0 ? "\r\n" : "\r";
    // Whatever is drawn next starts from column 0 as a new block.
    begin(0);
    return out;
}

std::string qz_format_candidates(const std::vector<std::string>& candidates, int columns) {
    int widest = 0;
    for (const std::string& word : candidates) widest = std::max(widest, text_columns(word));
    int cell = widest + 2;
    // One column is left free so that a full row does not wrap by itself. With 80 columns and a
    // widest word of 10, a cell is 12 wide and 79 / 12 gives 6 words a row; a narrow screen still
    // gets one.
    size_t per_row = static_cast<size_t>(std::max(1, (columns - 1) / cell));
    std::string out;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::string& word = candidates[i];
        out += word;
        // The last word ends its row even when the row is not full, so the output closes with a
        // line break.
        bool row_ends = (i + 1) % per_row == 0 || i + 1 == candidates.size();
        if (row_ends)
            out += "\r\n";
        else
            out.append(static_cast<size_t>(cell - text_columns(word)), ' ');
    }
    return out;
}

// ---- editing ------------------------------------------------------------------------

void qz_line_editor::add_history(const std::string& entry) {
    // This changes only the list in memory; beyond the limit the oldest entries are dropped.
    history_.push_back(entry);
    if (history_.size() > QZ_SHELL_HISTORY_LIMIT)
        history_.erase(history_.begin(), history_.end() - QZ_SHELL_HISTORY_LIMIT);
}

void qz_line_editor::start() {
    line_.clear();
    cursor_ = 0;
    // Walking uses a copy, so edits made to recalled entries last for this line only and never
    // change history_.
    walk_ = history_;
    // The extra empty slot at the end holds the new line, so Down can return to it after Up.
    walk_.emplace_back();
    walk_at_ = walk_.size() - 1;
    listing_.clear();
}

qz_edit_status qz_line_editor::press(const qz_key& key) {
    switch (key.kind) {
        case qz_key_kind::character:
            // Control characters would upset the drawing; the keys that mean something have kinds of their own.
            if (!key.text.empty() && static_cast<unsigned char>(key.text[0]) >= 0x20 && key.text[0] != 0x7F)
                insert(key.text);
            break;
        // Moves go by whole characters, which keeps the cursor off the middle of a UTF-8 sequence.
        case qz_key_kind::left: cursor_ = previous_character(line_, cursor_); break;
        case qz_key_kind::right: cursor_ = next_character(line_, cursor_); break;
        case qz_key_kind::home: cursor_ = 0; break;
        case qz_key_kind::end: cursor_ = line_.size(); break;
        case qz_key_kind::backspace:
            if (cursor_ > 0) {
                size_t from = previous_character(line_, cursor_);
                line_.erase(from, cursor_ - from);
                cursor_ = from;
            }
            break;
        // At the end of the line both offsets are equal, so nothing is erased.
        case qz_key_kind::del: line_.erase(cursor_, next_character(line_, cursor_) - cursor_); break;
        case qz_key_kind::up:
            // At the oldest entry Up does nothing; Down is bounded in the same way at the new
            // line.
            if (walk_at_ > 0) recall(walk_at_ - 1);
            break;
        case qz_key_kind::down:
            if (walk_at_ + 1 < walk_.size()) recall(walk_at_ + 1);
            break;
        case qz_key_kind::tab: complete(); break;
        case qz_key_kind::enter: return qz_edit_status::done;
        case qz_key_kind::escape:
            line_.clear();
            cursor_ = 0;
            break;
        case qz_key_kind::interrupt: return qz_edit_status::interrupted;
        case qz_key_kind::end_of_input:
            // Ends the input only on an empty line, so a half-typed statement is not lost to a
            // stray key.
            if (line_.empty()) return qz_edit_status::ended;
            break;
    }
    return qz_edit_status::editing;
}

void qz_line_editor::insert(const std::string& text) {
    line_.insert(cursor_, text);
    cursor_ += text.size();
}

void qz_line_editor::replace_before_cursor(size_t from, const std::string& text) {
    // Text behind the cursor stays in place, so a word can be completed in the middle of a line.
    line_.replace(from, cursor_ - from, text);
    cursor_ = from + text.size();
}

void qz_line_editor::recall(size_t index) {
    // Saves the current text in its slot first, so coming back shows it with its edits.
    walk_[walk_at_] = line_;
    walk_at_ = index;
    line_ = walk_[index];
    cursor_ = line_.size();
}

// One candidate replaces the word before the cursor; several extend it as far
// as they agree, and are listed when they agree no further. With nothing to
// offer, Tab indents a line that is blank so far.
void qz_line_editor::complete() {
    std::string before = line_.substr(0, cursor_);
    // Without a completion function the result is empty, and Tab can only indent.
    qz_completion found = complete_ ? complete_(before) : qz_completion{};
    if (found.candidates.empty()) {
        if (is_blank_text(before)) insert("\t");
        return;
    }
    // Bounds the position so that the substring below cannot start beyond its end.
    size_t word_start = std::min(found.word_start, cursor_);
    std::string typed = before.substr(word_start);
    if (found.candidates.size() == 1) {
        replace_before_cursor(word_start, found.candidates.front());
        return;
    }
    std::string shared = common_prefix(found.candidates);
    // With "pr" typed and "print" and "print_color" offered, the first Tab extends to "print". The
    // second finds nothing longer and stores the list for read() to show.
    if (shared.size() > typed.size())
        replace_before_cursor(word_start, shared);
    else
        listing_ = found.candidates;
}

qz_edit_status qz_line_editor::read(const std::string& prompt, qz_edit_console& console) {
    start();
    int columns = 0, column = 0;
    console.measure(&columns, &column);
    qz_edit_view view;
    view.begin(column);
    console.write(view.redraw(prompt, line_, cursor_, columns));
    for (;;) {
        qz_key key;
        // A failed key read counts as the end of input, so the loop cannot spin on a closed
        // console.
        qz_edit_status status = console.read_key(&key) ? press(key) : qz_edit_status::ended;
        // Returns without moving to a fresh row, unlike the other ways out.
        if (status == qz_edit_status::ended) return status;
        if (status != qz_edit_status::editing) {
            console.write(view.finish());
            return status;
        }
        // Measured after each key because the window may have been resized; a changed width makes
        // the view draw everything again.
        console.measure(&columns, &column);
        std::string out;
        // Finishing first puts the list on rows of its own below the text. It also resets the
        // view, so the redraw that follows puts the prompt and line below the list.
        if (!listing_.empty()) out = view.finish() + qz_format_candidates(take_listing(), columns);
        console.write(out + view.redraw(prompt, line_, cursor_, columns));
    }
}
