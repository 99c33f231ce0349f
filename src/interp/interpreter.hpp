// The interpreter record and the evaluation entry points.
//
// One qz_interpreter carries what a run needs from statement to statement: its
// global scope, the fuzzy-name settings, tracking and watcher state, the files
// being run or imported, the files scripts opened, and the arguments and project
// files the builtins report. Every evaluation function and every builtin gets it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/scope.hpp"
#include "core/value.hpp"
#include "front/ast.hpp"

// Deepest nesting of calls (and of run/import) before a runtime error. A web
// page's stack is far smaller than the desktop program's thread stack.
#ifdef __EMSCRIPTEN__
constexpr int QZ_CALL_DEPTH_LIMIT = 1000;
#define QZ_CALL_DEPTH_TEXT "1000"
#else
constexpr int QZ_CALL_DEPTH_LIMIT = 10000;
#define QZ_CALL_DEPTH_TEXT "10000"
#endif

struct qz_tracked_file {
    std::string path;      // as resolved by the track statement
    std::string abs_path;  // absolute form, compared with the file builtins' paths
    long long size = -1;   // -1 when the file did not exist
    long long mtime = -1;
};

struct qz_watcher {
    qz_node_ref condition;
    qz_node_list body;
    qz_scope_ref scope;
    std::vector<qz_name> names;       // distinct names mentioned in the condition
    std::vector<qz_scope*> bindings;  // per name: the owning scope when registered (borrowed)
    qz_pos pos;
    uint64_t identity = 0;
    bool running = false;
    bool removed = false;
};

#ifdef QZ_FUZZING
// Fuzzing builds only: statements and loop rounds left before the run ends with
// a runtime error, so that every generated program ends. The fuzz target sets it.
extern long long g_qz_fuzz_budget;
#endif

struct qz_interpreter {
    qz_scope_ref globals;
    int fuzzy_mode = 0;  // 0 off, 1 hint, 2 auto
    int fuzzy_strictness = 70;
    std::vector<std::string> tracked_vars;
    std::vector<qz_tracked_file> tracked_files;
    std::vector<std::string> track_events;
    std::vector<qz_watcher*> watchers;  // owned, registration order
    uint64_t watcher_counter = 0;
    size_t watchers_after_sweep = 0;  // how many were left when spent watchers were last released
    std::vector<std::string> warned_builtins;
    std::vector<std::string> active_files;  // innermost last
    std::vector<std::string> files_run;
    bool run_once = false;
    std::vector<qz_value> open_files;
    std::vector<std::string> script_args;
    std::vector<std::string> project_files;
    std::string project_root;
    int call_depth = 0;

    // True while some watcher exists: in-place changes then need a copy of the
    // container's earlier state; without watchers nobody can observe it.
    bool has_watchers() const { return !watchers.empty(); }
};

// Counts one more level of nesting (a call, or a run, import or project start)
// for as long as it lives; ok() is false beyond QZ_CALL_DEPTH_LIMIT levels.
class qz_call_depth_guard {
public:
    explicit qz_call_depth_guard(qz_interpreter* interp)
        : interp_(interp), ok_(++interp->call_depth <= QZ_CALL_DEPTH_LIMIT) {}
    ~qz_call_depth_guard() { --interp_->call_depth; }
    qz_call_depth_guard(const qz_call_depth_guard&) = delete;
    qz_call_depth_guard& operator=(const qz_call_depth_guard&) = delete;
    bool ok() const { return ok_; }

private:
    qz_interpreter* interp_;
    bool ok_;
};

// The messages for passing the limit: by calls, and by runs, imports or projects.
const std::string& qz_call_depth_message();
const std::string& qz_nesting_depth_message();

qz_interpreter* qz_interpreter_new(qz_scope_ref globals);
// Closes the files scripts left open, frees watchers and lists, releases the global scope.
void qz_interpreter_free(qz_interpreter* interp);

void qz_interpreter_register_open_file(qz_interpreter* interp, const qz_value& file);
void qz_interpreter_unregister_open_file(qz_interpreter* interp, const qz_value& file);
void qz_interpreter_close_all_files(qz_interpreter* interp);

// The remainder of a division by a number other than 0, with the sign of the
// right operand: -7 % 3 is 2, 7 % -3 is -2.
inline double qz_floored_mod(double left, double right) {
    // Whole numbers that doubles hold exactly take the integer path: the same
    // result as fmod, many times faster.
    constexpr double exact = 9007199254740992.0;  // 2^53
    if (std::fabs(left) < exact && std::fabs(right) < exact) {
        auto l = static_cast<long long>(left);
        auto r = static_cast<long long>(right);
        if (static_cast<double>(l) == left && static_cast<double>(r) == right) {
            long long m = l % r;
            if (m != 0 && ((m < 0) != (r < 0))) m += r;
            return static_cast<double>(m);
        }
    }
    double rest = std::fmod(left, right);
    if (rest == 0) return rest;
    if ((rest < 0) != (right < 0)) return rest + right;
    return rest;
}

// The arithmetic that cannot fail: + - * and a remainder by a number other
// than 0, into *out. False for any other operator and for a remainder by 0.
inline bool qz_arith_unfailing(int op, double left, double right, double* out) {
    switch (op) {
        case QZ_OP_PLUS: *out = left + right; return true;
        case QZ_OP_MINUS: *out = left - right; return true;
        case QZ_OP_MUL: *out = left * right; return true;
        case QZ_OP_MOD:
            if (right == 0) return false;
            *out = qz_floored_mod(left, right);
            return true;
        default: return false;
    }
}

// qz_interpreter_arith for the operators that can fail (/ % ^) and unknown ones.
double qz_interpreter_arith_checked(int op, double left, double right, qz_error* err);

// Number arithmetic by operator (QZ_OP_PLUS ... QZ_OP_POW); failures fill err
// (when given) and give 0. The operators that cannot fail take no call.
inline double qz_interpreter_arith(int op, double left, double right, qz_error* err) {
    double out;
    if (qz_arith_unfailing(op, left, right, &out)) return out;
    return qz_interpreter_arith_checked(op, left, right, err);
}

// `needle in container`; false with err filled on a container of the wrong kind.
bool qz_in_container(const qz_value& needle, const qz_value& container, bool* result, qz_error& err);

// Evaluates an expression node. On failure err is filled and the result is none.
qz_value qz_interpreter_eval_expr(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err);

// Looks a name up, with fuzzy matching for unbound names.
qz_value qz_interpreter_lookup(qz_interpreter* interp, qz_scope* scope, qz_name name, qz_error& err);

// Calls a function, builtin or blueprint. Arguments stay owned by the caller.
qz_value qz_interpreter_call_function(qz_interpreter* interp, const qz_value& callee, const qz_value* args, size_t argc,
                                      qz_scope* scope, qz_error& err);

// Runs statements in order, stopping at the first outcome that is not ok.
void qz_interpreter_exec_stmts(qz_error& err, qz_interpreter* interp, const qz_node_list& stmts, qz_scope* scope,
                               bool in_function, int loop_depth);

// Binds a name with history, tracking and watchers.
void qz_interpreter_assign_name(qz_error& err, qz_interpreter* interp, qz_scope* scope, qz_name name,
                                const qz_value& value, const qz_pos& pos, bool local);

// The path that run, import and track file use: relative paths count from the
// folder of the file the statement is in.
std::string qz_resolve_rel_path(const std::string& path, const qz_pos& pos);

// Tracking and watchers.
void qz_interpreter_add_track_event(qz_interpreter* interp, const std::string& message, const qz_pos* pos);
void qz_interpreter_record_file_event(qz_interpreter* interp, const std::string& path, const char* action);
std::string qz_interpreter_tracks_summary(qz_interpreter* interp);
void qz_run_watchers(qz_interpreter* interp, qz_name name, qz_scope* scope, bool local);

// An in-place change of a list, dictionary or object, reported to the
// variables that hold it on the watchers' scope chains (the only ones anybody
// could see change): their histories get the earlier state of a list or
// dictionary, tracked ones a track event, and their watchers run.
struct qz_mutation {
    struct site {
        qz_scope_ref scope;
        qz_name name;
    };
    qz_value container;
    std::vector<site> sites;  // empty when nobody can see the change
    qz_value before;          // the earlier state, when several sites share it
};
// Call before changing the container.
qz_mutation qz_interpreter_begin_mutation(qz_interpreter* interp, const qz_value& container);
// Call after the change.
void qz_interpreter_finish_mutation(qz_interpreter* interp, qz_mutation& change);
// As above, for a change that set `key` (a list position as a number, or a
// dictionary key) to `value`, or appended `value` when `key` is none: a
// history copy can then follow the container by replaying it.
void qz_interpreter_finish_mutation(qz_interpreter* interp, qz_mutation& change, const qz_value& key,
                                    const qz_value& value);
