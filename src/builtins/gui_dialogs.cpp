// The file dialogs: pick_file, pick_files, pick_folder, save_file_dialog.
// Cancelling is no error: the result is none.
#include "builtins/registry.hpp"
#include "core/text.hpp"
#include "gui/backend.hpp"

namespace {

// What a failed dialog reports: the backend's own text, or the standard
// message with its error code.
qz_value dialog_failure(const qz_dialog_result& result, const char* format, qz_error& err) {
    if (!result.error.empty()) return qz_builtin_fail(err, result.error);
    return qz_builtin_fail(err, qz_format_cut(128, format, result.error_code));
}

// Turns a dialog result into one value for the builtins that yield a single path. Cancelling
// returns none and leaves err untouched, while a failure goes through dialog_failure with the
// caller's own message format.
qz_value single_path(const qz_dialog_result& result, const char* failure_format, qz_error& err) {
    switch (result.outcome) {
        case qz_dialog_outcome::cancelled: return {};
        case qz_dialog_outcome::failed: return dialog_failure(result, failure_format, err);
        case qz_dialog_outcome::chosen: break;
    }
    // Calling front() on an empty vector is undefined, so a chosen result that carries no path
    // also becomes none.
    return result.paths.empty() ? qz_value() : qz_make_text(result.paths.front());
}

qz_value qz_builtin_pick_file(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    return single_path(qz_backend_pick_file(false), "Open file dialog failed (error %lu)", err);
}

qz_value qz_builtin_pick_files(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    // Passing true asks for several paths. single_path keeps just the first one, so the outcomes
    // are sorted out here instead.
    qz_dialog_result result = qz_backend_pick_file(true);
    if (result.outcome == qz_dialog_outcome::cancelled) return {};
    if (result.outcome == qz_dialog_outcome::failed)
        return dialog_failure(result, "Open files dialog failed (error %lu)", err);
    // With cancelled and failed handled above, the paths go into the list in the backend's order.
    // An empty set of paths gives an empty list here, where pick_file would give none.
    qz_value list = qz_make_list(result.paths.size());
    for (const std::string& path : result.paths) qz_list_push(list, qz_make_text(path));
    return list;
}

qz_value qz_builtin_pick_folder(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    // The folder browser has no error code: every failure reads the same.
    return single_path(qz_backend_pick_folder(), "Could not read the selected folder path", err);
}

qz_value qz_builtin_save_file_dialog(qz_interpreter*, const qz_value*, size_t, qz_error& err) {
    return single_path(qz_backend_save_file(), "Save file dialog failed (error %lu)", err);
}

}  // namespace

// The closing row with a null name is what stops the scan in qz_find_builtin_def; without it the
// loop would read past the array.
const qz_builtin_def QZ_DIALOG_BUILTINS[] = {
    {"pick_file", qz_builtin_pick_file, 0, 0, "pick_file() takes no arguments"},
    {"pick_files", qz_builtin_pick_files, 0, 0, "pick_files() takes no arguments"},
    {"pick_folder", qz_builtin_pick_folder, 0, 0, "pick_folder() takes no arguments"},
    {"save_file_dialog", qz_builtin_save_file_dialog, 0, 0, "save_file_dialog() takes no arguments"},
    {nullptr, nullptr, 0, 0, nullptr},
};
