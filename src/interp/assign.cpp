// Assignment: binding names with history, tracking and watchers; index and
// attribute targets; compound assignment.
#include <algorithm>

#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "runtime/terminal.hpp"

namespace {

// A variable that hides a builtin gets one note per name per interpreter.
void warn_if_hiding_builtin(qz_interpreter* interp, qz_name name) {
    if (!name->bound_in_root) return;
    const qz_value* global = qz_scope_resolve(interp->globals.get(), name);
    if (!global || !global->is(QZ_BUILTIN)) return;
    if (!qz_str_list_add_unique(interp->warned_builtins, name->text)) return;
    qz_write_terminal(qz_format_cut(QZ_LONG_MESSAGE_SIZE,
                                    "\033[33mNote: '%s' is a built-in function. Your variable hides it.\033[0m",
                                    name->text.c_str()),
                      false);
}

[[gnu::noinline]] void track_change(qz_interpreter* interp, qz_name name, const qz_value* before, const qz_value& after,
                                    const qz_pos& pos) {
    std::string message = name->text + ": " + (before ? qz_value_repr(*before) : std::string("<unset>")) + " -> ";
    message += qz_value_repr(after);
    qz_interpreter_add_track_event(interp, message, &pos);
}

// One change of a variable, seen by its observers in this order: the tracking
// log gets "name: before -> after" ("<unset>" for a new variable; `before` is
// the earlier value as the history keeps it, so watchers read it as the
// previous value), and the watchers of the binding run.
inline void record_change(qz_interpreter* interp, qz_name name, qz_scope* owner, const qz_value* before,
                          const qz_value& after, const qz_pos& pos) {
    if (!interp->tracked_vars.empty() && qz_is_tracked(interp, name)) track_change(interp, name, before, after, pos);
    if (interp->has_watchers()) qz_run_watchers(interp, name, owner, true);
}

// Whether record_change would show a change of the variable to anyone.
inline bool change_observed(qz_interpreter* interp, qz_name name) {
    return interp->has_watchers() || (!interp->tracked_vars.empty() && qz_is_tracked(interp, name));
}

}  // namespace

namespace {

[[gnu::noinline]] void assign_created(qz_interpreter* interp, const qz_binding& binding, qz_name name,
                                      const qz_value& value, const qz_pos& pos) {
    binding.entry->value = value;
    warn_if_hiding_builtin(interp, name);
    record_change(interp, name, binding.scope, nullptr, value, pos);
}

// Stores the value in the entry an assignment bound; the replaced value goes
// into the entry's history.
inline void assign_bound(qz_error& err, qz_interpreter* interp, const qz_binding& binding, qz_name name,
                         const qz_value& value, const qz_pos& pos) {
    if (!binding.entry) {
        qz_runtime_error_at(err, pos, "Invalid assignment target");
        return;
    }
    if (binding.created) return assign_created(interp, binding, name, value, pos);
    qz_value old = std::move(binding.entry->value);
    binding.entry->value = value;
    binding.entry->push_earlier(std::move(old));
    if (change_observed(interp, name))
        record_change(interp, name, binding.scope, binding.entry->newest_earlier(), value, pos);
}

}  // namespace

void qz_interpreter_assign_name(qz_error& err, qz_interpreter* interp, qz_scope* scope, qz_name name,
                                const qz_value& value, const qz_pos& pos, bool local) {
    assign_bound(err, interp, qz_scope_bind(scope, name, local), name, value, pos);
}

void qz_assign_name_remembering(qz_error& err, qz_interpreter* interp, qz_scope* scope, qz_name name,
                                const qz_value& value, const qz_pos& pos, bool local, qz_lookup_cache& cache) {
    assign_bound(err, interp, qz_scope_bind_cached(scope, name, local, cache), name, value, pos);
}

void qz_define_method(qz_error& err, qz_interpreter* interp, qz_scope* instance, qz_node* def) {
    qz_binding binding = qz_scope_bind_cached(instance, def->sym, false, def->lookup);
    // The shared record stands for a function made in the scope whose entry
    // holds it, so only the instance's own entries may hold it.
    qz_node_head_ref head = qz_node_head_ref::share(def);
    qz_value method = binding.scope == instance ? qz_shared_method(head)
                                                : qz_make_function(std::move(head), qz_scope_ref::share(instance));
    assign_bound(err, interp, binding, def->sym, method, def->pos);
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
    if (interp->has_watchers()) {
        qz_mutation change = qz_interpreter_begin_mutation(interp, obj);
        qz_interpreter_finish_mutation(interp, change);
    }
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

// The newest history value of a variable whose container is about to change,
// made equal to the container's present state: brought up to date when it
// follows the container (see qz_history), otherwise a copy pushed onto the history.
qz_value* history_before_change(qz_scope_entry* entry, const qz_value& container) {
    if (!entry) return nullptr;
    qz_history& history = entry->history();
    if (qz_value* newest = history.catch_up(container)) return newest;
    history.push_copy(container);
    return history.newest();
}

void assign_index(qz_error& err, qz_interpreter* interp, qz_node* target, const qz_value& value, qz_scope* scope,
                  const qz_pos& pos) {
    qz_value container = qz_eval_operand(interp, target->a.get(), scope, err);
    if (err.failed()) return;
    qz_value index = qz_eval_operand(interp, target->b.get(), scope, err);
    if (err.failed()) return;
    index_slot slot;
    if (!resolve_index_slot(err, container, index, pos, &slot)) return;

    if (target->a->kind != QZ_NODE_NAME) {
        // An element of a list or a field of an object: only watchers can see the change.
        qz_mutation change = qz_interpreter_begin_mutation(interp, container);
        write_slot(container, slot, value);
        qz_interpreter_finish_mutation(interp, change, slot.key, value);
        return;
    }
    qz_name name = target->a->sym;
    // Reading the container just now left where the name lives in the read's cache.
    qz_binding variable = qz_lookup_cache_binding(scope, target->a->lookup);
    if (!variable.entry) variable = qz_scope_lookup(scope, name);
    qz_value* before = history_before_change(variable.entry, container);
    write_slot(container, slot, value);
    if (before) variable.entry->history().follow(container, slot.key, value);
    record_change(interp, name, variable.scope, before, container, pos);
}

// What `text += operand` adds: the operand's text, or how it displays.
std::string_view text_tail(const qz_value& operand, std::string* shown) {
    if (operand.is_text()) return operand.text();
    *shown = qz_value_display(operand);
    return *shown;
}

// The value of `current op= operand`, or false with err filled.
bool compound_result(int op, const qz_value& current, const qz_value& operand, qz_value* out, qz_error& err,
                     const qz_pos& pos) {
    if (op == QZ_OP_PLUS && current.is_text()) {
        std::string shown;
        std::string_view tail = text_tail(operand, &shown);
        std::string joined;
        joined.reserve(current.text().size() + tail.size());
        joined.append(current.text()).append(tail);
        *out = qz_make_text(std::move(joined));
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

// `name += operand` where the scope's own variable holds `current`, a text
// that nothing else holds: the text grows in place (its history keeps the
// replaced text as a view), so a loop of appends costs linear time. False,
// with nothing changed, when that does not apply.
bool append_to_own_text(qz_interpreter* interp, qz_node* node, qz_scope* scope, const qz_value& operand,
                        qz_value& current) {
    if (node->op != QZ_OP_PLUS || node->a->kind != QZ_NODE_NAME) return false;
    qz_name name = node->a->sym;
    // The variable read is the one written only when the scope owns it.
    qz_scope_entry* own = qz_scope_find_own(scope, name);
    if (!own || !own->value.same_record(current)) return false;
    std::string shown;
    std::string_view tail = text_tail(operand, &shown);
    qz_binding binding = qz_scope_bind(scope, name, false);  // sets the local mark as any assignment does
    current = qz_value();                                    // the variable's own reference is the one that counts
    if (!binding.entry->history().grow_text(binding.entry->value, tail)) {
        current = binding.entry->value;
        return false;
    }
    if (change_observed(interp, name))
        record_change(interp, name, binding.scope, binding.entry->newest_earlier(), binding.entry->value, node->pos);
    return true;
}

void exec_compound(qz_error& err, qz_interpreter* interp, qz_node* node, qz_scope* scope) {
    qz_value operand = qz_eval_operand(interp, node->b.get(), scope, err);
    if (err.failed()) return;
    qz_value current = qz_eval_operand(interp, node->a.get(), scope, err);
    if (err.failed()) return;
    if (current.is_text() && append_to_own_text(interp, node, scope, operand, current)) return;
    qz_value result;
    if (!compound_result(node->op, current, operand, &result, err, node->pos)) return;
    current = qz_value();  // a list no longer held here needs no history copy
    qz_node* target = node->a.get();
    if (target->kind == QZ_NODE_NAME)
        return qz_assign_name_cached(err, interp, scope, target->sym, result, node->pos, false, node->lookup);
    qz_assign_target(err, interp, target, result, scope, node->pos, false);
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
            qz_value value = qz_eval_operand(interp, node->b.get(), scope, err);
            if (err.failed()) return;
            qz_node* target = node->a.get();
            if (target->kind == QZ_NODE_NAME)
                return qz_assign_name_cached(err, interp, scope, target->sym, value, node->pos, node->flag != 0,
                                             node->lookup);
            return qz_assign_target(err, interp, target, value, scope, node->pos, node->flag != 0);
        }
        case QZ_NODE_GLOBAL_ASSIGN: return exec_global(err, interp, node, scope);
        default: return exec_compound(err, interp, node, scope);
    }
}
