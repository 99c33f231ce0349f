#include "core/render.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <vector>

#include "core/scope.hpp"

// ---- numbers ------------------------------------------------------------------

void qz_append_number_str(std::string& out, double n) {
    char buf[64];
    if (std::isnan(n)) {
        out += "nan";  // one spelling whatever the sign bit or the C library
        return;
    }
    std::to_chars_result r;
    if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 1e15) {
        // The same digits as "%.0f", without the formatter.
        if (n == 0.0 && std::signbit(n)) {
            out += "-0";
            return;
        }
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(n));
    } else {
#if defined(__EMSCRIPTEN__)
        // The web build's C++ library has no floating-point to_chars.
        r.ptr = buf + std::snprintf(buf, sizeof buf, "%.15g", n);
#else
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

// ---- plain rendering -------------------------------------------------------------

namespace {

// Containers whose rendering is in progress, innermost last. A container that is
// already on it (a cycle), or one nested too deeply, is shown by its marker.
class render_stack {
public:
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

const std::string& object_name(const qz_object_rec* o) {
    static const std::string fallback = "object";
    return o->blueprint_name.empty() ? fallback : o->blueprint_name;
}

bool hidden_field(qz_name name) {
    const std::string& text = qz_name_text(name);
    return text == "self" || text == "this";
}

void append_underscored(std::string& out, const std::string& name) {
    for (char c : name) out += c == ' ' ? '_' : c;
}

class plain_renderer {
public:
    explicit plain_renderer(std::string& out) : out_(out) {}

    void value(const qz_value& v, bool top) {
        switch (v.kind()) {
        case QZ_NONE: out_ += "None"; break;
        case QZ_NUMBER: qz_append_number_str(out_, v.num()); break;
        case QZ_BOOL: out_ += v.flag() ? "true" : "false"; break;
        case QZ_TEXT:
            if (top) {
                out_ += v.text();
            } else {
                out_ += '"';
                out_ += v.text();
                out_ += '"';
            }
            break;
        case QZ_LIST: list(v); break;
        case QZ_DICT: dict(v); break;
        case QZ_FUNCTION: wrap("<function ", v.function()->name.empty() ? "<lambda>" : v.function()->name, ">"); break;
        case QZ_BUILTIN: wrap("<builtin ", v.builtin()->name, ">"); break;
        case QZ_FILE: file(v.file()); break;
        case QZ_BLUEPRINT: wrap("<blueprint ", v.function()->name, ">"); break;
        case QZ_OBJECT: object(v.object()); break;
        case QZ_GUI: wrap("<", v.gui()->name.empty() ? "gui" : v.gui()->name, ">"); break;
        default: out_ += "<value>"; break;
        }
    }

private:
    void wrap(const char* before, const std::string& name, const char* after) {
        out_ += before;
        out_ += name;
        out_ += after;
    }

    void list(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            out_ += "[...]";
            return;
        }
        out_ += '[';
        const auto& items = v.list()->items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ", ";
            value(items[i], false);
        }
        out_ += ']';
        stack_.leave();
    }

    void key(const qz_value& k) {
        if (k.is_text()) {
            out_ += '\'';
            out_ += k.text();
            out_ += '\'';
        } else {
            value(k, false);
        }
    }

    void dict(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            out_ += "{...}";
            return;
        }
        out_ += '{';
        const auto& entries = v.dict()->entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out_ += ", ";
            key(entries[i].key);
            out_ += ": ";
            value(entries[i].value, false);
        }
        out_ += '}';
        stack_.leave();
    }

    void file(const qz_file_rec* f) {
        out_ += "File(\"";
        out_ += f->path;
        out_ += "\", mode=\"";
        out_ += f->mode.empty() ? "r" : f->mode;
        out_ += "\", ";
        out_ += f->closed ? "closed" : "open";
        out_ += ')';
    }

    void object(const qz_object_rec* o) {
        const std::string& name = object_name(o);
        if (!stack_.enter(o)) {
            wrap("<", name, " ...>");
            return;
        }
        out_ += '<';
        out_ += name;
        bool first = true;
        if (o->scope) {
            for (const qz_scope_entry& e : o->scope->entries) {
                if (hidden_field(e.name)) continue;
                if (!first) out_ += ',';
                first = false;
                out_ += ' ';
                append_underscored(out_, qz_name_text(e.name));
                out_ += '=';
                value(e.value, false);
            }
        }
        out_ += '>';
        stack_.leave();
    }

    std::string& out_;
    render_stack stack_;
};

// ---- coloured rendering ---------------------------------------------------------

constexpr const char* RESET = "\033[0m";

class colour_renderer {
public:
    explicit colour_renderer(std::string& out) : out_(out) {}

    void value(const qz_value& v, bool top) {
        switch (v.kind()) {
        case QZ_NONE: out_ += "\033[90mNone\033[0m"; break;
        case QZ_NUMBER: number("\033[93m", v.num()); break;
        case QZ_BOOL: out_ += v.flag() ? "\033[1m\033[92mtrue\033[0m" : "\033[1m\033[91mfalse\033[0m"; break;
        case QZ_TEXT:
            if (top) {
                paint("\033[92m", v.text());
            } else {
                out_ += "\033[32m\"";
                out_ += v.text();
                out_ += '"';
                out_ += RESET;
            }
            break;
        case QZ_LIST: list(v); break;
        case QZ_DICT: dict(v); break;
        case QZ_FUNCTION:
        case QZ_BUILTIN:
        case QZ_BLUEPRINT: paint("\033[95m", qz_value_repr(v)); break;
        case QZ_FILE:
        case QZ_GUI: paint("\033[36m", qz_value_repr(v)); break;
        default: out_ += qz_value_display(v); break;  // objects: uncoloured
        }
    }

private:
    void paint(const char* code, const std::string& text) {
        out_ += code;
        out_ += text;
        out_ += RESET;
    }

    void number(const char* code, double n) {
        out_ += code;
        qz_append_number_str(out_, n);
        out_ += RESET;
    }

    void list(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            out_ += "\033[36m[...]\033[0m";
            return;
        }
        out_ += "\033[96m[\033[0m";
        const auto& items = v.list()->items;
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ", ";
            value(items[i], false);
        }
        out_ += "\033[96m]\033[0m";
        stack_.leave();
    }

    void key(const qz_value& k) {
        if (k.is_text()) {
            out_ += "\033[96m'";
            out_ += k.text();
            out_ += '\'';
            out_ += RESET;
        } else if (k.is_number()) {
            number("\033[93m", k.num());
        } else {
            out_ += k.flag() ? "\033[92mtrue\033[0m" : "\033[91mfalse\033[0m";
        }
    }

    void dict(const qz_value& v) {
        if (!stack_.enter(v.heap())) {
            out_ += "\033[36m{...}\033[0m";
            return;
        }
        out_ += "\033[96m{\033[0m";
        const auto& entries = v.dict()->entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) out_ += ", ";
            key(entries[i].key);
            out_ += "\033[90m: \033[0m";
            value(entries[i].value, false);
        }
        out_ += "\033[96m}\033[0m";
        stack_.leave();
    }

    std::string& out_;
    render_stack stack_;
};

}  // namespace

std::string qz_value_display(const qz_value& v) {
    if (v.is_text()) return v.text();
    std::string out;
    plain_renderer(out).value(v, true);
    return out;
}

std::string qz_value_repr(const qz_value& v) {
    std::string out;
    plain_renderer(out).value(v, false);
    return out;
}

std::string qz_highlight_colored(const qz_value& v, bool top_level) {
    std::string out;
    colour_renderer(out).value(v, top_level);
    return out;
}
