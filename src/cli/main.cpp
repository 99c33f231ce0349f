#include "cli/command_line.hpp"
#include "platform/os.hpp"
#include "runtime/state.hpp"

int main(int argc, char** argv) {
    quaze_init_package();
    // Scripts run on a thread with a large stack; the interpreter bounds recursion itself.
    int status = qz_os_run_with_large_stack([&] { return qz_shell_main(argc, argv); });
    quaze_shutdown_package();
    return status;
}
