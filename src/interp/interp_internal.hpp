// Helpers shared by the interpreter's source files (and a few builtins).
#pragma once

#include <algorithm>
#include <string>

#include "core/sequence.hpp"
#include "interp/interpreter.hpp"

// A node kind that the evaluator or executor has no case for is a fault of the
// interpreter itself. Debug and sanitizer builds stop there with the kind named;
// release builds carry on with none, as a script cannot cause it.
[[noreturn]] void qz_unknown_node_trap(const qz_node* node, const char* walker);
#if !defined(NDEBUG) || defined(QZ_CHECKED)
#define QZ_UNKNOWN_NODE(node, walker) qz_unknown_node_trap(node, walker)
#else
#define QZ_UNKNOWN_NODE(node, walker) ((void)0)
#endif

// The evaluator's cases for operators. Operands that may be numbers are
// tried as numbers first: literals and names on a path that calls nothing,
// arithmetic on them on one of its own. The others, and operands that turn
// out to hold something else, go to the general case.
qz_value qz_eval_binary_leaves(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err);
qz_value qz_eval_binary_arith(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err);
[[gnu::noinline]] qz_value qz_eval_binary_general(qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                                  qz_error& err);
inline qz_value qz_eval_binary(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    switch (node->operands) {
        case QZ_OPERANDS_LEAVES: return qz_eval_binary_leaves(interp, node, scope, err);
        case QZ_OPERANDS_ARITH: return qz_eval_binary_arith(interp, node, scope, err);
        default: return qz_eval_binary_general(interp, node, scope, err);
    }
}

// The evaluator's case for calls, out of line wherever it is taken.
[[gnu::noinline]] qz_value qz_eval_call(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err);

// Evaluates an expression as qz_interpreter_eval_expr does. Numbers, names
// read before, operators and calls are the most common operands, and taking
// them here saves a trip through the dispatcher (for a call, a frame on the
// stack of every nested call).
[[gnu::always_inline]] inline qz_value qz_eval_operand(qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                                       qz_error& err) {
    switch (node->kind) {
        case QZ_NODE_NUMBER: return qz_make_number(node->number);
        case QZ_NODE_NAME:
            if (const qz_value* v = qz_lookup_cache_find(scope, node->lookup)) return *v;
            break;
        case QZ_NODE_BINARY: return qz_eval_binary(interp, node, scope, err);
        case QZ_NODE_CALL: return qz_eval_call(interp, node, scope, err);
        default: break;
    }
    return qz_interpreter_eval_expr(interp, node, scope, err);
}

// The operand's value as qz_eval_operand gives it, borrowed in place when a
// name read finds it (no reference taken: the caller uses it before anything
// else runs), else evaluated into `held`.
inline const qz_value* qz_operand_in_place(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err,
                                           qz_value& held) {
    if (node->kind == QZ_NODE_NAME)
        if (const qz_value* v = qz_lookup_cache_find(scope, node->lookup)) return v;
    held = qz_interpreter_eval_expr(interp, node, scope, err);
    return &held;
}

// The errors of a call given the wrong number of arguments, and of one
// nested past the limit; both give none.
qz_value qz_call_count_error(qz_error& err, qz_name callee, size_t expected, size_t got);
qz_value qz_call_depth_error(qz_error& err);

// A definition's calls (or instances) mostly bind the same names each time:
// the scope's entry array is made the size the last one needed, neither
// grown step by step nor left with unused room (objects are kept in numbers).
[[gnu::always_inline]] inline void qz_reserve_as_before(qz_scope* scope, const qz_node_rare& def) {
    scope->reserve(std::max<size_t>(def.scope_entries, def.params.size()));
}
inline void qz_remember_entries(const qz_scope* scope, const qz_node_rare& def) {
    def.scope_entries = static_cast<uint32_t>(scope->entries().size());
}

// Runs the function `fn` as made in `closure`, which is its own closure but for
// a method that instances share (see qz_shared_method), which runs as made in
// the scope of the entry holding it. Inlined where calls are evaluated, so that a
// call of a function costs no frame of its own.
[[gnu::always_inline]] inline qz_value qz_call_user_function(qz_interpreter* interp, const qz_function_rec* fn,
                                                             qz_scope* closure, const qz_value* args, size_t argc,
                                                             qz_error& err) {
    const qz_node_rare& def = qz_function_def(fn)->rare();
    const qz_name_list& params = def.params;
    if (argc != params.size()) return qz_call_count_error(err, fn->name(), params.size(), argc);
    qz_call_depth_guard guard(interp);
    if (!guard.ok()) return qz_call_depth_error(err);

    qz_scope_ref call_scope = qz_scope_new(qz_scope_ref::share(closure));
    qz_reserve_as_before(call_scope.get(), def);
    qz_scope_bind_params(call_scope.get(), {params.data(), argc}, args, def.params_shape);
    call_scope->is_function = true;
    qz_interpreter_exec_stmts(err, interp, qz_function_def(fn)->body, call_scope.get(), true, 0);
    qz_remember_entries(call_scope.get(), def);
    if (err.kind == QZ_SIG_RETURN) return qz_error_take_return(err);
    if (err.failed()) return qz_value();
    return qz_make_number(0);
}

// The value of a text literal node.
qz_value qz_node_text_value(qz_node* node);

// One whole line of standard input, line feed kept; "" at the end.
std::string qz_read_input_line();

// Runs a blueprint's initialiser (its parents' first) in an object scope.
void qz_run_blueprint_init(qz_error& err, qz_interpreter* interp, qz_function_rec* bp, const qz_value* args,
                           size_t argc, qz_scope* scope);

// qz_assign_name_cached when the cache misses or someone observes the change.
void qz_assign_name_remembering(qz_error& err, qz_interpreter* interp, qz_scope* scope, qz_name name,
                                const qz_value& value, const qz_pos& pos, bool local, qz_lookup_cache& cache);

// qz_interpreter_assign_name for a statement that assigns the name again and
// again: `cache` (the statement node's) remembers the entry it bound. A loop's
// assignments mostly rebind the scope's own entry with nobody tracking or
// watching, which takes no call.
[[gnu::always_inline]] inline void qz_assign_name_cached(qz_error& err, qz_interpreter* interp, qz_scope* scope,
                                                         qz_name name, const qz_value& value, const qz_pos& pos,
                                                         bool local, qz_lookup_cache& cache) {
    qz_scope_entry* own = interp->tracked_vars.empty() && !interp->has_watchers()
                              ? qz_scope_bind_own_cached(scope, local, cache)
                              : nullptr;
    if (!own) return qz_assign_name_remembering(err, interp, scope, name, value, pos, local, cache);
    qz_value old = std::move(own->value);
    own->value = value;
    own->push_earlier(std::move(old));
}

// Runs the definition of a function in an instance's scope, as any
// definition assigns its function: the instances of a blueprint share one
// record of the method until one is looked at (see qz_shared_method).
void qz_define_method(qz_error& err, qz_interpreter* interp, qz_scope* instance, qz_node* def);

// Assigns to a NAME, ATTR or INDEX target.
void qz_assign_target(qz_error& err, qz_interpreter* interp, qz_node* target, const qz_value& value, qz_scope* scope,
                      const qz_pos& pos, bool local);

// The assignment statements: ASSIGN, GLOBAL_ASSIGN, COMPOUND_ASSIGN.
void qz_exec_assignment(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope);

// The tracking and watcher statements: TRACK ... UNWATCH.
void qz_exec_tracking(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope);

// Whether a name is tracked.
bool qz_is_tracked(qz_interpreter* interp, qz_name name);
