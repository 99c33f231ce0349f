// Constructors and destructors of the heap records that hold scopes and nodes,
// kept out of line because value.hpp sees those types only as declarations,
// and the release of syntax-tree nodes that the front end installs.
#include "core/scope.hpp"
#include "core/value.hpp"

namespace {

void (*g_node_release)(qz_node_head*) = nullptr;

}  // namespace

void qz_set_node_release(void (*release)(qz_node_head* node)) { g_node_release = release; }

// Only the front end makes nodes, and it installs the release before its first one.
void qz_destroy(qz_node_head* node) { g_node_release(node); }

qz_function_rec::qz_function_rec(qz_kind k, qz_scope_ref made_in) : qz_heap(k), closure(std::move(made_in)) {
    may_cycle = closure && qz_scope_may_cycle(closure.get());
}
qz_function_rec::~qz_function_rec() {
    if (kind == QZ_SHARED_METHOD) def->shared_method = nullptr;
}

qz_object_rec::qz_object_rec() : qz_heap(QZ_OBJECT) { may_cycle = true; }
qz_object_rec::~qz_object_rec() {
    if (scope && scope->object == this) scope->object = nullptr;
}
