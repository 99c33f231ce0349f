/*
 * Fills and empties the record that carries a failure or a control signal (throw, return, break,
 * continue, interrupt) out of running code, and turns it into text. Every builder first empties
 * the caller's record, then sets the kind and the fields that kind needs; those returning a
 * reference hand back that same record. The thrown value and the return value each have a flag,
 * and readers must go by the flag. The coloured text is made by splitting the plain text into
 * lines again, so a change to the plain layout affects both.
 */
#include "core/error.hpp"

#include "core/render.hpp"
#include "core/text.hpp"
#include "platform/os.hpp"

namespace {

// Empties every field in place; cheaper than assigning a fresh record, which
// matters because every `return` and every caught signal passes through here.
void clear_fields(qz_error& err) {
    if (err.pos.src) err.pos = qz_pos();
    err.title.clear();
    err.message.clear();
    // The field is tested besides its flag, so a heap reference left there is dropped even with
    // the flag off.
    if (err.has_value || err.value.is_heap()) err.value = qz_value();
    if (err.has_return_value || err.return_value.is_heap()) err.return_value = qz_value();
    err.has_value = false;
    err.has_return_value = false;
}

}  // namespace

qz_error& qz_error_ok(qz_error& err) {
    err.kind = QZ_OK;
    clear_fields(err);
    return err;
}

// Consumes a return signal: the value is moved out before the fields are cleared, and a record
// without one yields the number 0.
qz_value qz_error_take_return_rest(qz_error& err) {
    qz_value value = err.has_return_value ? std::move(err.return_value) : qz_make_number(0);
    err.kind = QZ_OK;
    clear_fields(err);
    return value;
}

qz_error& qz_error_make(qz_error& err, int kind, const qz_pos* pos, const char* title, const std::string& message) {
    // The record is emptied before the arguments are read, so pos, title and message must not
    // point into err itself.
    clear_fields(err);
    err.kind = kind;
    if (pos) err.pos = *pos;
    if (kind != QZ_OK) {
        err.title = title ? title : "Runtime Error";
        err.message = message;
    }
    return err;
}

qz_error& qz_runtime_error(qz_error& err, const std::string& message) {
    return qz_error_make(err, QZ_ERR_RUNTIME, nullptr, "Runtime Error", message);
}

qz_error& qz_runtime_error_at(qz_error& err, const qz_pos& pos, const std::string& message) {
    return qz_error_make(err, QZ_ERR_RUNTIME, &pos, "Runtime Error", message);
}

// The first position set wins, so outer callers can offer theirs without hiding a more exact one.
void qz_error_set_pos_if_absent(qz_error& err, const qz_pos& pos) {
    if (!err.pos.present()) err.pos = pos;
}

qz_error& qz_throw_signal(qz_error& err, const qz_value& value, const qz_pos* pos) {
    qz_error_make(err, QZ_SIG_THROW, pos, "Uncaught Error", qz_value_display(value));
    // Read after the record was emptied, so value must not refer to err.value.
    err.value = value;
    err.has_value = true;
    return err;
}

namespace {

// Break and continue carry no position and an empty message; they pass
// through every loop, so they skip the general constructor's work.
qz_error& make_signal(qz_error& err, int kind, const std::string& title) {
    clear_fields(err);
    err.kind = kind;
    err.title = title;  // copying a short string is cheaper than assigning a literal
    return err;
}

}  // namespace

qz_error& qz_return_signal_rest(qz_error& err, qz_value value) {
    clear_fields(err);
    err.kind = QZ_SIG_RETURN;
    err.return_value = std::move(value);
    err.has_return_value = true;
    return err;
}

qz_error& qz_break_signal(qz_error& err) {
    static const std::string title = "Break";
    return make_signal(err, QZ_SIG_BREAK, title);
}

qz_error& qz_continue_signal(qz_error& err) {
    static const std::string title = "Continue";
    return make_signal(err, QZ_SIG_CONTINUE, title);
}

// Leaves err untouched when no interrupt is pending.
bool qz_take_interrupt(qz_error& err) {
    if (!qz_os_take_interrupt()) return false;
    make_signal(err, QZ_SIG_INTERRUPT, std::string("Interrupted"));
    return true;
}

// Drops what the record holds but leaves its kind as it was.
void qz_error_free(qz_error& err) { clear_fields(err); }

namespace {

// The excerpt line `line` of the source (up to a carriage return, a line feed or
// the end), or false when the source has fewer lines or the line is empty.
bool source_line(const std::string& source, int line, std::string_view* out) {
    size_t start = 0;
    for (int passed = 0; passed < line; ++passed) {
        size_t nl = source.find('\n', start);
        if (nl == std::string::npos) return false;
        start = nl + 1;
    }
    size_t end = source.find_first_of("\r\n", start);
    if (end == std::string::npos) end = source.size();
    if (end == start) return false;
    *out = std::string_view(source).substr(start, end - start);
    return true;
}

}  // namespace

std::string qz_error_as_string(const qz_error& err) {
    if (err.kind == QZ_SIG_INTERRUPT) return err.title;
    std::string out = !err.title.empty() ? err.title : err.kind == QZ_SIG_RETURN ? "Return" : "Error";
    out += ": ";
    out += err.message;
    out += '\n';
    if (!err.pos.present()) return out;
    const std::string& file = err.pos.file();
    out += qz_format("File %s, line %d\n", file.empty() ? "<unknown>" : file.c_str(), err.pos.line + 1);
    std::string_view excerpt;
    // A negative line must be refused here, since source_line would skip no line feeds and return
    // the first line.
    if (err.pos.line < 0 || !source_line(err.pos.src->text, err.pos.line, &excerpt)) return out;
    out += "\n    ";
    out += excerpt;
    out += "\n    ";
    // The padding stops at the end of the excerpt: with column 9 and the excerpt "abc", the caret
    // lands just after the "c".
    for (int i = 0; i < err.pos.column && static_cast<size_t>(i) < excerpt.size(); ++i)
        out += excerpt[i] == '\t' ? "    " : " ";
    out += '^';
    return out;
}

std::string qz_error_as_colored_string(const qz_error& err) {
    std::string plain = qz_error_as_string(err);
    if (plain.empty()) return plain;
    size_t first_end = plain.find('\n');
    std::string out = "\033[91m\033[1m";
    out.append(plain, 0, first_end == std::string::npos ? plain.size() : first_end);
    out += "\033[0m";
    size_t at = first_end;
    // Here at is the line feed before the next line. For "Error: x\n" it is 8: the feed is copied,
    // start 9 equals the size, and the loop ends without colouring an empty line.
    while (at != std::string::npos) {
        out += '\n';
        size_t start = at + 1;
        if (start >= plain.size()) break;
        size_t end = plain.find('\n', start);
        std::string_view line =
            std::string_view(plain).substr(start, (end == std::string::npos ? plain.size() : end) - start);
        if (line.size() >= 5 && qz_starts_with(line, "File ")) {
            out += "\033[96m";
            out += line;
            out += "\033[0m";
        } else if (line.size() >= 4 && qz_starts_with(line, "    ")) {
            out += line.find('^') != std::string_view::npos ? "\033[91m" : "\033[93m";
            out += line;
            out += "\033[0m";
        } else {
            out += line;
        }
        at = end;
    }
    return out;
}
