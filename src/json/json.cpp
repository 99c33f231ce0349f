/*
 * Parses JSON text into runtime values and writes runtime values back as JSON. Parsing is a
 * recursive descent: one position moves through the text, the first byte of each value picks the
 * method that reads it, and arrays and objects call back into the value reader one level deeper.
 * Writing mirrors this, appending to one shared string while a stack of the open containers
 * detects cycles. Both directions return false at the first failure, with the message in the
 * caller's error object, and hand over a result only once the whole job has succeeded.
 */
#include "json/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/render.hpp"
#include "core/text.hpp"

// ---- reader -----------------------------------------------------------------------

namespace {

bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a byte that is_hex_digit accepted. The tests rely on ASCII order, digits before upper
// case before lower case: 'b' gives 11 and 'F' gives 15.
int hex_value(unsigned char c) {
    if (c <= '9') return c - '0';
    if (c >= 'a') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Bytes that can continue a number as strtod reads it (hexadecimal and exponent
// forms included); the reader hands strtod a terminated copy of such a run.
bool is_number_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
           c == '-';
}

// A code unit as one to three UTF-8 bytes; surrogates are encoded on their own.
void append_code_unit(std::string& out, unsigned u) {
    // The thresholds are the largest ranges that fit one and two UTF-8 bytes, 7 and 11 bits. Thus
    // 0xE9 becomes C3 A9, and 0x20AC takes three bytes, E2 82 AC.
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Recursive descent over the text; every failure is reported at the reader's
// current line and column (both from 1, columns in bytes).
class json_reader {
public:
    // The text is only viewed and the error object only referenced, so both must outlive the
    // reader; the name is copied.
    json_reader(std::string_view text, const std::string& name, qz_error& err)
        : text_(text), name_(name.empty() ? std::string("<json>") : name), err_(err) {}

    bool document(qz_value* out) {
        qz_value v;
        // Any kind of value may stand at the top level, not just an array or object. The result
        // reaches *out only after the rest of the text proves to be whitespace.
        if (!value(&v, 0)) return false;
        skip_space();
        if (!at_end()) return fail("Extra data after JSON value");
        *out = std::move(v);
        return true;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(text_[pos_]); }
    // substr shortens the piece at the end of the text, so a cut-off word such as "tru" simply
    // compares unequal. pos_ must not lie past the end.
    bool looking_at(std::string_view word) const { return text_.substr(pos_, word.size()) == word; }

    // Must not be called at the end of the text. Every move of pos_ goes through here, which is
    // what keeps the line and column in error messages right.
    void advance() {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }

    void advance_by(size_t n) {
        while (n--) advance();
    }

    void skip_space() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
    }

    // Reports wherever pos_ stands, so callers must fail before moving past the offending byte.
    // Returning false lets them write "return fail(...)".
    bool fail(const char* what) {
        qz_runtime_error(err_, qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Invalid JSON in '%s' at line %d, column %d: %s",
                                             name_.c_str(), line_, column_, what));
        return false;
    }

    // Skips whitespace before the value but leaves whatever follows it to the caller. depth is the
    // number of containers around this value, 0 at the top.
    bool value(qz_value* out, int depth) {
        skip_space();
        if (at_end()) return fail("Unexpected value");
        unsigned char c = peek();
        if (c == '"') {
            std::string s;
            if (!string(&s)) return false;
            *out = qz_make_text(std::move(s));
            return true;
        }
        if (c == '[' || c == '{') {
            // Checked before descending, which bounds the recursion and so the stack used.
            // Containers at depths 0 to 999 are read; the 1001st nested one is refused.
            if (depth >= QZ_JSON_DEPTH_LIMIT) return fail("Nesting too deep");
            return c == '[' ? array(out, depth) : object(out, depth);
        }
        // Only the word itself is consumed. In "trueish" the remaining "ish" is rejected by the
        // caller, which finds no separator or end there.
        if (looking_at("true") || looking_at("null")) {
            *out = c == 't' ? qz_make_bool(true) : qz_make_none();
            advance_by(4);
            return true;
        }
        if (looking_at("false")) {
            *out = qz_make_bool(false);
            advance_by(5);
            return true;
        }
        if ((c >= '0' && c <= '9') || c == '-') return number(out);
        return fail("Unexpected value");
    }

    bool number(qz_value* out) {
        // The run may take in more than the number; strtod decides how much of it counts. For
        // "1-2" the run is three bytes but used is 1, and the caller then stumbles over "-2".
        size_t run = pos_;
        while (run < text_.size() && is_number_byte(static_cast<unsigned char>(text_[run]))) ++run;
        std::string digits(text_.substr(pos_, run - pos_));
        char* end = nullptr;
        double n = std::strtod(digits.c_str(), &end);
        size_t used = static_cast<size_t>(end - digits.c_str());
        // used is 0 for a lone "-". The finite test turns away overflow such as 1e999, which
        // strtod returns as infinity. Nothing has been consumed yet, so the error points at the
        // number's first byte.
        if (used == 0 || !std::isfinite(n)) return fail("Invalid number");
        advance_by(used);
        *out = qz_make_number(n);
        return true;
    }

    // Appends the decoded text to *out. It checks for the opening quote itself because object()
    // calls it for keys without looking first.
    bool string(std::string* out) {
        if (at_end() || peek() != '"') return fail("Expected '\"'");
        advance();
        for (;;) {
            if (at_end()) return fail("Unterminated string");
            unsigned char c = peek();
            if (c == '"') {
                advance();
                return true;
            }
            // Raw line feeds and tabs are refused too and must be written as escapes. Bytes from
            // 0x80 up pass this test and are copied unchanged, so UTF-8 text survives as it is.
            if (c < 0x20) return fail("Control character in string");
            if (c != '\\') {
                *out += static_cast<char>(c);
                advance();
                continue;
            }
            advance();
            // escape() peeks at once, so there must be a byte after the backslash.
            if (at_end()) return fail("Unterminated escape sequence");
            if (!escape(out)) return false;
        }
    }

    // The byte after a backslash, and what it stands for.
    bool escape(std::string* out) {
        char plain;
        switch (peek()) {
            case '"': plain = '"'; break;
            case '/': plain = '/'; break;
            case '\\': plain = '\\'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': return unicode_escape(out);
            default: return fail("Invalid escape sequence");
        }
        *out += plain;
        advance();
        return true;
    }

    bool unicode_escape(std::string* out) {
        advance();  // the 'u'
        unsigned unit = 0;
        // All four digits are checked before any is consumed, so a bad escape is reported just
        // after the 'u'. Each digit shifts the earlier ones up by four bits: "00e9" gives 0xE9.
        for (size_t i = 0; i < 4; ++i) {
            if (pos_ + i >= text_.size() || !is_hex_digit(static_cast<unsigned char>(text_[pos_ + i])))
                return fail("Invalid \\uXXXX escape");
            unit = unit * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(text_[pos_ + i])));
        }
        advance_by(4);
        append_code_unit(*out, unit);
        return true;
    }

    bool array(qz_value* out, int depth) {
        advance();  // '['
        qz_value list = qz_make_list();
        // The empty array is handled apart because the loop below demands a value first. For the
        // same reason "[1,]" fails: after the comma, value() meets ']' and reports "Unexpected
        // value".
        skip_space();
        if (!at_end() && peek() == ']') {
            advance();
            *out = std::move(list);
            return true;
        }
        for (;;) {
            qz_value item;
            if (!value(&item, depth + 1)) return false;
            qz_list_push(list, std::move(item));
            skip_space();
            if (!at_end() && peek() == ',') {
                advance();
                continue;
            }
            if (!at_end() && peek() == ']') {
                advance();
                *out = std::move(list);
                return true;
            }
            return fail("Expected ',' or ']'");
        }
    }

    bool object(qz_value* out, int depth) {
        advance();  // '{'
        qz_value dict = qz_make_dict();
        skip_space();
        if (!at_end() && peek() == '}') {
            advance();
            *out = std::move(dict);
            return true;
        }
        for (;;) {
            skip_space();
            std::string key;
            // A key must come first in every round, so a comma right before '}' fails here with
            // "Expected '\"'".
            if (!string(&key)) return false;
            skip_space();
            if (at_end() || peek() != ':') return fail("Expected ':'");
            advance();
            qz_value item;
            if (!value(&item, depth + 1)) return false;
            qz_dict_set(dict, qz_make_text(std::move(key)), std::move(item), nullptr);
            skip_space();
            if (!at_end() && peek() == ',') {
                advance();
                continue;
            }
            if (!at_end() && peek() == '}') {
                advance();
                *out = std::move(dict);
                return true;
            }
            return fail("Expected ',' or '}'");
        }
    }

    std::string_view text_;
    std::string name_;
    qz_error& err_;
    size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

// ---- writer -----------------------------------------------------------------------

class json_writer {
public:
    // Output and error object are held by reference. One writer serves one top-level value: after
    // a failure stack_ still holds the containers that were open.
    json_writer(std::string& out, int indent, qz_error& err) : out_(out), indent_(indent), err_(err) {}

    bool value(const qz_value& v, int depth) {
        switch (v.kind()) {
            case QZ_NONE: out_ += "null"; return true;
            case QZ_NUMBER:
                // JSON has no notation for these numbers, so writing stops rather than putting out
                // something the reader would refuse.
                if (!std::isfinite(v.num())) return fail("Cannot serialize NaN or Infinity to JSON");
                append_number(v.num());
                return true;
            case QZ_BOOL: out_ += v.flag() ? "true" : "false"; return true;
            case QZ_TEXT: qz_json_esc_str(out_, v.text()); return true;
            case QZ_LIST: return list(v, depth);
            case QZ_DICT: return dict(v, depth);
            default: return fail("Only JSON-compatible values can be written");
        }
    }

private:
    // Whole numbers as everywhere else; any other number in the shortest form
    // that reads back as the same double, so that a round trip keeps it exact.
    void append_number(double n) {
        if (n == std::trunc(n) && std::fabs(n) < 1e15) return qz_append_number_str(out_, n);
        // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so
        // 32 bytes leave room to spare.
        char buf[32];
#if defined(__EMSCRIPTEN__)
        // The web build's C++ library has no floating-point to_chars: take the
        // fewest digits that read back as the same number.
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, n);
            if (std::strtod(buf, nullptr) == n) break;
        }
        out_.append(buf);
#else
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, n);
        // to_chars writes no terminating zero; r.ptr marks the end of the digits.
        out_.append(buf, r.ptr);
#endif
    }

    bool fail(const char* message) {
        qz_runtime_error(err_, message);
        return false;
    }

    // Compares identity, not content, and only against containers still open. A list that appears
    // twice side by side is therefore written twice, while one that contains itself is caught.
    bool in_progress(const qz_value& v) const {
        return std::find(stack_.begin(), stack_.end(), v.heap()) != stack_.end();
    }

    // Writes nothing in compact mode. With an indent of 2, depth 3 gives a line feed and six
    // spaces.
    void line_break(int depth) {
        if (indent_ <= 0) return;
        out_ += '\n';
        out_.append(static_cast<size_t>(depth) * static_cast<size_t>(indent_), ' ');
    }

    bool list(const qz_value& v, int depth) {
        // Tested before the depth limit, so that a cycle gets its own message instead of being
        // reported as too deep.
        if (in_progress(v)) return fail("Cannot serialize circular list to JSON");
        if (depth >= QZ_JSON_DEPTH_LIMIT) return fail("JSON nesting is too deep to write");
        std::span<const qz_value> items = qz_list_items(v);
        stack_.push_back(v.heap());
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ',';
            line_break(depth + 1);
            if (!value(items[i], depth + 1)) return false;
        }
        // An empty list stays "[]" even when indenting; otherwise the closing bracket goes on its
        // own line at the list's own level.
        if (!items.empty()) line_break(depth);
        out_ += ']';
        stack_.pop_back();
        return true;
    }

    bool dict(const qz_value& v, int depth) {
        if (in_progress(v)) return fail("Cannot serialize circular dictionary to JSON");
        std::span<const qz_dict_entry> entries = qz_dict_entries(v);
        // All keys are checked before the opening brace, so the loop below can call text() on each
        // of them without asking again.
        for (const qz_dict_entry& e : entries)
            if (!e.key.is_text()) return fail("JSON object keys must be text");
        if (depth >= QZ_JSON_DEPTH_LIMIT) return fail("JSON nesting is too deep to write");
        stack_.push_back(v.heap());
        out_ += '{';
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out_ += ',';
            line_break(depth + 1);
            qz_json_esc_str(out_, entries[i].key.text());
            out_ += indent_ > 0 ? ": " : ":";
            if (!value(entries[i].value, depth + 1)) return false;
        }
        if (!entries.empty()) line_break(depth);
        out_ += '}';
        stack_.pop_back();
        return true;
    }

    std::string& out_;
    int indent_;
    qz_error& err_;
    // Pushed before a container's elements are written and popped after its closing bracket, so
    // its size equals the current depth.
    std::vector<const qz_heap*> stack_;  // containers being written, outermost first
};

}  // namespace

bool qz_json_parse(std::string_view text, const std::string& name, qz_value* out, qz_error& err) {
    qz_error_ok(err);
    qz_value result;
    if (!json_reader(text, name, err).document(&result)) return false;
    // A null out only checks the text. On failure the caller's value is left untouched.
    if (out) *out = std::move(result);
    return true;
}

bool qz_json_stringify(const qz_value& v, int indent, std::string* out, qz_error& err) {
    qz_error_ok(err);
    // Written into a local string, so a failure halfway never leaves partial JSON in *out.
    std::string text;
    if (!json_writer(text, indent, err).value(v, 0)) return false;
    if (out) *out = std::move(text);
    return true;
}

void qz_json_esc_str(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters below; the cast prevents that.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}
