// Text, printing and colour builtins: print ... is_num.
#include <string>
#include <string_view>

#include "builtins/args.hpp"
#include "core/text.hpp"
#include "core/render.hpp"
#include "runtime/terminal.hpp"

namespace {

// These strings are used twice: as the failure message of the type checks inside the functions,
// and as the usage field of the table at the end. Rewording one changes both.
constexpr const char* COLOR_TEXT_USAGE = "color_text(value, color) expects a value and a color name (e.g. \"cyan\")";
constexpr const char* STYLE_TEXT_USAGE =
    "style_text(value, fg, [bg], [bold]) expects value, fg color, optional bg, optional bold";
constexpr const char* PRINT_COLOR_USAGE = "print_color(value, color) expects a value and a color name";
constexpr const char* RAINBOW_USAGE = "rainbow(value) takes 1 argument";
constexpr const char* STRIP_COLORS_USAGE = "strip_colors(text) takes 1 argument";
constexpr const char* SPLIT_USAGE = "split(text, sep) takes text and an optional separator";
constexpr const char* UPPER_USAGE = "upper(text) takes 1 text value";
constexpr const char* LOWER_USAGE = "lower(text) takes 1 text value";
constexpr const char* TRIM_USAGE = "trim(text) takes text";
constexpr const char* REPLACE_USAGE = "replace(text, old, new) takes three text values";
constexpr const char* JOIN_USAGE = "join(list, separator) takes a list and text";
constexpr const char* STARTSWITH_USAGE = "startswith(text, prefix) takes two text values";
constexpr const char* ENDSWITH_USAGE = "endswith(text, suffix) takes two text values";
constexpr const char* ORD_USAGE = "ord(char) expects a single-character text";
constexpr const char* CHR_USAGE = "chr(code) expects a number";
constexpr const char* IS_NUM_USAGE = "is_num(value) takes 1 argument";

// True when the first `count` arguments are all texts; otherwise fails with `usage`.
bool text_args(const qz_value* args, size_t count, const char* usage, qz_error& err) {
    // Passing nullptr asks only for the check, since callers read args[i].text() themselves once
    // this has returned true. The loop stops at the first argument that is not a text, so err
    // describes the leftmost one.
    for (size_t i = 0; i < count; ++i)
        if (!qz_arg_text(args, i, nullptr, err, usage)) return false;
    return true;
}

// The value's display text styled with colour forced on, so the escapes are
// kept whatever the terminal; an unknown colour fails with the styling
// message, or with `fallback` when it gives none.
qz_value styled(const qz_value& value, const char* fg, const char* bg, bool bold, const char* fallback, qz_error& err) {
    // Both strings start empty, and error being still empty after a failure is what selects the
    // fallback message.
    std::string out, error;
    // Styling works on the display text, so a number or a list can be coloured as well as a text.
    if (qz_style_text(qz_value_display(value), fg, bg, bold, false, false, true, &out, &error))
        return qz_make_text(std::move(out));
    return qz_builtin_fail(err, error.empty() ? std::string(fallback) : error);
}

}  // namespace

// ---- printing and colour -----------------------------------------------------------

qz_value qz_builtin_print(qz_interpreter*, const qz_value* args, size_t argc, qz_error&) {
    // With no arguments the loop is skipped and an empty string is still written.
    std::string line;
    for (size_t i = 0; i < argc; ++i) {
        // The space goes before each value except the first, so three values get two spaces and
        // nothing trails.
        if (i > 0) line += ' ';
        line += qz_highlight_value(args[i], true);
    }
    qz_write_terminal(line, false);
    return qz_make_number(0);
}

// Only the colour has to be a text; args[0] may be of any kind because styled() takes its display
// text. The count is left unnamed, as the table admits exactly two arguments.
qz_value qz_builtin_color_text(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const std::string* color = nullptr;
    if (!qz_arg_text(args, 1, &color, err, COLOR_TEXT_USAGE)) return {};
    return styled(args[0], color->c_str(), nullptr, false, "Invalid color", err);
}

// Arguments are checked from left to right and the first bad one decides the message. Nothing is
// styled until all of them have passed.
qz_value qz_builtin_style_text(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    const std::string* fg = nullptr;
    if (!qz_arg_text(args, 1, &fg, err, STYLE_TEXT_USAGE)) return {};
    const char* bg = nullptr;
    // The count is tested first because args[2] exists only when a third argument was given. None
    // counts as no background, which lets a caller set bold alone: style_text("x", "red", None,
    // true).
    if (argc >= 3 && !args[2].is_none()) {
        if (!args[2].is_text()) return qz_builtin_fail(err, "Background color must be text or None");
        // The pointer borrows the argument's own string, so it must not be kept beyond this call.
        bg = args[2].text().c_str();
    }
    if (argc == 4 && !qz_arg_kind(args, 3, QZ_BOOL, err, "style_text() bold flag must be true or false")) return {};
    // The kind was checked just above, so flag() is read only from a bool. With two or three
    // arguments bold is false.
    bool bold = argc == 4 && args[3].flag();
    return styled(args[0], fg->c_str(), bg, bold, "Invalid style", err);
}

// Builds the coloured text through color_text() and writes it, so both builtins accept the same
// colours and fail with the same messages.
qz_value qz_builtin_print_color(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    // The interpreter parameter is unused there, so nullptr will do.
    qz_value colored = qz_builtin_color_text(nullptr, args, argc, err);
    // A text result is the sign of success. On failure err has already been filled by the inner
    // call and only needs to travel on.
    if (!colored.is_text()) return {};
    qz_write_terminal(colored.text(), false);
    return qz_make_number(0);
}

// Takes the display text, so any value is accepted and no argument check is needed.
qz_value qz_builtin_rainbow(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    return qz_make_text(qz_rainbow_text(qz_value_display(args[0]), true));
}

// The result is a text whatever the argument's kind was, because the escapes are removed from the
// display text.
qz_value qz_builtin_strip_colors(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    return qz_make_text(qz_strip_ansi(qz_value_display(args[0])));
}

// ---- taking text apart -------------------------------------------------------------------

namespace {

// Runs of non-white-space bytes; white space only separates.
qz_value split_words(const std::string& text) {
    qz_value out = qz_make_list();
    size_t i = 0;
    while (true) {
        while (i < text.size() && qz_is_space(static_cast<unsigned char>(text[i]))) ++i;
        // Testing for the end after the blanks are skipped keeps trailing white space from adding
        // an empty piece: " a  b " gives "a" and "b", and a blank or empty text gives an empty
        // list.
        if (i == text.size()) return out;
        size_t start = i;
        while (i < text.size() && !qz_is_space(static_cast<unsigned char>(text[i]))) ++i;
        // At least one byte lies between start and i, so no piece is empty. The view spares a
        // temporary string for each word.
        qz_list_push(out, qz_make_text(std::string_view(text).substr(start, i - start)));
    }
}

// The pieces between occurrences of a non-empty separator, empty ones included.
qz_value split_on(const std::string& text, const std::string& sep) {
    qz_value out = qz_make_list();
    size_t start = 0;
    // An empty separator would be found at start again and again without moving on, so the caller
    // must refuse it first.
    for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, start)) {
        // For "a,,b" and ",": the first match at 1 gives "a" and start 2, the second match at 2
        // gives an empty piece and start 3, and the tail "b" is added after the loop.
        qz_list_push(out, qz_make_text(std::string_view(text).substr(start, at - start)));
        start = at + sep.size();
    }
    // The tail is pushed even when empty, so the list has at least one piece: "a," gives "a" and
    // an empty text, and an empty text gives one empty piece.
    qz_list_push(out, qz_make_text(std::string_view(text).substr(start)));
    return out;
}

// Replaces matches from left to right without overlap. The search goes on behind each match in the
// source text, so inserted text is never searched again: "aaa" with "aa" replaced by "b" gives
// "ba".
std::string replace_all(const std::string& text, const std::string& old, const std::string& with) {
    std::string out;
    // An empty pattern needs its own branch, since the search loop below would never advance. "ab"
    // with "-" becomes "-a-b-".
    if (old.empty()) {
        // The empty text occurs before every byte and at the end.
        for (char c : text) {
            out += with;
            out += c;
        }
        return out + with;
    }
    size_t start = 0;
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, start)) {
        // Copies the stretch between the previous match and this one; it is empty when two matches
        // touch.
        out.append(text, start, at - start);
        out += with;
        start = at + old.size();
    }
    // Copies what follows the last match, or the whole text when there was none.
    out.append(text, start, std::string::npos);
    return out;
}

}  // namespace

// The argument count picks the mode. Without a separator, runs of white space count as one gap;
// with one, every occurrence cuts: "a  b" gives two pieces by default but three when split on " ".
qz_value qz_builtin_split(qz_interpreter*, const qz_value* args, size_t argc, qz_error& err) {
    if (!qz_arg_text(args, 0, nullptr, err, SPLIT_USAGE)) return {};
    if (argc == 1) return split_words(args[0].text());
    const std::string* sep = nullptr;
    if (!qz_arg_text(args, 1, &sep, err, "split separator must be text")) return {};
    // This refusal is what keeps the search loop in split_on() finite.
    if (sep->empty()) return qz_builtin_fail(err, "split separator cannot be empty");
    return split_on(args[0].text(), *sep);
}

qz_value qz_builtin_upper(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 1, UPPER_USAGE, err)) return {};
    // The flag picks the direction: true for upper case here, false in lower().
    return qz_make_text(qz_dup_case(args[0].text(), true));
}

qz_value qz_builtin_lower(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 1, LOWER_USAGE, err)) return {};
    return qz_make_text(qz_dup_case(args[0].text(), false));
}

qz_value qz_builtin_trim(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 1, TRIM_USAGE, err)) return {};
    // The view only narrows over the argument's string, and bytes are copied once, when the result
    // is made. A text of nothing but white space is used up by the first loop and comes out empty.
    std::string_view text = args[0].text();
    while (!text.empty() && qz_is_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && qz_is_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return qz_make_text(text);
}

// An empty old text is allowed here, unlike an empty separator in split(), because replace_all()
// handles it separately.
qz_value qz_builtin_replace(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 3, REPLACE_USAGE, err)) return {};
    return qz_make_text(replace_all(args[0].text(), args[1].text(), args[2].text()));
}

// Items are joined by their display text, so a list of numbers needs no conversion first. An empty
// list gives the empty text, and a single item comes without a separator.
qz_value qz_builtin_join(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const std::string* sep = nullptr;
    // The list is checked before the separator, and sep is set only once both checks have passed.
    if (!qz_arg_list(args, 0, err, JOIN_USAGE) || !qz_arg_text(args, 1, &sep, err, JOIN_USAGE)) return {};
    std::string out;
    size_t n = qz_list_size(args[0]);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += *sep;
        out += qz_value_display(qz_list_get(args[0], i));
    }
    return qz_make_text(std::move(out));
}

qz_value qz_builtin_startswith(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 2, STARTSWITH_USAGE, err)) return {};
    // The comparison is by bytes, so case matters. An empty prefix matches every text, and a
    // prefix longer than the text gives false.
    return qz_make_bool(std::string_view(args[0].text()).starts_with(args[1].text()));
}

qz_value qz_builtin_endswith(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    if (!text_args(args, 2, ENDSWITH_USAGE, err)) return {};
    return qz_make_bool(std::string_view(args[0].text()).ends_with(args[1].text()));
}

qz_value qz_builtin_ord(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    // The size counts bytes, so a character that UTF-8 encodes in several bytes is refused with
    // the usage message.
    if (!args[0].is_text() || args[0].text().size() != 1) return qz_builtin_fail(err, ORD_USAGE);
    // The cast keeps the result within 0 to 255: byte 0xE9 gives 233 even where char is signed.
    return qz_make_number(static_cast<unsigned char>(args[0].text()[0]));
}

qz_value qz_builtin_chr(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    double n = 0;
    if (!qz_arg_number(args, 0, &n, err, CHR_USAGE)) return {};
    // Truncated toward zero, so -0.5 is code 0; NaN fails the test too.
    if (!(n > -1 && n < 256)) return qz_builtin_fail(err, "Invalid character code");
    // The range test has to come first, because converting a double that does not fit an int is
    // undefined. 65.9 becomes 65, and 255.9 passes the test and becomes 255.
    int code = static_cast<int>(n);
    // Code 0 gives the empty text rather than a text holding a NUL byte.
    if (code == 0) return qz_make_text("");
    // The result is one byte, which ord() turns back into the same code from 1 to 255.
    return qz_make_text(std::string(1, static_cast<char>(code)));
}

// Never fails: a number is true, a text is true when it parses as a number, and a value of another
// kind is false.
qz_value qz_builtin_is_num(qz_interpreter*, const qz_value* args, size_t, qz_error&) {
    // The parser wants somewhere to store its result; only its success matters here.
    double ignored = 0;
    const qz_value& v = args[0];
    return qz_make_bool(v.is_number() || (v.is_text() && qz_parse_number(v.text(), &ignored)));
}

// Each row gives the name, the function, the smallest and largest argument count, and the usage
// message. The functions index args without testing the count, so the limits must match what each
// one reads. Two names may share a function, as print_color and say_color do, and the row of nulls
// marks the end.
const qz_builtin_def QZ_TEXT_BUILTINS[] = {
    {"print", qz_builtin_print, 0, QZ_ANY_COUNT, "print() takes any number of values"},
    {"color_text", qz_builtin_color_text, 2, 2, COLOR_TEXT_USAGE},
    {"style_text", qz_builtin_style_text, 2, 4, STYLE_TEXT_USAGE},
    {"print_color", qz_builtin_print_color, 2, 2, PRINT_COLOR_USAGE},
    {"say_color", qz_builtin_print_color, 2, 2, PRINT_COLOR_USAGE},
    {"rainbow", qz_builtin_rainbow, 1, 1, RAINBOW_USAGE},
    {"strip_colors", qz_builtin_strip_colors, 1, 1, STRIP_COLORS_USAGE},
    {"split", qz_builtin_split, 1, 2, SPLIT_USAGE},
    {"upper", qz_builtin_upper, 1, 1, UPPER_USAGE},
    {"lower", qz_builtin_lower, 1, 1, LOWER_USAGE},
    {"trim", qz_builtin_trim, 1, 1, TRIM_USAGE},
    {"replace", qz_builtin_replace, 3, 3, REPLACE_USAGE},
    {"join", qz_builtin_join, 2, 2, JOIN_USAGE},
    {"startswith", qz_builtin_startswith, 2, 2, STARTSWITH_USAGE},
    {"endswith", qz_builtin_endswith, 2, 2, ENDSWITH_USAGE},
    {"ord", qz_builtin_ord, 1, 1, ORD_USAGE},
    {"chr", qz_builtin_chr, 1, 1, CHR_USAGE},
    {"is_num", qz_builtin_is_num, 1, 1, IS_NUM_USAGE},
    {nullptr, nullptr, 0, 0, nullptr},
};
