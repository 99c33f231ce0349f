// Fuzz target: running any bytes as a script, in a scratch folder, with
// standard input empty and output discarded. Fuzzing builds give every run a
// budget of statements and loop rounds, so every program ends.
//
// Inputs that could reach outside the scratch folder or wait are skipped:
// outside programs, the GUI, sleeping, and paths that climb or start at a root.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "interp/interpreter.hpp"
#include "runtime/state.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"

namespace {

constexpr std::string_view OFF_LIMITS[] = {
    "run_", "launch", "open_path", "open_project", "gui",    "sleep",    "wait",
    "\"/",  "'/",     "..",        "\\",           "pygame", "terminal", "exit",
};

bool off_limits(std::string_view source) {
    for (std::string_view word : OFF_LIMITS)
        if (source.find(word) != std::string_view::npos) return true;
    return false;
}

void prepare_once() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    char folder[] = "/tmp/qzfuzzXXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    std::filesystem::current_path(folder);
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout)) std::abort();
    quaze_init_package();
    qz_runner_install_host();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    if (off_limits(source)) return 0;
    prepare_once();
#ifdef QZ_FUZZING
    g_qz_fuzz_budget = 20000;
#endif
    // On the program's own large stack, as the interpreter expects.
    return qz_os_run_with_large_stack([&] {
        qz_error err;
        qz_run_source_with(err, qz_runner_get_interpreter(), "fuzz.qz", source, nullptr, true, false);
        qz_runner_reset_interpreter();
        return 0;
    });
}
