/*
 * Checks the arguments of builtins and brackets their in-place changes. The numeric checks first
 * demand a number and then convert it, filling err at the step that fails, so a caller can return
 * as soon as it sees false. A change opened by qz_begin_change is closed by passing the same
 * object to qz_finish_change once the container has been altered.
 */
#include "builtins/args.hpp"

#include "interp/interpreter.hpp"

std::string qz_dup_case(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool qz_arg_int32(const qz_value* args, size_t i, int32_t* out, qz_error& err, const char* message, const char* what) {
    double n = 0;
    if (!qz_arg_number(args, i, &n, err, message)) return false;
    if (qz_to_int32(n, out)) return true;
    qz_builtin_fail(err, qz_int32_limit_message(what));
    return false;
}

bool qz_arg_position(const qz_value* args, size_t i, long long* out, qz_error& err, const char* message) {
    double n = 0;
    if (!qz_arg_number(args, i, &n, err, message)) return false;
    if (qz_to_position(n, out)) return true;
    qz_builtin_fail(err, "List index out of range");
    return false;
}

// Passes no place for the result, since only the check matters. An empty range of arguments
// passes.
bool qz_args_all_numbers(const qz_value* args, size_t first, size_t argc, qz_error& err, const char* message) {
    for (size_t i = first; i < argc; ++i)
        if (!qz_arg_number(args, i, nullptr, err, message)) return false;
    return true;
}

qz_pending_change qz_begin_change(qz_interpreter* interp, const qz_value& container) {
    return {interp, qz_interpreter_begin_mutation(interp, container)};
}

void qz_finish_change(qz_pending_change& change, const qz_value* appended) {
    // Without an interpreter or any recorded site there is nothing to report.
    if (!change.interp || change.mutation.sites.empty()) return;
    if (appended)
        qz_interpreter_finish_mutation(change.interp, change.mutation, qz_value(), *appended);
    else
        qz_interpreter_finish_mutation(change.interp, change.mutation);
}
