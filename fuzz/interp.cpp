// Fuzz target: running any bytes as a script, in a scratch folder, with
// standard input empty and output discarded. Fuzzing builds give every run a
// budget of statements and loop rounds, so every program ends.
//
// Inputs that could reach outside the scratch folder or wait are skipped:
// outside programs, the GUI, sleeping, and paths that climb or start at a root.
// Outside programs are also fenced off at the host, because a misspelt name
// that fuzzy matching corrects never shows the builtin's own name: only
// scripts may be run, and nothing is launched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/sequence.hpp"
#include "interp/host.hpp"
#include "interp/interpreter.hpp"
#include "runtime/state.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"

namespace {

decltype(qz_host::run_file) g_run_file = nullptr;

constexpr std::string_view OFF_LIMITS[] = {
    "run_", "launch", "open_path", "open_project", "gui",    "sleep",    "wait",
    "\"/",  "'/",     "..",        "\\",           "pygame", "terminal", "exit",
};

bool off_limits(std::string_view source) {
    for (std::string_view word : OFF_LIMITS)
        if (source.find(word) != std::string_view::npos) return true;
    return false;
}

// Runs scripts only; a Python file, a compiled program or a document is refused.
void run_scripts_only(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet) {
    if (!path.ends_with(".qz")) {
        qz_runtime_error(err, "Only scripts run while fuzzing");
        return;
    }
    g_run_file(err, interp, path, scope, quiet);
}

void fence_off_outside_programs() {
    qz_host host = qz_current_host();
    g_run_file = host.run_file;
    host.run_file = run_scripts_only;
    host.run_python = nullptr;
    host.launch_path = nullptr;
    qz_install_host(host);
}

// Each input starts in an empty folder: files that earlier inputs wrote would
// make a run depend on what ran before it, and `run "."` would run them all.
void empty_scratch_folder() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
        std::filesystem::remove_all(entry.path(), ignored);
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
    fence_off_outside_programs();
    qz_limit_repetitions(1ull << 30);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    if (off_limits(source)) return 0;
    prepare_once();
    empty_scratch_folder();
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
