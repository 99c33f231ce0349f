#include "run/outside.hpp"

// Outside runners arrive with their own change; until then every file is read as a script.
bool qz_run_outside_file(qz_error&, qz_interpreter*, const std::string&) { return false; }
