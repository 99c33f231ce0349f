#include "cli/shell.hpp"

#include "run/repl.hpp"

// The full interactive shell arrives with its own change; until then the plain loop serves.
void qz_run_interactive_shell() { quaze_repl(nullptr); }
