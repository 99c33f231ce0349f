// Rendering values as text: the display form (say, print, str), the
// representation form (values shown as values: tracks, inspector, messages),
// and the highlighted form written to a colour terminal.
#pragma once

#include <string>

#include "core/value.hpp"

// Nesting deeper than this is cut short with the cycle marker of its kind,
// so rendering absurdly deep lists cannot exhaust the stack.
constexpr int QZ_RENDER_DEPTH_LIMIT = 1000;

// Whole numbers below 1e15 in magnitude as "%.0f", everything else as "%.15g".
void qz_append_number_str(std::string& out, double n);
std::string qz_number_str(double n);

// A text at the top level unquoted; everything else as the representation.
std::string qz_value_display(const qz_value& v);
// Appends the display form to `out`.
void qz_append_display(std::string& out, const qz_value& v);
// Texts in double quotes (unescaped).
std::string qz_value_repr(const qz_value& v);
// The coloured form whatever the terminal: texts at the top level unquoted in
// bright green, nested texts quoted in green, objects uncoloured.
std::string qz_highlight_colored(const qz_value& v, bool top_level);
