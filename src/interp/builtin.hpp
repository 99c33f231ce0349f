// Calling a builtin, and the argument checks every builtin group shares.
//
// A builtin is one qz_builtin_def row in its group's table (see
// builtins/registry.hpp). A call first checks the argument count against the
// row, reporting its usage message, then runs the function, which checks kinds
// left to right with the qz_arg_* helpers.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.hpp"
#include "core/value.hpp"

struct qz_interpreter;

constexpr int QZ_ANY_COUNT = -1;

struct qz_builtin_def {
    const char* name;  // registered name, underscores as written
    qz_builtin_fn fn;
    int min_args;  // accepted argument counts; QZ_ANY_COUNT for max: no upper limit
    int max_args;
    const char* usage;  // message for a count outside [min_args, max_args]; every row has one
};

// Calls a builtin value's definition: count check, then the function.
qz_value qz_call_builtin(qz_interpreter* interp, const qz_builtin_def* def, const qz_value* args, size_t argc,
                         qz_error& err);

// ---- shared argument checks ------------------------------------------------------
// Each fills err with the runtime error `message` and returns false when the check fails.

// Records a runtime error and returns the none value a failed builtin gives back.
qz_value qz_builtin_fail(qz_error& err, const std::string& message);

bool qz_arg_number(const qz_value* args, size_t i, double* out, qz_error& err, const char* message);
bool qz_arg_text(const qz_value* args, size_t i, const std::string** out, qz_error& err, const char* message);
bool qz_arg_list(const qz_value* args, size_t i, qz_error& err, const char* message);
bool qz_arg_kind(const qz_value* args, size_t i, qz_kind kind, qz_error& err, const char* message);
