// Terminal colours and styling.
//
// All colour is ANSI SGR escape sequences. Whether a stream gets colour is
// decided afresh on every call from NO_COLOR, TERM=dumb and whether the stream
// is a terminal. Styled texts are ordinary texts; the terminal writer strips
// the sequences again on a stream without colour.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/value.hpp"

struct qz_color_entry {
    const char* name;
    const char* code;
};

// Tables end with a {nullptr, nullptr} entry.
extern const qz_color_entry FG_COLORS[];
extern const qz_color_entry BG_COLORS[];
extern const char* const RAINBOW_CODES[5];

// Switches the Windows console into escape-sequence mode, once per process.
void qz_enable_ansi_colors();

// Whether output to `stream` (stdout when null) is coloured.
bool qz_colors_enabled(std::FILE* stream);

// The escape code for a colour name (lower-cased, spaces as underscores, at
// most 63 characters), or null.
const char* qz_lookup_ansi(const qz_color_entry* table, std::string_view name);

// Styles `text`; false (with the message "Unknown text color '%s'" or
// "Unknown background color '%s'" in *error when given) for an unknown name.
// Without `force`, a plain copy when standard output has no colour.
bool qz_style_text(std::string_view text, const char* fg, const char* bg, bool bold, bool underline, bool dim,
                   bool force, std::string* out, std::string* error);

std::string qz_rainbow_text(std::string_view text, bool force);

// Removes colour (SGR) sequences only.
std::string qz_strip_ansi(std::string_view text);
// The length of the colour sequence that starts at `at`; 0 when none starts there.
size_t qz_ansi_color_length(std::string_view text, size_t at);

// Writes the text and a line feed to stderr (to_stderr) or stdout, stripped of
// colour when that stream has none, and flushes.
void qz_write_terminal(std::string_view text, bool to_stderr);

// Every write to standard output or error goes through these. A write or flush
// that fails (a full disk, a closed pipe) ends the program at once with status
// 1, saying so on standard error while that can still be written.
void qz_write_stream(std::FILE* stream, std::string_view bytes);
void qz_flush_stream(std::FILE* stream);

// The coloured display form of a value when standard output takes colour, else
// the display form.
std::string qz_highlight_value(const qz_value& v, bool top_level);
