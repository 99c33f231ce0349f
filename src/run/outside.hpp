// Files that other programs run: Python, C# and C++ sources, and documents
// opened with their associated program.
#pragma once

#include <string>

#include "core/error.hpp"
#include "interp/interpreter.hpp"

// When the path's extension names an outside runner, runs the file with it,
// fills err with the outcome and returns true; false for script files.
bool qz_run_outside_file(qz_error& err, qz_interpreter* interp, const std::string& path);

// Each runs the file through its outside tool and waits for it. True when the
// program ran and ended with exit code 0; otherwise false with err filled.
bool qz_execute_python_file(const std::string& path, qz_error& err);
bool qz_execute_csharp_file(const std::string& path, qz_error& err);
bool qz_execute_cpp_file(const std::string& path, qz_error& err);

// Opens an existing file or folder with its associated program without
// waiting; false with err filled when it is missing or cannot be opened.
bool qz_launch_path(const std::string& path, qz_error& err);
