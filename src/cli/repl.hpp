// The plain read-eval-print loop that the command line uses when started without
// files, and the statement buffering it shares with the interactive shell.
#pragma once

#include <string>

#include "core/scope.hpp"
#include "interp/interpreter.hpp"

// Reads statements from standard input until its end, "exit" or "quit"; returns 0.
int quaze_repl(qz_scope* scope);

// Removes every carriage return and line feed from the end of the line.
void qz_repl_strip_line_end(std::string& line);

// "... " for the first unfinished line, "[%d] ... " with the count after that.
std::string qz_repl_continuation_prompt(int count);

// The lines of the statement being entered, compiled as one text under "<repl>".
//
// Compiling the whole text for every line would make a long block cost the
// square of its length, so once the text is past QZ_EAGER_COMPILE_BYTES it is
// compiled only when it may be complete: when no block that the lexer saw open
// is still waiting for its `end`. Smaller texts are compiled at every line, so a
// mistake shows at once while a statement is typed.
class qz_statement_buffer {
public:
    enum class outcome {
        done,        // compiled and run, or a syntax error printed; the buffer is empty again
        incomplete,  // the statement goes on; the buffer waits for more lines
    };

    // Appends the line (after a line feed when the buffer holds text) and
    // compiles the text when it may be complete. A complete statement runs in
    // `scope`; a real syntax error is printed.
    outcome feed(const std::string& line, qz_interpreter* interp, qz_scope* scope);

    void clear();
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }
    // How many times the text was compiled since the buffer was made.
    long compiles() const { return compiles_; }

private:
    void count_blocks(const std::string& line);

    std::string text_;
    int open_blocks_ = 0;       // blocks opened minus `end`s seen, never more than the real nesting
    bool blocks_known_ = true;  // false once a line did not lex on its own (a string or comment across lines)
    long compiles_ = 0;
};

constexpr size_t QZ_EAGER_COMPILE_BYTES = 4096;
