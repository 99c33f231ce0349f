// Calls of functions, builtins and blueprints, and blueprint initialisers.
#include <algorithm>

#include "core/text.hpp"
#include "interp/builtin.hpp"
#include "interp/interp_internal.hpp"

namespace {

qz_value fail(qz_error& err, const std::string& message) {
    qz_runtime_error(err, message);
    return qz_value();
}

// Shared by direct calls and by a child's call of its parent, so both report a wrong count in the
// same words.
std::string count_message(const std::string& name, size_t expected, size_t got) {
    return qz_format_cut(QZ_MESSAGE_SIZE, "'%s' expected %zu arguments, got %zu", name.c_str(), expected, got);
}

}  // namespace

qz_value qz_call_count_error(qz_error& err, qz_name name, size_t expected, size_t got) {
    return fail(err, count_message(qz_name_text(name), expected, got));
}

qz_value qz_call_depth_error(qz_error& err) { return fail(err, qz_call_depth_message()); }

namespace {

qz_value call_blueprint(qz_interpreter* interp, const qz_value& callee, const qz_value* args, size_t argc,
                        qz_error& err) {
    qz_function_rec* bp = callee.function();
    const qz_node_rare& def = qz_function_def(bp)->rare();
    size_t expected = def.params.size();
    // The count has to match here, because qz_run_blueprint_init does not reject a wrong one.
    if (argc != expected) return qz_call_count_error(err, bp->name(), expected, argc);
    // Held until the object is returned, so the whole initialiser runs inside this one level; a
    // chain of parents takes no further guard of its own.
    qz_call_depth_guard guard(interp);
    if (!guard.ok()) return qz_call_depth_error(err);

    // The object holds its scope's only reference, so that the scope is not
    // let go of (and looked at for a cycle) as the object comes out.
    qz_value object = qz_make_object(bp->name(), qz_scope_new(bp->closure));
    qz_scope* scope = object.object()->scope.get();
    qz_scope_hold_self(scope);  // `self` and `this`
    qz_reserve_as_before(scope, def);
    qz_run_blueprint_init(err, interp, bp, args, argc, scope);
    if (err.failed()) return qz_value();
    qz_remember_entries(scope, def);
    return object;
}

}  // namespace

// Binds the arguments, runs the parent's initialiser in the same scope, then this blueprint's
// body. As the parent does likewise, with C built on B and B on A the bodies run A, B, C and all
// fill one object's scope.
void qz_run_blueprint_init(qz_error& err, qz_interpreter* interp, qz_function_rec* bp, const qz_value* args,
                           size_t argc, qz_scope* scope) {
    qz_node* def = qz_function_def(bp);
    // Keeps the span within both arrays: 3 arguments for 2 parameters bind 2, and 1 argument binds
    // just the first.
    size_t bound = std::min(argc, def->rare().params.size());
    std::span<const qz_name> params{def->rare().params.data(), bound};
    qz_scope_bind_params(scope, params, args, def->rare().params_shape);

    if (def->has_name2) {
        // The parent's name is looked up from the closure, not the object's scope, so a parameter
        // of the same name does not hide it.
        qz_value parent = qz_interpreter_lookup(interp, bp->closure.get(), def->sym2, err);
        if (err.failed()) return;
        if (!parent.is(QZ_BLUEPRINT)) {
            qz_runtime_error(err, qz_format_cut(QZ_MESSAGE_SIZE, "'%s' is not a blueprint", def->name2.c_str()));
            return;
        }
        std::vector<qz_value> parent_args;
        parent_args.reserve(def->items.size());
        for (const qz_node_ref& arg : def->items) {
            // Evaluated in the object's scope, which is why the parameters are bound before this:
            // the parent's arguments can use them.
            parent_args.push_back(qz_interpreter_eval_expr(interp, arg.get(), scope, err));
            if (err.failed()) return;
        }
        qz_function_rec* parent_bp = parent.function();
        size_t expected = qz_function_def(parent_bp)->rare().params.size();
        if (parent_args.size() != expected) {
            qz_runtime_error(err, count_message(qz_name_text(parent_bp->name()), expected, parent_args.size()));
            return;
        }
        // If the child has x = 1 and passes 5 for a parent parameter x, the parent's body sees 5;
        // the binding below then restores 1.
        qz_run_blueprint_init(err, interp, parent_bp, parent_args.data(), parent_args.size(), scope);
        if (err.failed()) return;
        // The child's own arguments win over what the parent set under the same names.
        qz_scope_bind_params(scope, params, args, def->rare().params_shape);
    }

    bool was_function = scope->is_function;
    scope->is_function = true;
    qz_interpreter_exec_stmts(err, interp, def->body, scope, true, 0);
    // Put back on failure too, as nothing returns between setting and restoring the flag.
    scope->is_function = was_function;
    // A return ends only this body: once cleared, a parent's return does not stop the child's
    // body. Other errors stay in err for the caller.
    if (err.kind == QZ_SIG_RETURN) qz_error_ok(err);
}

qz_value qz_interpreter_call_function(qz_interpreter* interp, const qz_value& callee, const qz_value* args, size_t argc,
                                      qz_scope*, qz_error& err) {
    switch (callee.kind()) {
        case QZ_BUILTIN: return qz_call_builtin(interp, callee.builtin()->def, args, argc, err);
        case QZ_FUNCTION:
            // The closure is passed separately because call_callee in eval.cpp can give an
            // object's scope instead, for a shared method; here it is the function's own.
            return qz_call_user_function(interp, callee.function(), callee.function()->closure.get(), args, argc, err);
        case QZ_BLUEPRINT: return call_blueprint(interp, callee, args, argc, err);
        default: return fail(err, "Can only call functions");
    }
}
