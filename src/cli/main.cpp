#include <cstdio>
#include <new>
#include <string>
#include <vector>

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
    qz_os_secure_std_streams();
    quaze_init_package();
    qz_runner_install_host();
    // Ctrl-C stops the running statement (or script) instead of the process.
    qz_os_catch_interrupts();
    qz_os_console_begin();
    std::vector<std::string> args = qz_os_arguments(argc, argv);
    std::vector<char*> arg_pointers;
    for (std::string& arg : args) arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);
    // Scripts run on a thread with a large stack; the interpreter bounds recursion itself.
    int status =
        qz_os_run_with_large_stack([&] { return run_guarded(static_cast<int>(args.size()), arg_pointers.data()); });
    qz_os_console_restore();
    quaze_shutdown_package();
    return status;
}
