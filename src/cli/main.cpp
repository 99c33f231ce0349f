#include <cstdio>
#include <new>

#include "cli/command_line.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"
#include "runtime/state.hpp"

namespace {

// A script that asks for more memory than the machine has (a list of billions
// of numbers) ends with a clear message instead of an abort.
int run_guarded(int argc, char** argv) {
    try {
        return qz_shell_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("Runtime Error: Out of memory\n", stderr);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    quaze_init_package();
    qz_runner_install_host();
    // Ctrl-C stops the running statement (or script) instead of the process.
    qz_os_catch_interrupts();
    // Scripts run on a thread with a large stack; the interpreter bounds recursion itself.
    int status = qz_os_run_with_large_stack([&] { return run_guarded(argc, argv); });
    quaze_shutdown_package();
    return status;
}
