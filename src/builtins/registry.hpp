// Builtins and the global environment.
//
// Each builtin group (collections, maths, text, time, files, external) keeps a
// table of qz_builtin_def rows. The registry binds them in the language's fixed
// order; each name with underscores is bound a second time with blanks in their
// place. A call first checks the argument count against the row, reporting its
// usage message, then runs the function, which checks kinds left to right.
#pragma once

#include <cstddef>
#include <string>

#include "core/error.hpp"
#include "core/scope.hpp"
#include "core/value.hpp"

struct qz_interpreter;

constexpr int QZ_ANY_COUNT = -1;

struct qz_builtin_def {
    const char* name;   // registered name, underscores as written
    qz_builtin_fn fn;
    int min_args;       // accepted argument counts; QZ_ANY_COUNT for max: no upper limit
    int max_args;
    const char* usage;  // message for a count outside [min_args, max_args]
};

// A fresh root scope with true, false, none, pi and every builtin in order.
qz_scope_ref qz_create_globals();

// Binds `def` under its name (and its blank-spelled twin) in `scope` itself.
void qz_reg_builtin(qz_scope* scope, const qz_builtin_def* def);

// Finds a registered definition by name (underscore spelling); null when unknown.
const qz_builtin_def* qz_find_builtin_def(const char* name);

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

// Each group's table, terminated by a row whose name is null.
extern const qz_builtin_def QZ_COLLECTION_BUILTINS[];
extern const qz_builtin_def QZ_MATH_BUILTINS[];
extern const qz_builtin_def QZ_TEXT_BUILTINS[];
extern const qz_builtin_def QZ_TIME_BUILTINS[];
extern const qz_builtin_def QZ_FILE_BUILTINS[];
extern const qz_builtin_def QZ_EXTERNAL_BUILTINS[];
extern const qz_builtin_def QZ_DIALOG_BUILTINS[];
extern const qz_builtin_def QZ_GUI_BUILTINS[];
extern const qz_builtin_def QZ_WIDGET_BUILTINS[];
