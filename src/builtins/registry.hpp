// Builtins and the global environment.
//
// Each builtin group (collections, maths, text, time, files, external, dialogs,
// gui, widgets) declares its builtins once, as qz_builtin_def rows of its table
// (interp/builtin.hpp). The registry binds them in the language's fixed global
// order; each name with underscores is bound a second time with blanks in their
// place. The registry's test proves every name is bound by exactly one row, and
// every row has a usage text.
#pragma once

#include <span>

#include "core/scope.hpp"
#include "interp/builtin.hpp"

// A fresh root scope with true, false, none, pi and every builtin in order.
qz_scope_ref qz_create_globals();

// Binds `def` under its name (and its blank-spelled twin) in `scope` itself.
void qz_reg_builtin(qz_scope* scope, const qz_builtin_def* def);

// Finds a registered definition by name (underscore spelling); null when unknown.
const qz_builtin_def* qz_find_builtin_def(const char* name);

// The names of the global environment, in binding order.
std::span<const char* const> qz_builtin_global_order();
// Every group's table.
std::span<const qz_builtin_def* const> qz_builtin_groups();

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
