// The interpreter record, the open-file registry, number arithmetic, `in` and
// the paths of run, import and track file.
#include "interp/interpreter.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "platform/paths.hpp"

// Creates and frees the interpreter record, keeps the list of files that scripts opened, and holds
// helpers for evaluation: the arithmetic that can fail, the membership test and path resolution.
// The inline qz_interpreter_arith handles the operators that cannot fail and comes here for the
// rest. Freeing the record closes the files still listed before the record itself goes.
const std::string& qz_call_depth_message() {
    static const std::string message =
        qz_format("Too much recursion: more than %d calls are nested (does a function keep calling itself?)",
                  QZ_CALL_DEPTH_LIMIT);
    return message;
}

const std::string& qz_nesting_depth_message() {
    static const std::string message =
        qz_format("Too many nested 'run' or 'import' statements (more than %d)", QZ_CALL_DEPTH_LIMIT);
    return message;
}

qz_interpreter* qz_interpreter_new(qz_scope_ref globals) {
    auto* interp = new qz_interpreter;
    interp->globals = std::move(globals);
    return interp;
}

// Null is accepted. The watchers are raw pointers owned by the record, so deleting the record
// alone would leak them.
void qz_interpreter_free(qz_interpreter* interp) {
    if (!interp) return;
    qz_interpreter_close_all_files(interp);
    for (qz_watcher* w : interp->watchers) delete w;
    interp->watchers.clear();
    delete interp;
}

void qz_interpreter_register_open_file(qz_interpreter* interp, const qz_value& file) {
    if (interp && file.is(QZ_FILE)) interp->open_files.push_back(file);
}

// Finds the entry by record identity, not by equal content, and drops the first match. The file
// itself is not closed here.
void qz_interpreter_unregister_open_file(qz_interpreter* interp, const qz_value& file) {
    if (!interp) return;
    auto& files = interp->open_files;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->same_record(file)) {
            files.erase(it);
            return;
        }
    }
}

void qz_interpreter_close_all_files(qz_interpreter* interp) {
    if (!interp) return;
    for (const qz_value& v : interp->open_files) {
        if (v.is(QZ_FILE)) qz_file_close(v.file());
    }
    interp->open_files.clear();
}

namespace {

// With a null err the caller gets just the 0, which looks the same as a genuine result of 0.
double fail(qz_error* err, const char* message) {
    if (err) qz_runtime_error(*err, message);
    return 0;
}

}  // namespace

double qz_interpreter_arith_checked(int op, double left, double right, qz_error* err) {
    switch (op) {
        case QZ_OP_DIV:
            if (right == 0) return fail(err, "Division by zero");
            return left / right;
        // Through qz_interpreter_arith a remainder gets here only when right is 0; the floored
        // result serves direct callers.
        case QZ_OP_MOD:
            if (right == 0) return fail(err, "Modulo by zero");
            return qz_floored_mod(left, right);
        case QZ_OP_POW: {
            if (left == 0 && right < 0) return fail(err, "Cannot raise zero to a negative power");
            // A whole exponent passes: -8 ^ 3 gives -512, while -8 ^ 0.5 has no real result and
            // std::pow would return NaN.
            if (left < 0 && right != std::floor(right))
                return fail(err, "Cannot take a fractional power of a negative number");
            double r = std::pow(left, right);
            if (!std::isfinite(r)) return fail(err, "That number is too big");
            return r;
        }
        default: return fail(err, "Operation not supported");
    }
}

// When this returns false, *result has not been set, so callers must test the return value first.
bool qz_in_container(const qz_value& needle, const qz_value& container, bool* result, qz_error& err) {
    switch (container.kind()) {
        case QZ_TEXT:
            if (!needle.is_text()) {
                qz_runtime_error(err, "'in' on text expects text on the left");
                return false;
            }
            *result = container.text().find(needle.text()) != std::string::npos;
            return true;
        case QZ_LIST: {
            size_t n = qz_list_size(container);
            *result = false;
            for (size_t i = 0; i < n; ++i) {
                if (qz_values_equal(qz_list_get(container, i), needle)) {
                    *result = true;
                    break;
                }
            }
            return true;
        }
        case QZ_DICT: *result = qz_dict_has(container, needle); return true;
        default: qz_runtime_error(err, "'in' expects text, a list, or a dictionary"); return false;
    }
}

std::string qz_resolve_rel_path(const std::string& path, const qz_pos& pos) {
    if (qz_path_is_absolute(path)) return path;
    const std::string& file = pos.file();
    if (file.empty() || file == "<stdin>" || file == "<repl>" || file == "<interp>") return path;
    size_t sep = file.find_last_of("/\\");
    if (sep == std::string::npos) return path;
    // Keeping the separator makes "lib/main" with path "util" give "lib/util".
    return file.substr(0, sep + 1) + path;
}

void qz_unknown_node_trap(const qz_node* node, const char* walker) {
    // std::abort need not flush streams, so output already printed by the script could otherwise
    // be lost.
    std::fflush(stdout);
    std::fprintf(stderr, "Internal error: the %s has no case for node kind %d (%s)\n", walker, node->kind,
                 node->pos.file().c_str());
    std::abort();
}
