/*
 * Gathers the files of a project from plain names, folders and manifests, checks that they exist,
 * and runs them one after another in a shared scope. Gathering fills only a local list, so the
 * interpreter's project data changes only once the whole list has passed its checks. During the
 * run two guard objects hold the nesting depth and the run-once list, and put them back on
 * leaving. The project files and root are not put back here when a nested project ends. Manifest
 * expansion and the entry-name test also serve callers outside.
 */
#include "run/project.hpp"

#include <algorithm>
#include <string_view>

#include "core/text.hpp"
#include "json/json.hpp"
#include "platform/os.hpp"
#include "platform/paths.hpp"
#include "run/runner.hpp"
#include "runtime/state.hpp"

namespace {

constexpr size_t MESSAGE_SIZE = 512;

const char* const NOTHING_TO_RUN = "No runnable project files were found";
// The number is plain text, while the check uses QZ_CALL_DEPTH_LIMIT, so the two have to be
// changed together.
const char* const NESTING_MESSAGE = "Too many nested 'run' or 'import' statements (more than 10000)";

// These names affect only the order of files; a folder needs none of them to be runnable.
const char* const ENTRY_NAMES[] = {"main.qz", "app.qz", "index.qz", "start.qz"};
// C# and C++ sources are not picked up from a folder; they run when named directly or in a
// manifest.
const char* const FOLDER_EXTENSIONS[] = {".qz", ".py", ".pyw", ".json", ".html", ".htm", ".css"};
const char* const MANIFEST_NAME = "quazelle.json";

// A .json file counts only under the one manifest name, so "settings.json" is an ordinary file,
// while "demo.QZPROJ" is a manifest.
bool is_manifest_name(std::string_view base) {
    return qz_ends_with_ci(base, ".qzproj") || qz_equals_ci(base, MANIFEST_NAME);
}

bool is_existing_file(const std::string& path) {
    qz_file_status st = qz_os_stat(path);
    return st.exists && !st.is_dir;
}

// The files of one gathering in run order; any manifest fixes that order.
struct project_gathering {
    // Absolute paths without duplicates, which lets plain text comparison find a file named in two
    // ways.
    std::vector<std::string> files;
    // Once set, it turns off reordering for the whole gathering, including files given beside the
    // manifest.
    bool used_manifest = false;
};

bool expand_manifest_into(project_gathering& gathering, const std::string& manifest, qz_error& err) {
    gathering.used_manifest = true;
    return qz_expand_manifest(manifest, gathering.files, err);
}

// The folder's "quazelle.json" (in any letter case), or an empty text.
std::string folder_manifest(const std::string& folder, const std::vector<std::string>& sorted_names) {
    for (const std::string& name : sorted_names) {
        std::string path = qz_join_path(folder, name);
        // A folder that happens to bear the manifest's name is passed over.
        if (qz_equals_ci(name, MANIFEST_NAME) && is_existing_file(path)) return path;
    }
    // Still finds the manifest when the folder could not be listed and the names are therefore
    // empty.
    std::string exact = qz_join_path(folder, MANIFEST_NAME);
    return is_existing_file(exact) ? exact : std::string();
}

bool has_folder_extension(const std::string& name) {
    for (const char* extension : FOLDER_EXTENSIONS)
        if (qz_ends_with_ci(name, extension)) return true;
    return false;
}

// A folder contributes its first .qzproj manifest, else its quazelle.json,
// else its runnable files in byte order; sub-folders are not entered.
bool gather_folder(project_gathering& gathering, const std::string& folder, qz_error& err) {
    std::vector<std::string> names;
    // A folder that cannot be listed is treated as empty, not as an error of its own.
    if (!qz_os_list_dir(folder, &names)) names.clear();
    // Makes the result independent of the order in which the system lists names. Byte order puts
    // "B.qz" before "a.qz".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        if (qz_ends_with_ci(name, ".qzproj")) return expand_manifest_into(gathering, qz_join_path(folder, name), err);
    std::string manifest = folder_manifest(folder, names);
    if (!manifest.empty()) return expand_manifest_into(gathering, manifest, err);
    for (const std::string& name : names) {
        if (!has_folder_extension(name)) continue;
        std::string path = qz_os_abspath(qz_join_path(folder, name));
        // A sub-folder may have a runnable extension in its name, so the extension alone is not
        // enough.
        if (is_existing_file(path)) qz_str_list_add_unique(gathering.files, path);
    }
    return true;
}

// Inputs are taken in the given order and made absolute first, so a file named directly and found
// again in a folder is listed once. The first failing manifest ends the gathering.
bool gather_inputs(const std::vector<std::string>& inputs, project_gathering& gathering, qz_error& err) {
    for (const std::string& input : inputs) {
        std::string path = qz_os_abspath(input);
        qz_file_status st = qz_os_stat(path);
        if (st.is_dir) {
            if (!gather_folder(gathering, path, err)) return false;
        } else if (st.exists && is_manifest_name(qz_basename(path))) {
            if (!expand_manifest_into(gathering, path, err)) return false;
        } else {
            // Missing files are kept so that the existence check names them.
            qz_str_list_add_unique(gathering.files, path);
        }
    }
    return true;
}

// Without a manifest: plain scripts first, then entry scripts, then other files.
void order_without_manifest(std::vector<std::string>& files) {
    // Lower numbers run first. The list main.qz, page.html, util.qz, lib.qz becomes util.qz,
    // lib.qz, main.qz, page.html, so what the helpers define in the shared scope is there when
    // main.qz starts.
    auto group = [](const std::string& path) {
        if (!qz_ends_with_ci(path, ".qz")) return 2;
        return qz_is_entry_filename(path) ? 1 : 0;
    };
    // The sort has to be stable to keep the gathered order within a group.
    std::stable_sort(files.begin(), files.end(),
                     [&group](const std::string& a, const std::string& b) { return group(a) < group(b); });
}

// Checks the full list before anything runs, so a missing third file stops the project before the
// first has had an effect. A folder named in a manifest fails here too.
bool check_files_exist(const std::vector<std::string>& files, qz_error& err) {
    for (const std::string& path : files) {
        if (is_existing_file(path)) continue;
        qz_runtime_error(err, qz_format_cut(MESSAGE_SIZE, "Project file does not exist: %s", path.c_str()));
        return false;
    }
    return true;
}

bool gather_project(const std::vector<std::string>& inputs, std::vector<std::string>& files, qz_error& err) {
    if (inputs.empty()) {
        qz_runtime_error(err, NOTHING_TO_RUN);
        return false;
    }
    project_gathering gathering;
    if (!gather_inputs(inputs, gathering, err)) return false;
    if (!gathering.used_manifest && gathering.files.size() >= 2) order_without_manifest(gathering.files);
    // A folder without runnable files or a manifest without names ends here. activate_project
    // relies on this, since it takes the first element.
    if (gathering.files.empty()) {
        qz_runtime_error(err, NOTHING_TO_RUN);
        return false;
    }
    if (!check_files_exist(gathering.files, err)) return false;
    // The caller's list is written only on success.
    files = std::move(gathering.files);
    return true;
}

// The interpreter's run-once bookkeeping for one project run; the outer
// project's state comes back when it ends, so projects nest.
class run_once_frame {
public:
    explicit run_once_frame(qz_interpreter* interp)
        : interp_(interp), saved_flag_(interp->run_once), saved_files_(std::move(interp->files_run)) {
        interp_->run_once = true;
        // A moved-from vector may hold anything, so it is cleared explicitly before the new run
        // starts.
        interp_->files_run.clear();
    }
    // Also runs on the early return after a failed file, so the outer project gets its list back
    // either way.
    ~run_once_frame() {
        interp_->run_once = saved_flag_;
        interp_->files_run = std::move(saved_files_);
    }
    // A copy would restore the saved state a second time.
    run_once_frame(const run_once_frame&) = delete;
    run_once_frame& operator=(const run_once_frame&) = delete;

private:
    qz_interpreter* interp_;
    bool saved_flag_;
    std::vector<std::string> saved_files_;
};

// A project that starts itself again (a folder whose script runs that folder)
// counts toward the same depth limit as nested run statements.
class nesting_guard {
public:
    // The depth is raised even when the limit is passed, so the destructor's decrement always
    // matches. A depth equal to the limit is still accepted.
    explicit nesting_guard(qz_interpreter* interp) : interp_(interp), ok_(++interp->call_depth <= QZ_CALL_DEPTH_LIMIT) {}
    ~nesting_guard() { --interp_->call_depth; }
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;
    bool ok() const { return ok_; }

private:
    qz_interpreter* interp_;
    bool ok_;
};

// files must not be empty. The root is the folder of the file that runs first: /p/lib/a.qz before
// /p/main.qz gives /p/lib.
void activate_project(qz_interpreter* interp, const std::vector<std::string>& files) {
    interp->project_files = files;
    interp->project_root = qz_dirname(files.front());
    qz_state_set_project_files(files);
}

// Runs each file once, in order, stopping at the first outcome that is not ok.
void run_project_files(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& files, qz_scope* scope) {
    run_once_frame frame(interp);
    for (const std::string& path : files) {
        // A run statement in an earlier file may have run this one already.
        if (qz_str_list_contains(interp->files_run, path)) continue;
        // Recorded before the run, so the path is already listed while the file's own statements
        // execute.
        interp->files_run.push_back(path);
        // Runs quietly because the error travels out in err; printing it here as well would show
        // it twice.
        qz_run_file_with(err, interp, path, scope, true);
        if (err.failed()) return;
    }
}

}  // namespace

// Only the base name counts: "src/Main.QZ" is an entry, "main.qz.bak" is not.
bool qz_is_entry_filename(const std::string& path) {
    std::string_view base = qz_basename(path);
    for (const char* name : ENTRY_NAMES)
        if (qz_equals_ci(base, name)) return true;
    return false;
}

// Accepts a plain list of names, or an object with a "files" list and an "entry" text, both
// optional. Names are resolved against the manifest's folder, not the working directory. files may
// already hold paths from earlier inputs.
bool qz_expand_manifest(const std::string& manifest, std::vector<std::string>& files, qz_error& err) {
    std::string abs = qz_os_abspath(manifest);
    std::string folder = qz_dirname(abs);
    std::string text;
    if (!qz_os_read_file(abs, &text, nullptr)) {
        qz_runtime_error(err, qz_format_cut(MESSAGE_SIZE, "Could not read project manifest '%s'", abs.c_str()));
        return false;
    }
    qz_value doc;
    if (!qz_json_parse(text, abs, &doc, err)) return false;
    qz_value listed;
    const qz_value* entry = nullptr;
    if (doc.is_list()) {
        listed = doc;
    } else if (doc.is_dict()) {
        // A value of the wrong type is ignored like a missing one. An object with neither key adds
        // nothing and still succeeds.
        const qz_value* found = qz_dict_get(doc, qz_make_text("files"), nullptr);
        if (found && found->is_list()) listed = *found;
        found = qz_dict_get(doc, qz_make_text("entry"), nullptr);
        if (found && found->is_text()) entry = found;
    } else {
        qz_runtime_error(err, "Invalid project manifest format");
        return false;
    }
    auto resolve = [&folder](const std::string& name) { return qz_os_abspath(qz_join_path(folder, name)); };
    if (listed.is_list()) {
        for (size_t i = 0, n = qz_list_size(listed); i < n; ++i) {
            const qz_value& item = qz_list_get(listed, i);
            if (item.is_text()) qz_str_list_add_unique(files, resolve(item.text()));
        }
    }
    if (entry) {
        // The entry always runs last, even when the file list names it too.
        std::string path = resolve(entry->text());
        // With the files a.qz, main.qz, b.qz and the entry main.qz, the result is a.qz, b.qz,
        // main.qz.
        auto it = std::find(files.begin(), files.end(), path);
        if (it != files.end()) files.erase(it);
        files.push_back(path);
    }
    return true;
}

void qz_run_project_with(qz_error& err, qz_interpreter* interp, const std::vector<std::string>& paths,
                         qz_scope* scope) {
    qz_error_ok(err);
    if (!interp) interp = qz_runner_get_interpreter();
    std::vector<std::string> files;
    if (!gather_project(paths, files, err)) return;
    // Has to live until the function ends, so that the depth stays raised while the files run.
    nesting_guard guard(interp);
    if (!guard.ok()) {
        qz_runtime_error(err, NESTING_MESSAGE);
        return;
    }
    activate_project(interp, files);
    // Keeps a newly made scope alive during the run, since scope itself is only a raw pointer.
    qz_scope_ref own_scope;
    if (!scope) {
        own_scope = qz_scope_new(interp->globals);
        scope = own_scope.get();
    }
    run_project_files(err, interp, files, scope);
}

// A folder must exist, but a manifest is judged by its name alone, so a missing "demo.qzproj"
// still gives true.
bool qz_is_project_manifest_or_dir(const std::string& path) {
    if (path.empty()) return false;
    return qz_os_stat(path).is_dir || is_manifest_name(qz_basename(path));
}

int quaze_run_project(const std::vector<std::string>& paths, qz_scope* scope, bool quiet) {
    qz_error err;
    qz_run_project_with(err, qz_runner_get_interpreter(), paths, scope);
    if (err.failed() && !quiet) qz_print_error(err);
    return qz_exit_status(err);
}
