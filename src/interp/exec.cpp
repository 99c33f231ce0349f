// Statement execution, statement by statement and in lists.
#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>

#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/host.hpp"
#include "interp/interp_internal.hpp"
#include "platform/os.hpp"
#include "platform/paths.hpp"
#include "runtime/terminal.hpp"

#ifdef QZ_FUZZING
long long g_qz_fuzz_budget = 0;
#endif

namespace {

void fail_at(qz_error& err, const qz_pos& pos, const std::string& message) { qz_runtime_error_at(err, pos, message); }

// Applies the loop outcome rule to one run of a body: true to go on looping.
// A break ends the loop with success (skipping `else`); any other failure ends it.
bool loop_continues(qz_error& err, bool* broke) {
#ifdef QZ_FUZZING
    if (err.ok() && --g_qz_fuzz_budget < 0) qz_runtime_error(err, "Fuzzing budget spent");
#endif
    if (err.kind == QZ_SIG_CONTINUE) {
        qz_error_ok(err);
        return true;
    }
    if (err.kind == QZ_SIG_BREAK) {
        qz_error_ok(err);
        *broke = true;
        return false;
    }
    return err.ok();
}

void finish_loop(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool in_function,
                 int loop_depth, bool broke) {
    if (broke || err.failed()) return;
    qz_interpreter_exec_stmts(err, interp, node->alt, scope, in_function, loop_depth);
}

[[gnu::noinline]] void exec_repeat(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                   bool in_function, int loop_depth) {
    qz_value count = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    if (!count.is_number()) return fail_at(err, node->a->pos, "Repeat count must be a number");
    double n = std::trunc(count.num());
    bool broke = false;
    for (double i = 0; i < n; ++i) {
        qz_interpreter_exec_stmts(err, interp, node->body, scope, in_function, loop_depth + 1);
        if (!loop_continues(err, &broke)) break;
    }
    finish_loop(err, interp, node, scope, in_function, loop_depth, broke);
}

[[gnu::noinline]] void exec_while(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                  bool in_function, int loop_depth) {
    bool broke = false;
    for (;;) {
        qz_value cond = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
        if (err.failed()) return;
        if (!qz_is_truthy(cond)) break;
        qz_interpreter_exec_stmts(err, interp, node->body, scope, in_function, loop_depth + 1);
        if (!loop_continues(err, &broke)) break;
    }
    finish_loop(err, interp, node, scope, in_function, loop_depth, broke);
}

// Whether a counter is a whole number (cheaper than std::round, a library call).
bool is_whole(double h) {
    return std::fabs(h) < 9007199254740992.0 && static_cast<double>(static_cast<long long>(h)) == h;
}

[[gnu::noinline]] void exec_for_range(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                      bool in_function, int loop_depth) {
    qz_value start = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    qz_value end = qz_interpreter_eval_expr(interp, node->b.get(), scope, err);
    if (err.failed()) return;
    qz_value step_value;
    if (node->d) {
        step_value = qz_interpreter_eval_expr(interp, node->d.get(), scope, err);
        if (err.failed()) return;
    }
    if (!start.is_number() || !end.is_number())
        return fail_at(err, node->a->pos, "'for' start and end must be numbers");
    double from = start.num(), to = end.num(), step;
    if (node->d) {
        if (!step_value.is_number()) return fail_at(err, node->d->pos, "'for' step must be a number");
        step = step_value.num();
        if (step == 0) return fail_at(err, node->d->pos, "'for' step cannot be 0");
    } else {
        step = from <= to ? 1 : -1;
    }
    bool broke = false;
    bool ascending = step > 0;
    double bound = ascending ? to + 1e-12 : to - 1e-12;
    // Whole steps from a whole start only meet whole numbers, which need no snapping.
    bool whole_steps = is_whole(from) && is_whole(step);
    for (double h = from; ascending ? h <= bound : h >= bound;) {
        // The counter snaps to a whole number it is within 1e-12 of, so 0 to 1 step 0.1 ends at 1.
        double shown = h;
        if (!whole_steps && !is_whole(h)) {
            double nearest = std::round(h);
            if (std::fabs(h - nearest) <= 1e-12) shown = nearest;
        }
        qz_assign_name_cached(err, interp, scope, node->sym, qz_make_number(shown), node->a->pos, false, node->lookup);
        if (err.failed()) return;
        qz_interpreter_exec_stmts(err, interp, node->body, scope, in_function, loop_depth + 1);
        if (!loop_continues(err, &broke)) break;
        // Past 2^53, or with a step below the counter's precision, adding the
        // step leaves the counter where it is: the loop could never end.
        double next = h + step;
        if (next == h)
            return fail_at(err, (node->d ? node->d : node->a)->pos,
                           qz_format_cut(256, "'for' step is too small to change the counter at %s",
                                         qz_value_display(qz_make_number(h)).c_str()));
        h = next;
    }
    finish_loop(err, interp, node, scope, in_function, loop_depth, broke);
}

// The elements of a list or the keys of a dictionary, fixed before the first
// iteration; false for any other value.
bool iteration_snapshot(const qz_value& v, std::vector<qz_value>* out) {
    switch (v.kind()) {
        case QZ_LIST:
            for (size_t i = 0, n = qz_list_size(v); i < n; ++i) out->push_back(qz_list_get(v, i));
            return true;
        case QZ_DICT:
            for (size_t i = 0, n = qz_dict_size(v); i < n; ++i) out->push_back(qz_dict_entry_at(v, i).key);
            return true;
        default: return false;
    }
}

// The one-byte text of `c`, made once and shared: a loop over a text binds one
// per step, and a text that anything else holds never changes in place.
const qz_value& one_byte_text(char c) {
    // Never destroyed: values may still be released during exit.
    static qz_value* const texts = new qz_value[256];
    qz_value& text = texts[static_cast<unsigned char>(c)];
    if (!text.is_text()) text = qz_make_text(std::string(1, c));
    return text;
}

[[gnu::noinline]] void exec_for_in(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                   bool in_function, int loop_depth) {
    qz_value iterable = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    bool broke = false;
    // One run of the body with `item` bound; false when the loop ends there.
    auto visit = [&](const qz_value& item) {
        qz_assign_name_cached(err, interp, scope, node->sym, item, node->a->pos, false, node->lookup);
        if (err.failed()) return false;
        qz_interpreter_exec_stmts(err, interp, node->body, scope, in_function, loop_depth + 1);
        return loop_continues(err, &broke);
    };
    if (iterable.is_text()) {
        // A text never changes in place, so the loop walks the one it holds
        // byte by byte instead of building every one-byte text up front.
        for (char c : iterable.text())
            if (!visit(one_byte_text(c))) break;
    } else {
        std::vector<qz_value> items;
        if (!iteration_snapshot(iterable, &items))
            return fail_at(err, node->a->pos, "'for ... in' expects an iterable value");
        for (const qz_value& item : items)
            if (!visit(item)) break;
    }
    finish_loop(err, interp, node, scope, in_function, loop_depth, broke);
}

[[gnu::noinline]] void exec_switch(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                   bool in_function, int loop_depth) {
    qz_value subject = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    for (const qz_case& c : node->rare().cases) {
        for (const qz_node_ref& value_node : c.values) {
            qz_value v = qz_interpreter_eval_expr(interp, value_node.get(), scope, err);
            if (err.failed()) return;
            if (qz_values_equal(subject, v))
                return qz_interpreter_exec_stmts(err, interp, c.body, scope, in_function, loop_depth);
        }
    }
    qz_interpreter_exec_stmts(err, interp, node->alt, scope, in_function, loop_depth);
}

[[gnu::noinline]] void exec_try(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool in_function,
                                int loop_depth) {
    qz_error pending;
    qz_interpreter_exec_stmts(pending, interp, node->body, scope, in_function, loop_depth);
    bool catchable = pending.kind >= QZ_ERR_LEXICAL && pending.kind <= QZ_SIG_THROW;
    if (catchable && node->flag) {
        qz_value caught = pending.kind == QZ_SIG_THROW && pending.has_value
                              ? pending.value
                              : qz_make_text(pending.message.empty() ? std::string("Error") : pending.message);
        qz_pos where = pending.pos;
        qz_error_ok(pending);
        if (node->has_name) qz_interpreter_assign_name(pending, interp, scope, node->sym, caught, where, false);
        if (pending.ok()) qz_interpreter_exec_stmts(pending, interp, node->alt, scope, in_function, loop_depth);
    }
    if (!node->rare().final_body.empty()) {
        qz_error finally_outcome;
        qz_interpreter_exec_stmts(finally_outcome, interp, node->rare().final_body, scope, in_function, loop_depth);
        if (finally_outcome.failed()) pending = std::move(finally_outcome);
    }
    err = std::move(pending);
}

void exec_return(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool in_function) {
    if (!in_function) return fail_at(err, node->pos, "'return' can only be used inside a function");
    qz_value v = node->a ? qz_eval_operand(interp, node->a.get(), scope, err) : qz_make_number(0);
    if (err.failed()) return;
    qz_return_signal(err, std::move(v));
}

[[gnu::noinline]] void exec_throw(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value v = node->a ? qz_interpreter_eval_expr(interp, node->a.get(), scope, err) : qz_make_text("Error");
    if (err.failed()) return;
    qz_throw_signal(err, v, &node->pos);
}

void run_script_file(qz_error& err, qz_interpreter* interp, qz_node* node, const std::string& path, qz_scope* scope) {
    if (interp->run_once && qz_str_list_contains(interp->files_run, path)) return;
    if (qz_str_list_contains(interp->active_files, path))
        return fail_at(err, node->a->pos,
                       qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Circular run detected for '%s'", path.c_str()));
    // Nested runs and imports count toward the same depth limit as calls.
    qz_call_depth_guard guard(interp);
    if (!guard.ok()) return fail_at(err, node->pos, qz_nesting_depth_message());
    interp->active_files.push_back(path);
    if (interp->run_once) interp->files_run.push_back(path);
    qz_host_run_file(err, interp, path, scope, true);
    qz_str_list_remove(interp->active_files, path);
}

[[gnu::noinline]] void exec_run(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value target = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    if (target.is_list()) {
        std::vector<std::string> paths;
        for (size_t i = 0, n = qz_list_size(target); i < n; ++i) {
            const qz_value& item = qz_list_get(target, i);
            if (!item.is_text()) return fail_at(err, node->a->pos, "Project file paths must be text");
            paths.push_back(qz_resolve_rel_path(item.text(), node->pos));
        }
        return qz_host_run_project(err, interp, paths, scope);
    }
    if (!target.is_text()) return fail_at(err, node->a->pos, "Filename or project list expected after 'run'");
    std::string path = qz_resolve_rel_path(target.text(), node->pos);
    bool manifest = path.size() > 6 && qz_ends_with(path, ".qzproj");
    if (qz_os_stat(path).is_dir || manifest) return qz_host_run_project(err, interp, {path}, scope);
    run_script_file(err, interp, node, path, scope);
}

// The name an imported file is bound under without `as`: its base name without
// the extension, underscores turned into spaces as identifiers are stored.
qz_name module_binding_name(const std::string& path) {
    std::string_view base = qz_basename(path);
    size_t dot = base.find_last_of('.');
    if (dot != std::string_view::npos) base = base.substr(0, dot);
    return qz_intern_spaced(base);
}

[[gnu::noinline]] void exec_import(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    std::string path = qz_resolve_rel_path(node->name, node->pos);
    if (qz_str_list_contains(interp->active_files, path))
        return fail_at(err, node->pos,
                       qz_format_cut(QZ_LONG_MESSAGE_SIZE, "Circular import detected for '%s'", path.c_str()));
    // Nested runs and imports count toward the same depth limit as calls.
    qz_call_depth_guard guard(interp);
    if (!guard.ok()) return fail_at(err, node->pos, qz_nesting_depth_message());
    qz_scope_ref module = qz_scope_new(qz_scope_ref::share(qz_scope_root(scope)));
    module->is_function = true;
    interp->active_files.push_back(path);
    qz_host_run_file(err, interp, path, module.get(), true);
    module->is_function = false;
    qz_str_list_remove(interp->active_files, path);
    if (err.failed()) return;
    qz_name binding = node->has_name2 ? node->sym2 : module_binding_name(path);
    qz_value object = qz_make_object(binding, module);
    qz_interpreter_assign_name(err, interp, scope, binding, object, node->pos, false);
}

[[gnu::noinline]] void exec_wait(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value duration = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    if (!duration.is_number() || !(duration.num() >= 0))
        return fail_at(err, node->pos, "Wait duration must be a non-negative number");
    double ms = node->name == "ms" ? duration.num() : duration.num() * 1000.0;
    if (ms <= 0) return;
    // Waits longer than a 32-bit millisecond count (about 24 days) are capped there.
    long long left = static_cast<long long>(std::min(ms, 2147483647.0));
    while (left > 0) {
        qz_host_pump_events();
        long long slice = std::min(left, 10LL);
        qz_os_sleep_ms(slice);
        left -= slice;
        if (qz_take_interrupt(err)) return;
    }
    qz_host_pump_events();
}

[[gnu::noinline]] void exec_fuzzy(qz_interpreter* interp, qz_node* node) {
    if (node->name == "strictness")
        interp->fuzzy_strictness = static_cast<int>(std::clamp(std::trunc(node->number), 0.0, 100.0));
    else if (node->name == "hint")
        interp->fuzzy_mode = 1;
    else if (node->name == "auto")
        interp->fuzzy_mode = 2;
    else
        interp->fuzzy_mode = 0;
}

[[gnu::noinline]] void exec_inspect(qz_scope* scope) {
    qz_write_terminal("=== Scope Inspector ===", false);
    for (qz_scope* s = scope; s; s = s->parent.get()) {
        s->for_each_entry([](qz_name name, const qz_scope_entry& e) {
            std::string line = qz_format("  %s (%s) = ", name->text.c_str(), qz_type_name(e.value));
            line += qz_value_repr(e.value);
            if (line.size() >= QZ_LONG_MESSAGE_SIZE) line.resize(QZ_LONG_MESSAGE_SIZE - 1);
            qz_write_terminal(line, false);
        });
    }
}

[[gnu::noinline]] void exec_say(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value v = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    qz_write_terminal(qz_highlight_value(v, true), false);
}

[[gnu::noinline]] void define_callable(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    if (node->kind == QZ_NODE_FUNCTION && scope->object) return qz_define_method(err, interp, scope, node);
    qz_node_head_ref def = qz_node_head_ref::share(node);
    qz_scope_ref closure = qz_scope_ref::share(scope);
    qz_value v = node->kind == QZ_NODE_FUNCTION ? qz_make_function(def, closure) : qz_make_blueprint(def, closure);
    qz_assign_name_cached(err, interp, scope, node->sym, v, node->pos, false, node->lookup);
}

// The statements an `if` runs: its body or its `else` part as the condition
// says; null when the condition fails.
const qz_node_list* if_branch(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value cond = qz_eval_operand(interp, node->a.get(), scope, err);
    if (err.failed()) return nullptr;
    return qz_is_truthy(cond) ? &node->body : &node->alt;
}

// Runs a statement other than `if` (see exec_stmt).
void exec_statement(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool in_function,
                    int loop_depth) {
    switch (node->kind) {
        case QZ_NODE_SAY: return exec_say(err, interp, node, scope);
        case QZ_NODE_EXPR_STMT: {
            qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
            return;
        }
        case QZ_NODE_ASSIGN:
        case QZ_NODE_GLOBAL_ASSIGN:
        case QZ_NODE_COMPOUND_ASSIGN: return qz_exec_assignment(err, interp, node, scope);
        case QZ_NODE_REPEAT: return exec_repeat(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_WHILE: return exec_while(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_FOR_RANGE: return exec_for_range(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_FOR_IN: return exec_for_in(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_FUNCTION:
        case QZ_NODE_BLUEPRINT: return define_callable(err, interp, node, scope);
        case QZ_NODE_SWITCH: return exec_switch(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_TRY: return exec_try(err, interp, node, scope, in_function, loop_depth);
        case QZ_NODE_THROW: return exec_throw(err, interp, node, scope);
        case QZ_NODE_RETURN: return exec_return(err, interp, node, scope, in_function);
        case QZ_NODE_BREAK:
            if (loop_depth == 0) return fail_at(err, node->pos, "'break' can only be used inside a loop");
            qz_break_signal(err);
            return;
        case QZ_NODE_CONTINUE:
            if (loop_depth == 0) return fail_at(err, node->pos, "'continue' can only be used inside a loop");
            qz_continue_signal(err);
            return;
        case QZ_NODE_RUN: return exec_run(err, interp, node, scope);
        case QZ_NODE_IMPORT_NAME:
            return fail_at(err, node->pos,
                           qz_format_cut(QZ_LONG_MESSAGE_SIZE,
                                         "Native C runtime supports .qz file imports (e.g. import \"file.qz\" as "
                                         "alias); Python module '%s' is not available in C mode",
                                         node->name.c_str()));
        case QZ_NODE_IMPORT_PATH: return exec_import(err, interp, node, scope);
        case QZ_NODE_TRACK:
        case QZ_NODE_UNTRACK:
        case QZ_NODE_TRACK_FILE:
        case QZ_NODE_UNTRACK_FILE:
        case QZ_NODE_WATCH:
        case QZ_NODE_UNWATCH: return qz_exec_tracking(err, interp, node, scope);
        case QZ_NODE_WAIT: return exec_wait(err, interp, node, scope);
        case QZ_NODE_FUZZY: return exec_fuzzy(interp, node);
        case QZ_NODE_INSPECT: return exec_inspect(scope);
        case QZ_NODE_TERMINAL:
        case QZ_NODE_GUI_TERMINAL: qz_os_show_console(node->ival != 0); return;
        default: QZ_UNKNOWN_NODE(node, "executor"); return;
    }
}

// What comes before each statement: Ctrl-C stops the program there (false),
// and the cycle check runs when it is due.
inline bool statement_may_start(qz_error& err) {
    if (qz_os_interrupt_pending() && qz_take_interrupt(err)) [[unlikely]]
        return false;
    qz_check_cycles_when_due();
    return true;
}

// Runs one statement of a list. An `if` whose branch is a single statement
// (`if n < 2 then return n end`) runs that statement here, as the next one,
// instead of in a list of its own.
inline void exec_stmt(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope, bool in_function,
                      int loop_depth) {
    // Running out of memory ends the innermost statement with a runtime error,
    // which `try` can catch. By the time it is caught, unwinding has released
    // what the statement was building; the message fits the strings' inline
    // storage, so reporting it needs no memory.
    try {
        for (;;) {
            if (!node) return;
#ifdef QZ_FUZZING
            if (--g_qz_fuzz_budget < 0) {
                qz_error_make(err, QZ_ERR_RUNTIME, &node->pos, "Runtime Error", "Fuzzing budget spent");
                return;
            }
#endif
            if (node->kind != QZ_NODE_IF) return exec_statement(err, interp, node, scope, in_function, loop_depth);
            const qz_node_list* branch = if_branch(err, interp, node, scope);
            if (!branch || branch->empty()) return;
            if (branch->size() > 1)
                return qz_interpreter_exec_stmts(err, interp, *branch, scope, in_function, loop_depth);
            if (!statement_may_start(err)) return;
            node = (*branch)[0].get();
        }
    } catch (const std::bad_alloc&) {
        qz_error_make(err, QZ_ERR_RUNTIME, &node->pos, "Runtime Error", QZ_OUT_OF_MEMORY);
    } catch (const std::length_error&) {  // a size request beyond what a container can hold
        qz_error_make(err, QZ_ERR_RUNTIME, &node->pos, "Runtime Error", QZ_OUT_OF_MEMORY);
    }
}

}  // namespace

void qz_interpreter_exec_stmts(qz_error& err, qz_interpreter* interp, const qz_node_list& stmts, qz_scope* scope,
                               bool in_function, int loop_depth) {
    // Ctrl-C stops the program before its next statement; an empty loop body
    // still gives it a step.
    if (stmts.empty() && qz_os_interrupt_pending()) qz_take_interrupt(err);
    for (const qz_node_ref& stmt : stmts) {
        if (!statement_may_start(err)) return;
        exec_stmt(err, interp, stmt.get(), scope, in_function, loop_depth);
        if (err.failed()) return;
    }
}
