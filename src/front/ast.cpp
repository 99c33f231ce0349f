#include "front/ast.hpp"

#include <utility>

const char* qz_op_name(int op) {
    switch (op) {
        case QZ_OP_PLUS: return "PLUS";
        case QZ_OP_MINUS: return "MINUS";
        case QZ_OP_MUL: return "MUL";
        case QZ_OP_DIV: return "DIV";
        case QZ_OP_MOD: return "MOD";
        case QZ_OP_POW: return "POW";
        case QZ_OP_EE: return "EE";
        case QZ_OP_NE: return "NE";
        case QZ_OP_LT: return "LT";
        case QZ_OP_GT: return "GT";
        case QZ_OP_LTE: return "LTE";
        case QZ_OP_GTE: return "GTE";
        case QZ_OP_IN: return "in";
        case QZ_OP_NOT_IN: return "not in";
        case QZ_OP_AND: return "and";
        case QZ_OP_OR: return "or";
        case QZ_OP_NOT: return "not";
        default: return "";
    }
}

qz_node_ref qz_node_new(int kind, const qz_pos& pos) { return qz_node_ref::adopt(new qz_node(kind, pos)); }

void qz_node_set_ident(qz_node* node, std::string_view ident) {
    node->name.assign(ident);
    node->has_name = true;
    node->sym = qz_intern(ident);
}

namespace {

// Moves every child reference of `n` onto `pending`, so that destroying a long
// chain of nodes (a left-nested sum of thousands of terms) needs no recursion.
void take_children(qz_node* n, std::vector<qz_node_ref>& pending) {
    auto take = [&](qz_node_ref& r) {
        if (r) pending.push_back(std::move(r));
    };
    auto take_all = [&](std::vector<qz_node_ref>& list) {
        for (auto& r : list) take(r);
        list.clear();
    };
    take(n->a);
    take(n->b);
    take(n->c);
    take(n->d);
    take_all(n->body);
    take_all(n->alt);
    take_all(n->final_body);
    take_all(n->items);
    take_all(n->values);
    for (auto& cs : n->cases) {
        take_all(cs.values);
        take_all(cs.body);
    }
    for (auto& part : n->parts) take(part.expr);
}

}  // namespace

void qz_destroy(qz_node* node) {
    static std::vector<qz_node_ref>* pending = nullptr;
    if (pending) {
        // Already draining: the caller's loop below picks the children up.
        take_children(node, *pending);
        delete node;
        return;
    }
    std::vector<qz_node_ref> work;
    pending = &work;
    take_children(node, work);
    delete node;
    while (!work.empty()) {
        qz_node_ref next = std::move(work.back());
        work.pop_back();
        next.reset();  // may re-enter qz_destroy, which appends to `work`
    }
    pending = nullptr;
}
