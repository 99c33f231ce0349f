// What Tab offers in the shell.
#pragma once

#include <string>
#include <vector>

#include "core/scope.hpp"

struct qz_completion {
    size_t word_start = 0;                // where in the line the word being completed starts
    std::vector<std::string> candidates;  // whole words that may replace it, best first
};

// The candidates for the word that ends the text before the cursor. Inside an
// open text literal: the files and folders whose path starts with what is typed
// since the quote (folders end with "/"). Elsewhere: the names bound in `scope`
// and the scopes above it, the user's own first, then the keywords, then the
// names of the global scope (the builtins), all spelled with underscores.
qz_completion qz_complete(const std::string& before_cursor, const qz_scope* scope);
