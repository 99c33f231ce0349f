// Compiling and executing source text and script files; the runner's shared
// interpreter; printing errors that reach the top.
#pragma once

#include <string>

#include "core/error.hpp"
#include "core/scope.hpp"
#include "front/ast.hpp"
#include "interp/interpreter.hpp"

// The runner's shared interpreter, created on first need.
qz_interpreter* qz_runner_get_interpreter();
// Frees the runner interpreter (closing its files); the next use builds a fresh one.
void qz_runner_reset_interpreter();
// Whether the runner interpreter exists now.
bool qz_runner_has_interpreter();

// Lexes and parses; false with err filled on failure.
bool qz_compile_ast(const std::string& file, const std::string& source, qz_node_list* out, qz_error& err);

// Executes statements in `scope` (null: a new child of the global scope) and
// normalises the outcome (stray break/continue, uncaught throw). Prints the
// outcome when it is an error, `quiet` is false and `print` is true.
void qz_execute_ast(qz_error& err, qz_interpreter* interp, const qz_node_list& nodes, qz_scope* scope, bool quiet,
                    bool print);

void qz_run_source_with(qz_error& err, qz_interpreter* interp, const std::string& file, const std::string& source,
                        qz_scope* scope, bool quiet, bool print);

// Runs a file by its extension: outside runners for .cs/.cpp/.cc/.cxx/.py/.pyw,
// the associated program for .json/.html/.htm/.css, a script otherwise.
void qz_run_file_with(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet);

// Prints an error record to standard error, coloured when stderr takes colour.
void qz_print_error(const qz_error& err);

// Status 0 (ok or a top-level return), 130 (Ctrl-C) or 1. Without source text
// the file at `path` is run.
int quaze_run(const std::string& path, const std::string* source, qz_scope* scope, bool quiet);

// The process status for an outcome that reached the top: 0, 130 or 1.
int qz_exit_status(const qz_error& err);

// Whether a compile message means the input stopped before a construct closed.
bool qz_is_incomplete_syntax_msg(const std::string& message);

// Whether compiling `source` failed only because it stopped too early: the
// message means incomplete input and the error stands at the end of the text
// (an unclosed string or comment always runs there). A mistake earlier in the
// text is a real syntax error, however its message reads.
bool qz_is_incomplete_input(const qz_error& err, const std::string& source);

// Installs the running entries of the interpreter's host (interp/host.hpp):
// files, projects, Python and documents. Called once at start-up.
void qz_runner_install_host();
