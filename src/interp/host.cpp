/*
 * Forwards each request through one process-wide table of function pointers that starts out all
 * null, so every call tests its entry first.
 */
#include "interp/host.hpp"

namespace {

qz_host g_host;

// The false result lets the bool entries return this call directly; the void ones drop it and
// report through err alone.
bool missing(qz_error& err) {
    qz_runtime_error(err, "Running other files is not available in this program");
    return false;
}

}  // namespace

const qz_host& qz_current_host() { return g_host; }

// Copies the struct, so a null field in `host` clears the entry installed before.
void qz_install_host(const qz_host& host) { g_host = host; }

void qz_host_run_file(qz_error& err, qz_interpreter* interp, const std::string& path, qz_scope* scope, bool quiet) {
    if (!g_host.run_file) return (void)missing(err);
    g_host.run_file(err, interp, path, scope, quiet);
}

void qz_host_run_project(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& paths,
                         qz_scope* scope) {
    if (!g_host.run_project) return (void)missing(err);
    g_host.run_project(err, interp, paths, scope);
}

bool qz_host_run_python(const std::string& path, qz_error& err) {
    return g_host.run_python ? g_host.run_python(path, err) : missing(err);
}

bool qz_host_launch_path(const std::string& path, qz_error& err) {
    return g_host.launch_path ? g_host.launch_path(path, err) : missing(err);
}

// Takes no err because exec_wait calls it before each sleep of at most 10 ms, window or not.
void qz_host_pump_events() {
    if (g_host.pump_events) g_host.pump_events();
}
