// JSON text to runtime values and back.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/value.hpp"

// Nesting deeper than this is refused by both directions.
constexpr int QZ_JSON_DEPTH_LIMIT = 1000;

// Objects become dictionaries with text keys, arrays lists. On failure err holds
// "Invalid JSON in '%s' at line %d, column %d: %s" (name "<json>" when empty).
bool qz_json_parse(std::string_view text, const std::string& name, qz_value* out, qz_error& err);

// Indent > 0: one element per line indented by `indent` spaces per level, ": "
// between key and value; otherwise compact. Fails on cycles, NaN/Infinity,
// non-text keys and values without a JSON form.
bool qz_json_stringify(const qz_value& v, int indent, std::string* out, qz_error& err);

// Appends the text as a JSON string literal, quotes included.
void qz_json_esc_str(std::string& out, std::string_view text);
