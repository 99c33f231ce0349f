#include "run/project.hpp"

#include "core/text.hpp"
#include "platform/os.hpp"
#include "run/runner.hpp"

// Projects arrive with their own change; until then every project path reports so.
void qz_run_project_with(qz_error& err, qz_interpreter*, const std::vector<std::string>&, qz_scope*) {
    qz_runtime_error(err, "Running projects (folders, manifests, several files) is not available yet");
}

bool qz_is_project_manifest_or_dir(const std::string& path) {
    if (path.empty()) return false;
    std::string base = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    return qz_os_stat(path).is_dir || qz_ends_with_ci(base, ".qzproj") || qz_equals_ci(base, "quazelle.json");
}

int quaze_run_project(const std::vector<std::string>& paths, qz_scope* scope, bool quiet) {
    qz_error err;
    qz_run_project_with(err, qz_runner_get_interpreter(), paths, scope);
    if (err.failed() && !quiet) qz_print_error(err);
    return err.kind == QZ_OK || err.kind == QZ_SIG_RETURN ? 0 : 1;
}
