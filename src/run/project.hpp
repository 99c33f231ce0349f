// Running multi-file projects.
#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/scope.hpp"
#include "interp/interpreter.hpp"

// Gathers the files named by paths, folders and manifests and runs them in one
// shared scope (null: a new child of the global scope). Quiet: errors are returned.
void qz_run_project_with(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& paths, qz_scope* scope);

// Whether the path is an existing folder or names a project manifest.
bool qz_is_project_manifest_or_dir(const std::string& path);

// Runs a project on the runner interpreter, printing an error unless quiet; status 0 or 1.
int quaze_run_project(const std::vector<std::string>& paths, qz_scope* scope, bool quiet);

// Appends the absolute paths a manifest names to `files` (no duplicates, the
// entry last); false with err filled when it cannot be read or has no usable form.
bool qz_expand_manifest(const std::string& manifest, std::vector<std::string>& files, qz_error& err);

// Whether the path's base name is main.qz, app.qz, index.qz or start.qz (any letter case).
bool qz_is_entry_filename(const std::string& path);
