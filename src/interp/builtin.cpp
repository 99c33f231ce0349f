/*
 * Gates a builtin call on its argument count, so the function runs only with a count its
 * definition accepts. The argument helpers test one value's kind and, on a mismatch, record the
 * error and return false with out untouched. They do not compare i with argc, so the caller must
 * know the argument is there.
 */
#include "interp/builtin.hpp"

qz_value qz_call_builtin(qz_interpreter* interp, const qz_builtin_def* def, const qz_value* args, size_t argc,
                         qz_error& err) {
    // Counts are compared as signed: with min 1 and max QZ_ANY_COUNT, 5 arguments pass and 0 fail.
    bool too_few = static_cast<long long>(argc) < def->min_args;
    bool too_many = def->max_args != QZ_ANY_COUNT && static_cast<long long>(argc) > def->max_args;
    if (too_few || too_many) return qz_builtin_fail(err, def->usage);
    return def->fn(interp, args, argc, err);
}

qz_value qz_builtin_fail(qz_error& err, const std::string& message) {
    qz_runtime_error(err, message);
    return qz_value();
}

bool qz_arg_number(const qz_value* args, size_t i, double* out, qz_error& err, const char* message) {
    if (!args[i].is_number()) {
        qz_runtime_error(err, message);
        return false;
    }
    if (out) *out = args[i].num();
    return true;
}

bool qz_arg_text(const qz_value* args, size_t i, const std::string** out, qz_error& err, const char* message) {
    if (!args[i].is_text()) {
        qz_runtime_error(err, message);
        return false;
    }
    // Points at the argument's own text, so the pointer must not outlive that value.
    if (out) *out = &args[i].text();
    return true;
}

bool qz_arg_list(const qz_value* args, size_t i, qz_error& err, const char* message) {
    return qz_arg_kind(args, i, QZ_LIST, err, message);
}

bool qz_arg_kind(const qz_value* args, size_t i, qz_kind kind, qz_error& err, const char* message) {
    if (args[i].kind() != kind) {
        qz_runtime_error(err, message);
        return false;
    }
    return true;
}
