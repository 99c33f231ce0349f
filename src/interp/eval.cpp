// Expression evaluation: one function that dispatches on the node kind.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "core/render.hpp"
#include "core/text.hpp"
#include "interp/interp_internal.hpp"
#include "platform/os.hpp"
#include "runtime/random.hpp"
#include "runtime/terminal.hpp"

namespace {

// The helpers below stay out of line so that the dispatcher, entered for every
// node, keeps a small frame: names and numbers are the most common nodes.

qz_value fail_at(qz_error& err, const qz_node* node, const std::string& message) {
    qz_error_make(err, QZ_ERR_RUNTIME, &node->pos, "Runtime Error", message);
    return qz_value();
}

// Gives an error that came back from a lookup, call or operation the node's
// position when it has none yet.
qz_value failed_at(qz_error& err, const qz_node* node) {
    qz_error_set_pos_if_absent(err, node->pos);
    return qz_value();
}

[[gnu::noinline]] qz_value eval_interp_text(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    std::string out;
    for (const qz_interp_part& part : node->rare().parts) {
        if (!part.is_expr) {
            out += part.text;
            continue;
        }
        qz_value v = qz_interpreter_eval_expr(interp, part.expr.get(), scope, err);
        if (err.failed()) return qz_value();
        qz_append_display(out, v);
    }
    return qz_make_text(std::move(out));
}

[[gnu::noinline]] qz_value eval_unary(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value v = qz_eval_operand(interp, node->a.get(), scope, err);
    if (err.failed()) return qz_value();
    if (node->op == QZ_OP_NOT) return qz_make_bool(!qz_is_truthy(v));
    if (!v.is_number()) return fail_at(err, node, "Operation not supported");
    return node->op == QZ_OP_MINUS ? qz_make_number(-v.num()) : v;
}

qz_value binary_plus(const qz_value& a, const qz_value& b) {
    if (a.is_text() || b.is_text()) {
        std::string out;
        qz_append_display(out, a);
        qz_append_display(out, b);
        return qz_make_text(std::move(out));
    }
    if (a.is_list() && b.is_list()) {
        size_t na = qz_list_size(a), nb = qz_list_size(b);
        qz_value out = qz_make_list(na + nb);
        for (size_t i = 0; i < na; ++i) qz_list_push(out, qz_list_get(a, i));
        for (size_t i = 0; i < nb; ++i) qz_list_push(out, qz_list_get(b, i));
        return out;
    }
    return qz_value();  // caller reports the unsupported pairing
}

// A text or list repeated by a number; false when the pairing is not a
// repetition. A bad count fails err instead.
bool binary_mul(const qz_value& a, const qz_value& b, qz_value* out, qz_error& err) {
    bool text = (a.is_text() && b.is_number()) || (a.is_number() && b.is_text());
    if (!text && !(a.is_list() && b.is_number())) return false;
    const qz_value& unit = a.is_number() ? b : a;
    size_t count = 0;
    if (!qz_repeat_count((a.is_number() ? a : b).num(), &count, err)) return true;
    if (text) {
        *out = qz_make_text(qz_repeat_text(unit.text(), count));
        return true;
    }
    size_t len = qz_list_size(unit);
    // The room checked is in bytes: each item takes a whole value.
    qz_value list = qz_make_list(qz_repeat_size(len * sizeof(qz_value), count) / sizeof(qz_value));
    for (size_t r = 0; r < count; ++r)
        for (size_t i = 0; i < len; ++i) qz_list_push(list, qz_list_get(unit, i));
    *out = std::move(list);
    return true;
}

qz_value compare(int op, const qz_value& a, const qz_value& b, qz_node* node, qz_error& err) {
    if (a.is_number() && b.is_number()) {
        double x = a.num(), y = b.num();
        switch (op) {
            case QZ_OP_LT: return qz_make_bool(x < y);
            case QZ_OP_GT: return qz_make_bool(x > y);
            case QZ_OP_LTE: return qz_make_bool(x <= y);
            default: return qz_make_bool(x >= y);
        }
    }
    if (a.is_text() && b.is_text()) {
        int c = a.text().compare(b.text());
        switch (op) {
            case QZ_OP_LT: return qz_make_bool(c < 0);
            case QZ_OP_GT: return qz_make_bool(c > 0);
            case QZ_OP_LTE: return qz_make_bool(c <= 0);
            default: return qz_make_bool(c >= 0);
        }
    }
    return fail_at(err, node, "Operation not supported");
}

// Works out an operand that is a number literal, a name read before holding a
// number, or arithmetic on such operands. False when something in it is not
// a number or a remainder divides by 0; as nothing in it has an effect, the
// general case can then evaluate it again from the start.
bool pure_arith(const qz_node* node, const qz_scope* scope, double* out);

// A number literal, or a name read before holding a number: found without a call.
[[gnu::always_inline]] inline bool leaf_number(const qz_node* node, const qz_scope* scope, double* out) {
    switch (node->kind) {
        case QZ_NODE_NUMBER: *out = node->number; return true;
        case QZ_NODE_NAME: {
            // Only a number is taken, so the entry is looked at as it is.
            const qz_scope_entry* e = qz_lookup_cache_entry(scope, node->lookup);
            if (!e || !e->value.is_number()) return false;
            *out = e->value.num();
            return true;
        }
        default: return false;
    }
}

[[gnu::always_inline]] inline bool pure_operand(const qz_node* node, const qz_scope* scope, double* out) {
    if (node->kind == QZ_NODE_BINARY) return node->arith_only && pure_arith(node, scope, out);
    return leaf_number(node, scope, out);
}

// An arith_only node.
bool pure_arith(const qz_node* node, const qz_scope* scope, double* out) {
    double x, y;
    return pure_operand(node->a.get(), scope, &x) && pure_operand(node->b.get(), scope, &y) &&
           qz_arith_unfailing(node->op, x, y, out);
}

// The comparisons of two numbers and the arithmetic on them that cannot fail;
// none for every other operator and for a remainder by 0.
[[gnu::always_inline]] inline qz_value number_operator(int op, double x, double y) {
    switch (op) {
        case QZ_OP_EE: return qz_make_bool(x == y);
        case QZ_OP_NE: return qz_make_bool(!(x == y));
        case QZ_OP_LT: return qz_make_bool(x < y);
        case QZ_OP_GT: return qz_make_bool(x > y);
        case QZ_OP_LTE: return qz_make_bool(x <= y);
        case QZ_OP_GTE: return qz_make_bool(x >= y);
        default: {
            double r;
            return qz_arith_unfailing(op, x, y, &r) ? qz_make_number(r) : qz_value();
        }
    }
}

// The operator worked out on operands that `operand` reads as numbers, or
// else by the general case.
template <bool (*operand)(const qz_node*, const qz_scope*, double*)>
[[gnu::always_inline]] inline qz_value numbers_or_general(qz_interpreter* interp, qz_node* node, qz_scope* scope,
                                                          qz_error& err) {
    double x, y;
    if (operand(node->a.get(), scope, &x) && operand(node->b.get(), scope, &y)) {
        qz_value result = number_operator(node->op, x, y);
        if (!result.is_none()) return result;
    }
    return qz_eval_binary_general(interp, node, scope, err);
}

}  // namespace

// `n - 1`, `i < count`: both operands literals or names.
qz_value qz_eval_binary_leaves(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    return numbers_or_general<leaf_number>(interp, node, scope, err);
}

// `total + (i * j) % 7`: arithmetic inside.
qz_value qz_eval_binary_arith(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    return numbers_or_general<pure_operand>(interp, node, scope, err);
}

namespace {

// An operand of the general case. Arithmetic on literals and names was tried
// as a whole by qz_eval_binary_arith already, so it goes straight to the
// general case: trying each part again would make long sums cost quadratic time.
qz_value general_operand(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    if (node->kind == QZ_NODE_BINARY && node->arith_only) return qz_eval_binary_general(interp, node, scope, err);
    return qz_eval_operand(interp, node, scope, err);
}

}  // namespace

qz_value qz_eval_binary_general(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    int op = node->op;
    if (op == QZ_OP_AND || op == QZ_OP_OR) {
        qz_value left = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
        if (err.failed()) return qz_value();
        bool truthy = qz_is_truthy(left);
        if (op == QZ_OP_AND ? !truthy : truthy) return qz_make_bool(truthy);
        qz_value right = qz_interpreter_eval_expr(interp, node->b.get(), scope, err);
        if (err.failed()) return qz_value();
        return qz_make_bool(qz_is_truthy(right));
    }
    qz_value a = general_operand(interp, node->a.get(), scope, err);
    if (err.failed()) return qz_value();
    qz_value b = general_operand(interp, node->b.get(), scope, err);
    if (err.failed()) return qz_value();

    // Numbers first: the common case of loops and arithmetic.
    if (a.is_number() && b.is_number()) {
        double x = a.num(), y = b.num();
        qz_value result = number_operator(op, x, y);
        if (!result.is_none()) return result;
        if (op != QZ_OP_IN && op != QZ_OP_NOT_IN) {
            double r = qz_interpreter_arith_checked(op, x, y, &err);
            if (err.failed()) return failed_at(err, node);
            return qz_make_number(r);
        }
    }
    switch (op) {
        case QZ_OP_EE: return qz_make_bool(qz_values_equal(a, b));
        case QZ_OP_NE: return qz_make_bool(!qz_values_equal(a, b));
        case QZ_OP_LT:
        case QZ_OP_GT:
        case QZ_OP_LTE:
        case QZ_OP_GTE: return compare(op, a, b, node, err);
        case QZ_OP_IN:
        case QZ_OP_NOT_IN: {
            bool found = false;
            if (!qz_in_container(a, b, &found, err)) return failed_at(err, node);
            return qz_make_bool(op == QZ_OP_IN ? found : !found);
        }
        case QZ_OP_PLUS: {
            qz_value r = binary_plus(a, b);
            if (r.is_none()) return fail_at(err, node, "Operation not supported");
            return r;
        }
        case QZ_OP_MUL: {
            qz_value r;
            if (!binary_mul(a, b, &r, err)) return fail_at(err, node, "Operation not supported");
            if (err.failed()) return failed_at(err, node);
            return r;
        }
        default: return fail_at(err, node, "Operation not supported");
    }
}

namespace {

qz_value eval_history(qz_node* at, qz_scope* scope, qz_name name, qz_error& err) {
    const qz_value* last = qz_scope_get_last_history(scope, name);
    if (!last)
        return fail_at(err, at,
                       qz_format_cut(QZ_MESSAGE_SIZE, "No previous value for '%s'", qz_name_text(name).c_str()));
    return qz_value_copy(*last);
}

// Most calls pass a few arguments: they are held on the stack, and only as
// many values as were given are made and let go.
constexpr size_t SMALL_ARGS = 4;
class small_args {
public:
    small_args() = default;
    small_args(const small_args&) = delete;
    small_args& operator=(const small_args&) = delete;
    ~small_args() {
        for (size_t i = 0; i < count_; ++i) data()[i].~qz_value();
    }
    void push(qz_value v) { new (&room_[count_++ * sizeof(qz_value)]) qz_value(std::move(v)); }
    qz_value* data() { return std::launder(reinterpret_cast<qz_value*>(room_)); }

private:
    alignas(qz_value) unsigned char room_[SMALL_ARGS * sizeof(qz_value)];
    size_t count_ = 0;
};

// Calls what a call's callee gave: `instance` is the object's scope when that
// is a method its instances share, taken from the object's field as it is, and
// which then runs as the function made in that scope.
[[gnu::always_inline]] inline qz_value call_callee(qz_interpreter* interp, qz_node* node, const qz_value& fn,
                                                   qz_scope* instance, const qz_value* args, size_t argc,
                                                   qz_scope* scope, qz_error& err) {
    qz_scope* closure = instance ? instance : fn.is(QZ_FUNCTION) ? fn.function()->closure.get() : nullptr;
    qz_value result = closure ? qz_call_user_function(interp, fn.function(), closure, args, argc, err)
                              : qz_interpreter_call_function(interp, fn, args, argc, scope, err);
    if (err.failed()) return failed_at(err, node);
    return result;
}

[[gnu::noinline]] qz_value call_with_many_args(qz_interpreter* interp, qz_node* node, const qz_value& fn,
                                               qz_scope* instance, qz_scope* scope, qz_error& err) {
    std::vector<qz_value> args;
    args.reserve(node->items.size());
    for (const qz_node_ref& item : node->items) {
        args.push_back(qz_eval_operand(interp, item.get(), scope, err));
        if (err.failed()) return qz_value();
    }
    return call_callee(interp, node, fn, instance, args.data(), args.size(), scope, err);
}

// Evaluates the call's arguments and calls `fn` with them (see call_callee).
[[gnu::always_inline]] inline qz_value call_with_args(qz_interpreter* interp, qz_node* node, const qz_value& fn,
                                                      qz_scope* instance, qz_scope* scope, qz_error& err) {
    size_t argc = node->items.size();
    if (argc > SMALL_ARGS) return call_with_many_args(interp, node, fn, instance, scope, err);
    small_args args;
    for (size_t i = 0; i < argc; ++i) {
        args.push(qz_eval_operand(interp, node->items[i].get(), scope, err));
        if (err.failed()) return qz_value();
    }
    return call_callee(interp, node, fn, instance, args.data(), argc, scope, err);
}

qz_value eval_attr(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err,
                   qz_scope_ref* instance = nullptr);

// A call of an object's field: a method the object's instances share is
// called without making the object's own function.
[[gnu::noinline]] qz_value eval_field_call(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_scope_ref instance;
    qz_value fn = eval_attr(interp, node->a.get(), scope, err, &instance);
    if (err.failed()) return qz_value();
    return call_with_args(interp, node, fn, instance.get(), scope, err);
}

[[gnu::noinline]] qz_value eval_index(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value obj = qz_eval_operand(interp, node->a.get(), scope, err);
    if (err.failed()) return qz_value();
    qz_value index = qz_eval_operand(interp, node->b.get(), scope, err);
    if (err.failed()) return qz_value();
    if (node->flag == 0 && node->a->kind == QZ_NODE_NAME && index.is_number() && index.num() == -1)
        return eval_history(node, scope, node->a->sym, err);

    switch (obj.kind()) {
        case QZ_LIST: {
            if (!index.is_number()) return fail_at(err, node, "List index must be a number");
            size_t pos;
            if (!qz_normalize_index(index.num(), qz_list_size(obj), &pos))
                return fail_at(err, node, "List index out of range");
            return qz_list_get(obj, pos);
        }
        case QZ_TEXT: {
            if (!index.is_number()) return fail_at(err, node, "Text index must be a number");
            size_t pos;
            if (!qz_normalize_index(index.num(), obj.text().size(), &pos))
                return fail_at(err, node, "Text index out of range");
            return qz_make_text(std::string_view(obj.text()).substr(pos, 1));
        }
        case QZ_DICT: {
            const qz_value* found = qz_dict_get(obj, index, &err);
            if (err.failed()) return failed_at(err, node);
            if (!found)
                return fail_at(err, node,
                               qz_format_cut(QZ_MESSAGE_SIZE, "Key %s not found in dictionary",
                                             qz_value_repr(index).c_str()));
            return *found;
        }
        default:
            return fail_at(err, node,
                           qz_format_cut(QZ_MESSAGE_SIZE, "Value of type '%s' cannot be indexed", qz_type_name(obj)));
    }
}

// One slice position after evaluation: absent, or a number truncated toward
// zero (NaN fails like a value that is not a number).
bool slice_part(const qz_value* v, bool* present, long long* out) {
    *present = v != nullptr;
    if (!v) return true;
    return v->is_number() && qz_to_position(v->num(), out);
}

[[gnu::noinline]] qz_value eval_slice(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value obj = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return qz_value();
    // Every present part is evaluated before any is checked, so a failing stop
    // or step reports its own error even when the start is not a number.
    qz_node* part_nodes[3] = {node->b.get(), node->c.get(), node->d.get()};
    qz_value parts[3];
    for (int i = 0; i < 3; ++i) {
        if (!part_nodes[i]) continue;
        parts[i] = qz_interpreter_eval_expr(interp, part_nodes[i], scope, err);
        if (err.failed()) return qz_value();
    }
    qz_slice_spec spec;
    if (!slice_part(part_nodes[0] ? &parts[0] : nullptr, &spec.has_start, &spec.start) ||
        !slice_part(part_nodes[1] ? &parts[1] : nullptr, &spec.has_stop, &spec.stop) ||
        !slice_part(part_nodes[2] ? &parts[2] : nullptr, &spec.has_step, &spec.step))
        return fail_at(err, node, "Slice positions must be numbers");
    if (!spec.has_step) spec.step = 1;
    if (spec.step == 0) return fail_at(err, node, "Slice step cannot be zero");
    if (!obj.is_list() && !obj.is_text()) return fail_at(err, node, "Only lists and text can be sliced");
    return qz_slice_value(obj, spec);
}

// The field an ATTR node names in an object's own scope (never self/this), or null.
const qz_scope_entry* object_field(qz_scope* fields, qz_node* attr) {
    if (const qz_scope_entry* cached = qz_lookup_cache_entry(fields, attr->lookup)) return cached;
    const qz_names_t& names = qz_names();
    qz_name spaced = attr->sym;
    if (spaced == names.self || spaced == names.this_) return nullptr;
    const qz_scope_entry* field = qz_scope_find_own(fields, spaced);
    // A field bound under the name as written (with underscores) counts too; the
    // one bound first wins.
    if (attr->sym2 != spaced && attr->sym2 != names.self && attr->sym2 != names.this_)
        if (const qz_scope_entry* written = qz_scope_find_own(fields, attr->sym2))
            if (!field || written < field) field = written;
    if (field) qz_lookup_cache_remember_own(attr->lookup, fields, field);
    return field;
}

// An attribute read. With `instance` given (the callee of a call), a method
// that the object's instances share is given as it is, with the object's scope
// in `instance`, so that calling it makes no function of the object's own.
[[gnu::noinline]] qz_value eval_attr(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err,
                                     qz_scope_ref* instance) {
    // The object is only looked into: borrowing it spares a method call the
    // release check a dropped reference to an object costs.
    qz_value held;
    const qz_value& obj = *qz_operand_in_place(interp, node->a.get(), scope, err, held);
    if (err.failed()) return qz_value();
    if (!obj.is(QZ_OBJECT)) return fail_at(err, node, "Attributes are only available on blueprint objects");
    qz_scope* fields = obj.object()->scope.get();
    if (const qz_scope_entry* field = object_field(fields, node)) {
        if (!instance || !qz_is_shared_method(field->value)) return qz_entry_read(fields, *field);
        *instance = qz_scope_ref::share(fields);
        return field->value;
    }
    return fail_at(err, node,
                   qz_format_cut(QZ_MESSAGE_SIZE, "'%s' has no property '%s'",
                                 qz_name_text(obj.object()->blueprint_name).c_str(), node->name.c_str()));
}

[[gnu::noinline]] qz_value eval_chance(qz_node* node, qz_error& err) {
    double percent = node->number;
    if (percent < 0 || percent > 100) return fail_at(err, node, "Chance percentage must be from 0 to 100");
    return qz_make_bool(percent > qz_random15() / 32767.0 * 100.0);
}

[[gnu::noinline]] qz_value eval_ask(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value prompt = qz_interpreter_eval_expr(interp, node->a.get(), scope, err);
    if (err.failed()) return qz_value();
    std::string shown = qz_value_display(prompt);
    qz_write_stream(stdout, shown);
    qz_flush_stream(stdout);
    std::string line = qz_read_input_line();
    if (line.empty() && qz_os_input_interrupted(stdin) && qz_take_interrupt(err)) return qz_value();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    double n;
    if (qz_parse_number(line, &n)) return qz_make_number(n);
    return qz_make_text(std::move(line));
}

[[gnu::noinline]] qz_value eval_list(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value list = qz_make_list(node->items.size());
    for (const qz_node_ref& item : node->items) {
        qz_value v = qz_interpreter_eval_expr(interp, item.get(), scope, err);
        if (err.failed()) return qz_value();
        qz_list_push(list, std::move(v));
    }
    return list;
}

[[gnu::noinline]] qz_value eval_dict(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_value dict = qz_make_dict(node->items.size());
    for (size_t i = 0; i < node->items.size(); ++i) {
        qz_node* key_node = node->items[i].get();
        qz_value key = qz_interpreter_eval_expr(interp, key_node, scope, err);
        if (err.failed()) return qz_value();
        qz_value value = qz_interpreter_eval_expr(interp, node->rare().values[i].get(), scope, err);
        if (err.failed()) return qz_value();
        if (!qz_dict_set(dict, key, std::move(value), &err)) return failed_at(err, key_node);
    }
    return dict;
}

}  // namespace

qz_value qz_eval_call(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    qz_node* callee = node->a.get();
    if (callee->kind == QZ_NODE_ATTR) return eval_field_call(interp, node, scope, err);
    if (callee->kind == QZ_NODE_NAME && node->items.size() == 1 && node->items[0]->kind == QZ_NODE_NAME &&
        callee->sym == qz_names().prev)
        return eval_history(node, scope, node->items[0]->sym, err);

    qz_value fn = qz_eval_operand(interp, callee, scope, err);
    if (err.failed()) return qz_value();
    return call_with_args(interp, node, fn, nullptr, scope, err);
}

qz_value qz_interpreter_eval_expr(qz_interpreter* interp, qz_node* node, qz_scope* scope, qz_error& err) {
    if (!node) return qz_value();
    switch (node->kind) {
        case QZ_NODE_NUMBER: return qz_make_number(node->number);
        case QZ_NODE_BOOL: return qz_make_bool(node->ival != 0);
        case QZ_NODE_TEXT: return qz_node_text_value(node);
        case QZ_NODE_INTERP_TEXT: return eval_interp_text(interp, node, scope, err);
        case QZ_NODE_NAME: {
            if (const qz_value* v = qz_scope_resolve_cached(scope, node->sym, node->lookup)) return *v;
            qz_value v = qz_interpreter_lookup(interp, scope, node->sym, err);
            if (err.failed()) return failed_at(err, node);
            return v;
        }
        case QZ_NODE_UNARY: return eval_unary(interp, node, scope, err);
        case QZ_NODE_BINARY: return qz_eval_binary(interp, node, scope, err);
        case QZ_NODE_CALL: return qz_eval_call(interp, node, scope, err);
        case QZ_NODE_LIST: return eval_list(interp, node, scope, err);
        case QZ_NODE_DICT: return eval_dict(interp, node, scope, err);
        case QZ_NODE_INDEX: return eval_index(interp, node, scope, err);
        case QZ_NODE_SLICE: return eval_slice(interp, node, scope, err);
        case QZ_NODE_ATTR: return eval_attr(interp, node, scope, err);
        case QZ_NODE_LAMBDA: return qz_make_function(qz_node_head_ref::share(node), qz_scope_ref::share(scope));
        case QZ_NODE_CHANCE: return eval_chance(node, err);
        case QZ_NODE_ASK: return eval_ask(interp, node, scope, err);
        case QZ_NODE_NONE: return qz_value();
        default: QZ_UNKNOWN_NODE(node, "evaluator"); return qz_value();
    }
}

// ---- helpers shared with assignment and statements ---------------------------------

qz_value qz_node_text_value(qz_node* node) {
    // The literal's value is made once and shared: texts are immutable.
    if (!node->cached.is_text()) node->cached = qz_make_text(node->name);
    return node->cached;
}

std::string qz_read_input_line() {
    std::string line;
    if (!qz_os_read_input_line(&line, QZ_WHOLE_LINE)) return std::string();
    return line;
}
