// Assignment: binding names with history, tracking and watchers; index and
// attribute targets; compound assignment.
#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "runtime/terminal.hpp"

namespace {

void track_change(qz_interpreter* interp, qz_name name, const std::string& before, const qz_value& after,
                  const qz_pos* pos) {
    if (!qz_is_tracked(interp, name)) return;
    std::string message = qz_format("%s: %s -> ", name->text.c_str(), before.c_str());
    message += qz_value_repr(after);
    qz_interpreter_add_track_event(interp, message, pos);
}

// A variable that hides a builtin gets one note per name per interpreter.
void warn_if_hiding_builtin(qz_interpreter* interp, qz_name name) {
    const qz_value* global = qz_scope_resolve(interp->globals.get(), name);
    if (!global || !global->is(QZ_BUILTIN)) return;
    if (!qz_str_list_add_unique(interp->warned_builtins, name->text)) return;
    qz_write_terminal(qz_format_cut(512, "\033[33mNote: '%s' is a built-in function. Your variable hides it.\033[0m",
                                    name->text.c_str()),
                      false);
}

}  // namespace

qz_value qz_history_snapshot(const qz_value& old) {
    // A list or dictionary that only its variable holds, with no containers
    // inside, can never change again once replaced: it can go into the history
    // as it is, without a copy.
    if ((old.is_list() || old.is_dict()) && old.heap()->refs == 1) {
        bool flat = true;
        if (old.is_list()) {
            for (size_t i = 0, n = qz_list_size(old); flat && i < n; ++i) {
                const qz_value& item = qz_list_get(old, i);
                flat = !item.is_list() && !item.is_dict();
            }
        } else {
            for (size_t i = 0, n = qz_dict_size(old); flat && i < n; ++i) {
                const qz_value& item = qz_dict_entry_at(old, i).value;
                flat = !item.is_list() && !item.is_dict();
            }
        }
        if (flat) return old;
    }
    return qz_value_copy(old);
}

void qz_interpreter_assign_name(qz_error& err, qz_interpreter* interp, qz_scope* scope, qz_name name,
                                const qz_value& value, const qz_pos& pos, bool local) {
    if (!scope || !name) {
        qz_runtime_error_at(err, pos, "Invalid assignment target");
        return;
    }
    qz_scope* target = scope;
    bool flag = local;
    if (scope->is_function) {
        // A closure writing to its enclosing function's variable, or a method to its object's field.
        qz_scope* owner = qz_scope_owner(scope, name);
        if (owner && owner != scope && owner != interp->globals.get()) {
            qz_scope_entry* e = qz_scope_find_own(owner, name);
            if (e && e->local) target = owner;
        }
        flag = true;
    }
    if (qz_scope_entry* own = qz_scope_find_own(target, name)) {
        // The target already holds the name: it is where the value, the old value
        // and the history all live, so no scope walk is needed.
        qz_value before = qz_history_snapshot(own->value);
        own->value = value;
        if (flag) own->local = true;
        if (qz_is_tracked(interp, name)) track_change(interp, name, qz_value_repr(before), value, &pos);
        qz_entry_push_history(own, std::move(before));
        if (interp->has_watchers()) qz_run_watchers(interp, name, target, flag);
        return;
    }
    const qz_value* old = nullptr;
    if (flag) {
        if (qz_scope_entry* e = qz_scope_find_own(target, name)) old = &e->value;
    } else {
        old = qz_scope_resolve(scope, name);
    }
    qz_scope* history_owner = qz_scope_owner(target, name);

    if (old) {
        qz_value before = qz_history_snapshot(*old);
        qz_scope_set_any(target, name, value, flag);
        if (!history_owner) history_owner = qz_scope_owner(target, name);
        if (qz_is_tracked(interp, name)) track_change(interp, name, qz_value_repr(before), value, &pos);
        qz_scope_push_history(history_owner, name, std::move(before));
    } else {
        qz_scope_set_any(target, name, value, flag);
        warn_if_hiding_builtin(interp, name);
        track_change(interp, name, "<unset>", value, &pos);
    }
    if (interp->has_watchers()) qz_run_watchers(interp, name, target, flag);
}

namespace {

void fail_at(qz_error& err, const qz_pos& pos, const std::string& message) { qz_runtime_error_at(err, pos, message); }

void assign_attr(qz_error& err, qz_interpreter* interp, qz_node* target, const qz_value& value, qz_scope* scope,
                 const qz_pos& pos, bool local) {
    qz_value obj = qz_interpreter_eval_expr(interp, target->a.get(), scope, err);
    if (err.failed()) return;
    if (!obj.is(QZ_OBJECT)) return fail_at(err, pos, "Can only assign properties on blueprint objects");
    // A field always lands in the object's own scope: climbing to an outer
    // variable (or a builtin) of the same name would change that instead.
    qz_scope* fields = obj.object()->scope.get();
    if (qz_scope_entry* field = qz_scope_ensure_entry(fields, target->sym, local || fields->is_function))
        field->value = value;
    if (interp->has_watchers()) qz_interpreter_notify_mutation(interp, obj, nullptr);
}

// Where an index assignment writes: a list position or a dictionary key.
struct index_slot {
    size_t position = 0;  // lists
    qz_value key;         // dictionaries: the key; lists: the position as a number
};

// Checks the container and index before anything changes.
bool resolve_index_slot(qz_error& err, const qz_value& container, const qz_value& index, const qz_pos& pos,
                        index_slot* slot) {
    if (container.is_list()) {
        if (!index.is_number()) return fail_at(err, pos, "List index must be a number"), false;
        if (!qz_normalize_index(index.num(), qz_list_size(container), &slot->position))
            return fail_at(err, pos, "List index out of range"), false;
        slot->key = qz_make_number(static_cast<double>(slot->position));
        return true;
    }
    if (container.is_dict()) {
        if (!qz_is_dict_key_kind(index)) return fail_at(err, pos, QZ_DICT_KEY_MESSAGE), false;
        slot->key = index;
        return true;
    }
    fail_at(err, pos, "Only lists and dictionaries can be changed by index");
    return false;
}

void write_slot(const qz_value& container, const index_slot& slot, const qz_value& value) {
    if (container.is_list())
        qz_list_set(container, slot.position, value);
    else
        qz_dict_set(container, slot.key, value, nullptr);
}

bool holds_containers(const qz_value& v) {
    size_t n = v.is_list() ? qz_list_size(v) : qz_dict_size(v);
    for (size_t i = 0; i < n; ++i) {
        const qz_value& item = v.is_list() ? qz_list_get(v, i) : qz_dict_entry_at(v, i).value;
        if (item.is_list() || item.is_dict()) return true;
    }
    return false;
}

std::unique_ptr<qz_trail>& trail_of(const qz_value& v) { return v.is_list() ? v.list()->trail : v.dict()->trail; }
uint64_t stamp_of(const qz_value& v) { return v.is_list() ? v.list()->stamp : v.dict()->stamp; }

// The newest history value of a variable whose container is about to change,
// made equal to the container's present state. When that value already follows
// the container one change behind (nothing else changed the container since),
// replaying the last change updates it in place; otherwise it is a fresh deep copy
// pushed onto the history. Only the newest history value can ever be read, so
// reusing it loses nothing; a loop filling a list by index stays linear.
qz_value* history_before_change(qz_scope_entry* entry, const qz_value& container, bool* flat) {
    if (entry && !entry->history.empty()) {
        qz_value& newest = entry->history.back();
        if (newest.kind() == container.kind() && newest.heap()->refs == 1) {
            std::unique_ptr<qz_trail>& trail = trail_of(newest);
            if (trail && trail->source == container.heap() && trail->stamp == stamp_of(container)) {
                index_slot replay;
                replay.key = trail->key;
                if (newest.is_list()) replay.position = static_cast<size_t>(trail->key.num());
                write_slot(newest, replay, trail->value);
                trail.reset();
                *flat = true;  // trails are only laid over copies without containers inside
                return &newest;
            }
        }
    }
    if (!entry) return nullptr;
    qz_entry_push_history(entry, qz_value_copy(container));
    *flat = !holds_containers(container);
    return &entry->history.back();
}

void assign_index(qz_error& err, qz_interpreter* interp, qz_node* target, const qz_value& value, qz_scope* scope,
                  const qz_pos& pos) {
    qz_value container = qz_interpreter_eval_expr(interp, target->a.get(), scope, err);
    if (err.failed()) return;
    qz_value index = qz_interpreter_eval_expr(interp, target->b.get(), scope, err);
    if (err.failed()) return;
    index_slot slot;
    if (!resolve_index_slot(err, container, index, pos, &slot)) return;

    if (target->a->kind != QZ_NODE_NAME) {
        // An element of a list or a field of an object: only watchers can see the change.
        qz_value before = interp->has_watchers() ? qz_value_copy(container) : qz_value();
        write_slot(container, slot, value);
        if (interp->has_watchers()) qz_interpreter_notify_mutation(interp, container, &before);
        return;
    }
    qz_name name = target->a->sym;
    qz_scope* owner = qz_scope_owner(scope, name);
    bool flat = false;
    qz_value* before = history_before_change(qz_scope_find_own(owner, name), container, &flat);
    std::string before_text = before && qz_is_tracked(interp, name) ? qz_value_repr(*before) : std::string();
    write_slot(container, slot, value);
    if (before && flat && !value.is_list() && !value.is_dict()) {
        // The history copy can follow the container: record the change to replay.
        trail_of(*before) =
            std::make_unique<qz_trail>(qz_trail{container.heap(), stamp_of(container), slot.key, value});
    }
    if (qz_is_tracked(interp, name)) track_change(interp, name, before_text, container, &pos);
    if (interp->has_watchers()) qz_run_watchers(interp, name, scope, false);
}

// The value of `current op= operand`, or false with err filled.
bool compound_result(int op, const qz_value& current, const qz_value& operand, qz_value* out, qz_error& err,
                     const qz_pos& pos) {
    if (op == QZ_OP_PLUS && current.is_text()) {
        *out = qz_make_text(current.text() + (operand.is_text() ? operand.text() : qz_value_display(operand)));
        return true;
    }
    if (op == QZ_OP_PLUS && current.is_list() && operand.is_list()) {
        qz_value list = qz_make_list(qz_list_size(current) + qz_list_size(operand));
        for (size_t i = 0, n = qz_list_size(current); i < n; ++i) qz_list_push(list, qz_list_get(current, i));
        for (size_t i = 0, n = qz_list_size(operand); i < n; ++i) qz_list_push(list, qz_list_get(operand, i));
        *out = std::move(list);
        return true;
    }
    if (op == QZ_OP_MUL && current.is_text() && operand.is_number()) {
        size_t n = 0;
        if (!qz_repeat_count(operand.num(), &n, err)) {
            err.pos = pos;
            return false;
        }
        *out = qz_make_text(qz_repeat_text(current.text(), n));
        return true;
    }
    if (current.is_number() && operand.is_number()) {
        double r = qz_interpreter_arith(op, current.num(), operand.num(), &err);
        if (err.failed()) {
            err.pos = pos;
            return false;
        }
        *out = qz_make_number(r);
        return true;
    }
    qz_runtime_error_at(err, pos, "Compound assignment needs numbers (or text/lists with += / *=)");
    return false;
}

void exec_compound(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value operand = qz_interpreter_eval_expr(interp, node->b.get(), scope, err);
    if (err.failed()) return;
    qz_value current = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    qz_value result;
    if (!compound_result(node->op, current, operand, &result, err, node->pos)) return;
    current = qz_value();  // a list no longer held here needs no history copy
    qz_assign_target(err, interp, node->a.get(), result, scope, node->pos, false);
}

void exec_global(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value value = qz_interpreter_eval_expr(interp, node->b.get(), scope, err);
    if (err.failed()) return;
    qz_name name = node->a->sym;
    qz_scope* target = qz_scope_owner(scope, name);
    if (!target) target = qz_scope_root(scope);
    qz_interpreter_assign_name(err, interp, target, name, value, node->pos, true);
}

}  // namespace

void qz_assign_target(qz_error& err, qz_interpreter* interp, qz_node* target, const qz_value& value, qz_scope* scope,
                      const qz_pos& pos, bool local) {
    switch (target->kind) {
        case QZ_NODE_NAME: return qz_interpreter_assign_name(err, interp, scope, target->sym, value, pos, local);
        case QZ_NODE_ATTR: return assign_attr(err, interp, target, value, scope, pos, local);
        case QZ_NODE_INDEX: return assign_index(err, interp, target, value, scope, pos);
        default: return fail_at(err, pos, "Invalid assignment target");
    }
}

void qz_exec_assignment(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    switch (node->kind) {
        case QZ_NODE_ASSIGN: {
            qz_value value = qz_interpreter_eval_expr(interp, node->b.get(), scope, err);
            if (err.failed()) return;
            return qz_assign_target(err, interp, node->a.get(), value, scope, node->pos, node->flag != 0);
        }
        case QZ_NODE_GLOBAL_ASSIGN: return exec_global(err, interp, node, scope);
        default: return exec_compound(err, interp, node, scope);
    }
}
