// The error and control-signal record.
//
// Nothing in the runtime throws. Every step that can fail, and every statement
// that leaves its block early, fills a qz_error: success, a lexical, syntax or
// runtime error, or a signal (throw, return, break, continue) that travels
// outward until a construct consumes it. Records are moved upward; the receiver
// owns what they hold.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>

#include "core/pos.hpp"
#include "core/value.hpp"

// Messages are cut to fit a buffer of this many bytes, the terminator included:
// runtime error messages in general, and the long form for texts that quote a
// path (run, import, files, projects, outside programs), notes and suggestions
// shown beside the program's output, and the scope inspector's lines.
constexpr size_t QZ_MESSAGE_SIZE = 256;
constexpr size_t QZ_LONG_MESSAGE_SIZE = 512;

enum qz_error_kind : int {
    QZ_OK = 0,
    QZ_ERR_LEXICAL = 1,
    QZ_ERR_SYNTAX = 2,
    QZ_ERR_RUNTIME = 3,
    QZ_SIG_THROW = 4,
    QZ_SIG_RETURN = 5,
    QZ_SIG_BREAK = 6,
    QZ_SIG_CONTINUE = 7,
    // Ctrl-C: travels to the top past every loop and `try`, like nothing else can.
    QZ_SIG_INTERRUPT = 8,
};

// A record of kind QZ_OK holds nothing else: the functions below fill the
// other fields only together with a failing kind, and clear them all as the
// record becomes QZ_OK again.
struct qz_error {
    int kind = QZ_OK;
    qz_pos pos;         // absent unless the error arose at a known place
    std::string title;  // "Runtime Error", "Invalid Syntax", ...; empty for QZ_OK
    std::string message;
    qz_value value;                 // the thrown value of a QZ_SIG_THROW (none when absent)
    qz_value return_value;          // the returned value of a QZ_SIG_RETURN
    bool has_value = false;         // value was given (a throw always carries one)
    bool has_return_value = false;  // return_value was given

    bool ok() const { return kind == QZ_OK; }
    bool failed() const { return kind != QZ_OK; }
    // Holds nothing but its kind and a returned value.
    bool nothing_but_return() const {
        return !pos.src && title.empty() && message.empty() && !has_value && !value.is_heap();
    }
    // Holds nothing but its kind: what a statement finds when it starts.
    bool bare() const { return nothing_but_return() && !has_return_value && !return_value.is_heap(); }
};

// err becomes QZ_OK with every field cleared. Returns err.
qz_error& qz_error_ok(qz_error& err);

// err becomes an error of `kind` with a copy of `pos` (null: none), the title
// ("Runtime Error" when null) and the message ("" when null). Returns err.
qz_error& qz_error_make(qz_error& err, int kind, const qz_pos* pos, const char* title, const std::string& message);

// The common case: a runtime error without a position.
qz_error& qz_runtime_error(qz_error& err, const std::string& message);
// A runtime error at `pos`.
qz_error& qz_runtime_error_at(qz_error& err, const qz_pos& pos, const std::string& message);

// Gives err the position `pos` when it has none yet.
void qz_error_set_pos_if_absent(qz_error& err, const qz_pos& pos);

qz_error& qz_throw_signal(qz_error& err, const qz_value& value, const qz_pos* pos);
qz_error& qz_return_signal_rest(qz_error& err, qz_value value);
// Every call that returns passes here, mostly with a record that holds
// nothing yet. The signal gets no title of its own (qz_error_as_string names
// it when it is ever shown).
inline qz_error& qz_return_signal(qz_error& err, qz_value value) {
    if (err.failed()) return qz_return_signal_rest(err, std::move(value));
    assert(err.bare());
    err.kind = QZ_SIG_RETURN;
    err.return_value = std::move(value);
    err.has_return_value = true;
    return err;
}
qz_error& qz_break_signal(qz_error& err);
qz_error& qz_continue_signal(qz_error& err);

// When Ctrl-C is pending: takes it, makes err the interrupt signal and returns true.
bool qz_take_interrupt(qz_error& err);

// Ends a return signal: err becomes QZ_OK as qz_error_ok makes it, and the
// returned value comes back (the number 0 when `return` gave none).
qz_value qz_error_take_return_rest(qz_error& err);
inline qz_value qz_error_take_return(qz_error& err) {
    // A return signal starts from a record that holds nothing else, and can
    // only have been given a position on its way out.
    if (!err.has_return_value || err.pos.src) return qz_error_take_return_rest(err);
    assert(err.nothing_but_return());
    err.kind = QZ_OK;
    err.has_return_value = false;
    return std::move(err.return_value);
}

// Releases everything the record holds; the kind stays as it was.
void qz_error_free(qz_error& err);

// The plain report: "Title: message", the "File %s, line %d" line, the source
// excerpt and the marker; just "Interrupted" for the interrupt signal.
std::string qz_error_as_string(const qz_error& err);

// The same report coloured with ANSI escapes (always, whatever the terminal).
std::string qz_error_as_colored_string(const qz_error& err);

// The message of the runtime error that running out of memory becomes; short
// enough to be stored without allocating.
inline constexpr const char* QZ_OUT_OF_MEMORY = "Out of memory";
