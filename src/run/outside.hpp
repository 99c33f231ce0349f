// Files that other programs run: Python, C# and C++ sources, and documents
// opened with their associated program.
#pragma once

#include <string>

#include "core/error.hpp"
#include "interp/interpreter.hpp"

// When the path's extension names an outside runner, runs the file with it,
// fills err with the outcome and returns true; false for script files.
bool qz_run_outside_file(qz_error& err, qz_interpreter* interp, const std::string& path);
