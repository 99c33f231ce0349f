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

// Appends the line to the statement buffer (after a line feed when the buffer
// holds text) and compiles the whole buffer under "<repl>". A complete
// statement runs in `scope` and a real syntax error is printed; both empty the
// buffer. True when the input is unfinished and the buffer waits for more lines.
bool qz_repl_feed_line(std::string& buffer, const std::string& line, qz_interpreter* interp, qz_scope* scope);

// "... " for the first unfinished line, "[%d] ... " with the count after that.
std::string qz_repl_continuation_prompt(int count);
