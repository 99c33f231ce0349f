// Text helpers. Texts are byte strings (std::string); lengths and positions count bytes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Formats follow C99 printf everywhere (MinGW builds use its C99 printf).
// Clang (the fuzzing and web builds) checks them as printf, its only name for that.
#if defined(__clang__)
#define QZ_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define QZ_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#endif

// printf-style formatting into a new string.
std::string qz_format(const char* fmt, ...) QZ_PRINTF(1, 2);
std::string qz_vformat(const char* fmt, va_list ap);

// printf-style formatting cut to what a buffer of `bufsize` bytes holds
// (at most bufsize - 1 bytes): messages that insert names or paths have fixed sizes.
std::string qz_format_cut(size_t bufsize, const char* fmt, ...) QZ_PRINTF(2, 3);

// Whitespace as the C locale's isspace judges it.
inline bool qz_is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool qz_starts_with(std::string_view text, std::string_view prefix);
bool qz_ends_with(std::string_view text, std::string_view suffix);
// Case-insensitive (ASCII) suffix test; a text shorter than the suffix never matches.
bool qz_ends_with_ci(std::string_view text, std::string_view suffix);
bool qz_equals_ci(std::string_view a, std::string_view b);

// Removes a leading UTF-8 byte-order mark (Notepad's "UTF-8 with BOM").
void qz_drop_utf8_bom(std::string* text);
// "UTF-16 LE" or "UTF-16 BE" when the text opens with that byte-order mark, else null.
const char* qz_utf16_bom_name(std::string_view text);

// Lists of texts without repeats (tracked names, files being run, project files).
bool qz_str_list_contains(const std::vector<std::string>& list, std::string_view text);
// Appends unless an equal text is already listed; false when it was.
bool qz_str_list_add_unique(std::vector<std::string>& list, std::string_view text);
// Removes the first equal text; false when there was none.
bool qz_str_list_remove(std::vector<std::string>& list, std::string_view text);
