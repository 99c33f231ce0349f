// Builtins that hand work to programs outside the interpreter and run projects.
#include "builtins/registry.hpp"
#include "interp/host.hpp"
#include "interp/interpreter.hpp"
#include "runtime/state.hpp"

namespace {

// Lets scripts open files, start Python scripts, run project files and ask which files the project
// has. A builtin checks its arguments, passes plain paths to a host function and turns the outcome
// into a script value. Failure travels in err; the empty value returned with it carries no detail.
qz_value qz_builtin_launch_file(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const std::string* path = nullptr;
    if (!qz_arg_text(args, 0, &path, err, "File path must be text")) return qz_value();
    if (!qz_host_launch_path(*path, err)) return qz_value();
    return qz_make_number(1);
}

qz_value qz_builtin_open_path(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err) {
    // Checked here only so that a wrong argument is reported under this builtin's own name;
    // launch_file repeats the check to fetch the path.
    if (!qz_arg_text(args, 0, nullptr, err, "open_path(path) expects one text path")) return qz_value();
    return qz_builtin_launch_file(interp, args, argc, err);
}

qz_value qz_builtin_run_python(qz_interpreter*, const qz_value* args, size_t, qz_error& err) {
    const std::string* path = nullptr;
    if (!qz_arg_text(args, 0, &path, err, "run_python(path) expects one text path")) return qz_value();
    if (!qz_host_run_python(*path, err)) return qz_value();
    // Reports only that the host call succeeded; the 0 is fixed, not an exit code read from the
    // script.
    return qz_make_number(0);
}

// One list of texts, or one or more texts.
bool project_paths_from_args(const qz_value* args, size_t argc, std::vector<std::string>* paths, qz_error& err) {
    // A list counts only as the sole argument; beside other arguments it reaches the loop below
    // and fails as non-text. An empty list succeeds with no paths.
    if (argc == 1 && args[0].is_list()) {
        for (size_t i = 0, n = qz_list_size(args[0]); i < n; ++i) {
            const qz_value& item = qz_list_get(args[0], i);
            if (!item.is_text()) {
                qz_runtime_error(err, "Project file paths must be text");
                return false;
            }
            // Paths gathered before a bad item stay in the vector, so callers must drop it when
            // this returns false.
            paths->push_back(item.text());
        }
        return true;
    }
    for (size_t i = 0; i < argc; ++i) {
        if (!qz_arg_text(args, i, nullptr, err, "run_project() expects text path(s) or a list of text paths"))
            return false;
        paths->push_back(args[i].text());
    }
    return true;
}

qz_value qz_builtin_run_project(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err) {
    std::vector<std::string> paths;
    if (!project_paths_from_args(args, argc, &paths, err)) return qz_value();
    // The project's files run in the caller's global scope, so what they define
    // stays visible afterwards; the runner never makes that scope its own parent.
    qz_scope* scope = interp ? interp->globals.get() : nullptr;
    qz_host_run_project(err, interp, paths, scope);
    // The result is empty on success too, so err alone tells a failed run apart.
    return qz_value();
}

qz_value qz_builtin_project_files(qz_interpreter* interp, const qz_value*, size_t, qz_error&) {
    // The interpreter's own list wins unless it is empty; then the global state's paths are used.
    const std::vector<std::string>& files =
        interp && !interp->project_files.empty() ? interp->project_files : qz_state_global().project_paths;
    qz_value list = qz_make_list(files.size());
    for (const std::string& file : files) qz_list_push(list, qz_make_text(file));
    return list;
}

}  // namespace

// The null row ends the table.
const qz_builtin_def QZ_EXTERNAL_BUILTINS[] = {
    {"launch_file", qz_builtin_launch_file, 1, 1, "launch_file(path) takes 1 argument"},
    {"open_path", qz_builtin_open_path, 1, 1, "open_path(path) expects one text path"},
    {"run_python", qz_builtin_run_python, 1, 1, "run_python(path) expects one text path"},
    {"run_project", qz_builtin_run_project, 1, QZ_ANY_COUNT,
     "run_project(paths_or_folder) expects a list of file paths or a folder path"},
    {"open_project", qz_builtin_run_project, 1, QZ_ANY_COUNT,
     "run_project(paths_or_folder) expects a list of file paths or a folder path"},
    {"project_files", qz_builtin_project_files, 0, 0, "project_files() takes no arguments"},
    {nullptr, nullptr, 0, 0, nullptr},
};
