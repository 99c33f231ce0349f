/*
 * Turns values into text, plain or with ANSI colours, through one recursive walk that appends to a
 * single output string. The public functions choose the palette and whether the value stands at
 * the top level, where a text goes without quotes. Each renderer keeps its own stack of open
 * containers, which ends the walk on cycles and deep nesting. Numbers have a separate formatter
 * that both the walk and direct callers use.
 */
#include "core/render.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/scope.hpp"

// ---- numbers ------------------------------------------------------------------

void qz_append_number_str(std::string& out, double n) {
    // Ample for either branch below: the longest general form, such as -1.23456789012345e-308,
    // takes 22 characters.
    char buf[64];
    if (std::isnan(n)) {
        out += "nan";  // one spelling whatever the sign bit or the C library
        return;
    }
    std::to_chars_result r;
    if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) {
        // The same digits as "%.0f", without the formatter.
        if (n == 0.0 && std::signbit(n)) {
            // The integer cast below would drop the sign of a negative zero.
            out += "-0";
            return;
        }
        // Whole numbers under 1e15 fit a long long exactly and print all their digits. From 1e15
        // on the general form takes over and gives "1e+15".
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n));
    } else {
#if defined(__EMSCRIPTEN__)
        // The web build's C++ library has no floating-point to_chars.
        r.ptr = buf + std::snprintf(buf, sizeof buf, "%.15g", n);
#else
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
        // Infinities also come this way, as "inf" and "-inf".
        r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 15);  // "%.15g"
#endif
    }
    out.append(buf, r.ptr);
}

std::string qz_number_str(double n) {
    std::string out;
    qz_append_number_str(out, n);
    return out;
}

// ---- rendering -----------------------------------------------------------------

namespace {

// Containers whose rendering is in progress, innermost last. A container that is
// already on it (a cycle), or one nested too deeply, is shown by its marker.
class render_stack {
public:
    // On false nothing was pushed, so the caller writes its marker and must not call leave(). The
    // stack holds only open containers, so a list that appears twice side by side is written in
    // full both times.
    bool enter(const void* rec) {
        if (recs_.size() >= static_cast<size_t>(QZ_RENDER_DEPTH_LIMIT)) return false;
        if (std::find(recs_.begin(), recs_.end(), rec) != recs_.end()) return false;
        recs_.push_back(rec);
        return true;
    }
    void leave() { recs_.pop_back(); }

private:
    std::vector<const void*> recs_;
};

// A missing blueprint name reads as an empty text, so both cases fall back to "object". The
// reference stays valid because interned names and the static are not freed during the run.
const std::string& object_name(const qz_object_rec* o) {
    static const std::string fallback = "object";
    const std::string& name = qz_name_text(o->blueprint_name);
    return name.empty() ? fallback : name;
}

bool hidden_field(qz_name name) {
    const std::string& text = qz_name_text(name);
    return text == "self" || text == "this";
}

// Appends in place, where qz_underscored would build a temporary string for every field.
void append_underscored(std::string& out, const std::string& name) {
    for (char c : name) out += c == ' ' ? '_' : c;
}

// The escape codes one rendering wraps around each piece; the plain rendering
// is the palette whose codes are all empty.
struct palette {
    // With empty codes the appends add nothing, so the same walk serves both renderings without
    // testing for colour at each piece.
    std::string_view none, number, true_value, false_value;
    std::string_view text;                             // a text at the top level
    std::string_view quoted;                           // a text inside a container, with its quotes
    std::string_view bracket, marker;                  // brackets of lists and dictionaries; the cycle markers
    std::string_view key, true_key, false_key, colon;  // dictionary keys and the ": " after them
    std::string_view callable;                         // functions, builtins, blueprints
    std::string_view handle;                           // files, GUI handles
    std::string_view reset;
    bool coloured = false;  // a coloured rendering shows objects in the plain form
};

constexpr palette PLAIN{};

constexpr palette COLOURED{
    .none = "\033[90m",
    .number = "\033[93m",
    .true_value = "\033[1m\033[92m",
    .false_value = "\033[1m\033[91m",
    .text = "\033[92m",
    .quoted = "\033[32m",
    .bracket = "\033[96m",
    .marker = "\033[36m",
    .key = "\033[96m",
    .true_key = "\033[92m",
    .false_key = "\033[91m",
    .colon = "\033[90m",
    .callable = "\033[95m",
    .handle = "\033[36m",
    .reset = "\033[0m",
    .coloured = true,
};

class renderer {
public:
    renderer(std::string& out, const palette& colours) : out_(out), p_(colours) {}

    // `top` matters only for texts: the list, dictionary and object walks pass false, so nested
    // texts get quotes.
    void value(const qz_value& v, bool top) {
        switch (v.kind()) {
            case QZ_NONE: paint(p_.none, "None"); break;
            case QZ_NUMBER: number(v.num()); break;
            case QZ_BOOL: paint(v.flag() ? p_.true_value : p_.false_value, v.flag() ? "true" : "false"); break;
            case QZ_TEXT:
                if (top) {
                    paint(p_.text, v.text());
                } else {
                    out_ += p_.quoted;
                    out_ += '"';
                    out_ += v.text();
                    out_ += '"';
                    out_ += p_.reset;
                }
                break;
            case QZ_LIST: list(v); break;
            case QZ_DICT: dict(v); break;
            case QZ_FUNCTION:
            case QZ_SHARED_METHOD: wrap(p_.callable, "<function ", qz_name_text(v.function()->name()), ">"); break;
            case QZ_BUILTIN: wrap(p_.callable, "<builtin ", v.builtin()->name, ">"); break;
            case QZ_BLUEPRINT: wrap(p_.callable, "<blueprint ", qz_name_text(v.function()->name()), ">"); break;
            case QZ_FILE: file(v.file()); break;
            case QZ_GUI: wrap(p_.handle, "<", v.gui()->name.empty() ? "gui" : v.gui()->name, ">"); break;
            case QZ_OBJECT:
                // The plain walk starts with an empty stack and does not know which containers are
                // open here. For a list holding a Box whose field `items` is that list, it writes
                // <Box items=[<Box ...>]>, stopping at its own repeat, whereas an all-plain
                // rendering of the list gives [<Box items=[...]>].
                if (p_.coloured)
                    out_ += qz_value_display(v);  // a walk of its own, uncoloured
                else
                    object(v.object());
                break;
            default: out_ += "<value>"; break;
        }
    }

private:
    void paint(std::string_view code, std::string_view text) {
        out_ += code;
        out_ += text;
        out_ += p_.reset;
    }

    void wrap(std::string_view code, const char* before, const std::string& name, const char* after) {
        out_ += code;
        out_ += before;
        out_ += name;
        out_ += after;
        out_ += p_.reset;
    }

    void number(double n) {
        out_ += p_.number;
        qz_append_number_str(out_, n);
        out_ += p_.reset;
    }

    void list(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            paint(p_.marker, "[...]");
            return;
        }
        // The bracket is painted and reset by itself, because the first item's reset code would
        // end a colour meant to span the whole list.
        paint(p_.bracket, "[");
        std::span<const qz_value> items = qz_list_items(v);
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ", ";
            value(items[i], false);
        }
        paint(p_.bracket, "]");
        stack_.leave();
    }

    // Text keys take single quotes and text values double ones, as in {'a': 1, true: "x"}.
    // Booleans have key colours of their own.
    void key(const qz_value& k) {
        if (k.is_text()) {
            out_ += p_.key;
            out_ += '\'';
            out_ += k.text();
            out_ += '\'';
            out_ += p_.reset;
        } else if (k.is_bool()) {
            paint(k.flag() ? p_.true_key : p_.false_key, k.flag() ? "true" : "false");
        } else {
            // Other kinds look the same as they do as values, number colour included.
            value(k, false);
        }
    }

    void dict(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            paint(p_.marker, "{...}");
            return;
        }
        paint(p_.bracket, "{");
        std::span<const qz_dict_entry> entries = qz_dict_entries(v);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out_ += ", ";
            key(entries[i].key);
            paint(p_.colon, ": ");
            value(entries[i].value, false);
        }
        paint(p_.bracket, "}");
        stack_.leave();
    }

    void file(const qz_file_rec* f) {
        out_ += p_.handle;
        out_ += "File(\"";
        out_ += f->path;
        out_ += "\", mode=\"";
        // An empty mode is shown as "r".
        out_ += f->mode.empty() ? "r" : f->mode;
        out_ += "\", ";
        out_ += f->closed ? "closed" : "open";
        out_ += ')';
        out_ += p_.reset;
    }

    // Writes the name and then the fields, as in <Point x=1, my_name="a">; without a scope or
    // visible fields that shrinks to <Point>. No palette codes are added here, since only the
    // plain rendering reaches this method.
    void object(const qz_object_rec* o) {
        const std::string& name = object_name(o);
        if (!stack_.enter(o)) {
            out_ += '<';
            out_ += name;
            out_ += " ...>";
            return;
        }
        out_ += '<';
        out_ += name;
        bool first = true;
        if (o->scope) {
            o->scope->for_each_entry([&](qz_name field, const qz_scope_entry& e) {
                if (hidden_field(field)) return;
                // A flag instead of a position, because a skipped `self` at the front must not
                // leave a comma before the first visible field.
                if (!first) out_ += ',';
                first = false;
                out_ += ' ';
                append_underscored(out_, qz_name_text(field));
                out_ += '=';
                value(e.value, false);
            });
        }
        out_ += '>';
        stack_.leave();
    }

    std::string& out_;
    const palette& p_;
    // Shared by the whole recursion, so a cycle is found even when it runs through containers of
    // different kinds.
    render_stack stack_;
};

}  // namespace

std::string qz_value_display(const qz_value& v) {
    // The walk would give the same characters for a top-level text; this only spares it.
    if (v.is_text()) return v.text();
    std::string out;
    renderer(out, PLAIN).value(v, true);
    return out;
}

// Appends what qz_value_display would return. Texts and numbers skip the renderer, and no
// intermediate string is built.
void qz_append_display(std::string& out, const qz_value& v) {
    if (v.is_text())
        out += v.text();
    else if (v.is_number())
        qz_append_number_str(out, v.num());
    else
        renderer(out, PLAIN).value(v, true);
}

// Not being at the top level is what puts quotes around a text here: hi becomes "hi". Other kinds
// come out as in qz_value_display.
std::string qz_value_repr(const qz_value& v) {
    std::string out;
    renderer(out, PLAIN).value(v, false);
    return out;
}

std::string qz_highlight_colored(const qz_value& v, bool top_level) {
    std::string out;
    renderer(out, COLOURED).value(v, top_level);
    return out;
}
