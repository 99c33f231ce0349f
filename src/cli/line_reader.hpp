// Reading the lines of the interactive loops.
//
// On a terminal (standard input and output both terminals) lines are read with
// editing, history and completion (libedit; on the Windows console the
// shell's own editor, cli/line_editor.hpp);
// everywhere else the prompt is written to standard output and the line is read
// plainly and whole, however long, so piped sessions behave byte for byte the
// same everywhere.
#pragma once

#include <functional>
#include <string>

#include "cli/completion.hpp"
#include "cli/line_editor.hpp"

enum class qz_read_result {
    line,         // a line was read
    interrupted,  // Ctrl-C: whatever was typed is dropped
    end,          // end of input
};

class qz_line_reader {
public:
    // Editing is used only when `allow_editing` is set and both streams are terminals.
    explicit qz_line_reader(bool allow_editing);
    ~qz_line_reader();

    qz_line_reader(const qz_line_reader&) = delete;
    qz_line_reader& operator=(const qz_line_reader&) = delete;

    // Shows the prompt (it may carry colour sequences) and reads one line into
    // *line, without its line feed when the editor read it and with the line
    // feed a plain read kept.
    qz_read_result read_line(const std::string& prompt, std::string* line);

    bool editing() const { return editing_; }

    // While editing: loads the history saved in the file and saves every entry
    // remembered from now on into it.
    void keep_history(const std::string& path);
    // While editing: adds an entry (a whole statement, several lines joined by
    // line feeds) to the history that the up arrow walks through.
    void remember(const std::string& entry);
    // While editing: what Tab offers for the text before the cursor.
    void complete_with(std::function<qz_completion(const std::string&)> completer);

private:
    qz_read_result read_plain(const std::string& prompt, std::string* line);
    qz_read_result read_edited(const std::string& prompt, std::string* line);

    bool editing_ = false;
    std::string history_path_;
    std::string last_history_;
#if defined(_WIN32)
    // The console's own editing cannot be given the saved history: lines are edited here.
    qz_line_editor editor_;
#endif
};

// The prompt as the line editor takes it: every colour sequence enclosed in the
// editor's invisible-text markers (bytes 1 and 2), so that only visible
// characters count for the cursor position. The editor emits an invisible part
// together with the visible character after it and drops one that ends the
// prompt, so sequences at the end move in front of the last visible character
// (a space in every prompt of the shell, which looks the same unstyled).
std::string qz_prompt_for_editor(const std::string& prompt);
