// The process's one random generator, shared by the random builtins and `chance`.
#pragma once

// The next value from 0 to 32767 (seeded from the clock on first use).
int qz_random15();
