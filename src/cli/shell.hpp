// The interactive shell: banner, prompts, statement buffering, help and colon commands.
#pragma once

#include <string>
#include <vector>

// Runs the shell until end of input, "exit" or "quit".
void qz_run_interactive_shell();

// Writes the text and a line feed to standard output, in the given foreground
// colour (and bold) when standard output takes colour.
void qz_out_styled(const std::string& text, const char* color, bool bold);

// The banner, with the debug line when the process runs in debug mode.
void qz_print_banner();

// Splits a colon command into words: white space separates words; single or
// double quotes group text (and are dropped); a backslash takes the next
// character literally outside quotes and inside double quotes. False, with no
// words, when the line ends inside a quoted part.
bool qz_split_command_words(const std::string& line, std::vector<std::string>* words);
