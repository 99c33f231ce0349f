#include "runtime/state.hpp"

#include <memory>

#include "runtime/terminal.hpp"

namespace {

// The process-wide record; shutting the package down drops it, and the next
// request makes a fresh one.
std::unique_ptr<qz_state> g_default_state;
bool g_package_started = false;

}  // namespace

qz_state& qz_state_global() {
    if (!g_default_state) g_default_state = std::make_unique<qz_state>();
    return *g_default_state;
}

void qz_state_set_script_args(const std::vector<std::string>& args) { qz_state_global().script_args = args; }

void qz_state_set_project_files(const std::vector<std::string>& files) { qz_state_global().project_paths = files; }

void quaze_init_package() {
    if (g_package_started) return;
    qz_state_global();
    g_package_started = true;
}

void quaze_shutdown_package() {
    if (!g_package_started) return;
    // What is still buffered must arrive, or the exit status says it did not.
    qz_flush_stream(stdout);
    qz_flush_stream(stderr);
    g_default_state.reset();
    g_package_started = false;
}
