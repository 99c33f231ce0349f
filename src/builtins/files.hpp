// The argument check shared by the builtins that read or write through a file
// value or a path.
#pragma once

#include <cstdio>
#include <string>

#include "core/error.hpp"
#include "core/value.hpp"

enum qz_file_purpose { QZ_FILE_FOR_READ, QZ_FILE_FOR_WRITE };

// Where a read or write goes: an open file value, or a file named by path.
struct qz_file_target {
    qz_file_rec* file = nullptr;  // borrowed from the value; null for a path
    std::string named_path;       // the path made absolute, for a path

    bool is_handle() const { return file != nullptr; }
    std::FILE* stream() const { return file->stream; }
    // Absolute either way.
    const std::string& path() const { return file ? file->path : named_path; }
};

// Resolves `v`: a file value must be open in a mode that allows `purpose`
// ("File is already closed", "File is not open for reading" / "... writing");
// a text becomes its absolute path; anything else fails with "File path must be text".
bool qz_file_handle_or_path(const qz_value& v, qz_file_purpose purpose, qz_file_target* out, qz_error& err);
