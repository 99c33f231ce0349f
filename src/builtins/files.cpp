#include "builtins/registry.hpp"

// This group's builtins are not part of the build yet.
const qz_builtin_def QZ_FILE_BUILTINS[] = {
    {nullptr, nullptr, 0, 0, nullptr},
};
