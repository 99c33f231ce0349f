// Path texts, handled lexically (no file-system access).
#pragma once

#include <string>
#include <string_view>

// Collapses repeated slashes, "." and ".." of an absolute POSIX path.
std::string qz_normalize_path(const std::string& path);

// True for "/..." and for a letter followed by ":".
bool qz_path_is_absolute(std::string_view path);

// The part after the last "/" or backslash (the whole path when there is neither).
std::string_view qz_basename(std::string_view path);

// "." when the path has no separator; otherwise the part before the base name
// without trailing separators, but never shorter than one character.
std::string qz_dirname(std::string_view path);

// folder + "/" + name, with the rules of project paths: an absent side gives the
// other, an absolute name is returned as it is, no doubled separator.
std::string qz_join_path(std::string_view folder, std::string_view name);
