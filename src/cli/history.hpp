// The shell's saved history: the statements typed on a terminal, kept between
// sessions in a file of the user's state folder.
//
// The file holds one entry a line, oldest first; a line feed inside an entry (a
// statement of several lines) is written "\n" and a backslash "\\".
#pragma once

#include <string>
#include <vector>

constexpr size_t QZ_SHELL_HISTORY_LIMIT = 1000;

// "<state folder>/history"; false when the system names no state folder.
bool qz_history_path(std::string* path);

std::vector<std::string> qz_history_parse(const std::string& file_text);
std::string qz_history_format(const std::vector<std::string>& entries);

// The saved entries, none when the file is missing or unreadable.
std::vector<std::string> qz_history_load(const std::string& path);

// Adds one entry to the file. The file is read again first, so that entries
// another shell saved meanwhile stay, only the newest QZ_SHELL_HISTORY_LIMIT entries
// are kept, and the new content replaces the old in one step; shells doing
// this at once take turns. A file that cannot be read is left as it is.
bool qz_history_append(const std::string& path, const std::string& entry);
