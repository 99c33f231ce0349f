// The plain read-eval-print loop that the runner uses when started without files.
#pragma once

#include "core/scope.hpp"

// Reads statements from standard input until its end, "exit" or "quit"; returns 0.
int quaze_repl(qz_scope* scope);
