// Short ways to build values in the core unit tests.
#pragma once

#include <initializer_list>

#include "core/value.hpp"
#include "front/ast.hpp"

inline qz_value num(double n) { return qz_make_number(n); }
inline qz_value txt(const char* s) { return qz_make_text(s); }

// A function (or blueprint) made by a definition named `name`; "" for a lambda.
inline qz_value function_named(const char* name, qz_kind kind = QZ_FUNCTION, qz_scope_ref closure = nullptr) {
    qz_node_ref def = qz_node_new(kind == QZ_BLUEPRINT ? QZ_NODE_BLUEPRINT : QZ_NODE_FUNCTION, qz_pos());
    if (*name) def->sym = qz_intern(name);
    qz_node_head_ref head = qz_node_head_ref::share(def.get());
    return kind == QZ_BLUEPRINT ? qz_make_blueprint(head, closure) : qz_make_function(head, closure);
}

inline qz_value list_of(std::initializer_list<qz_value> items) {
    qz_value l = qz_make_list();
    for (const qz_value& v : items) qz_list_push(l, v);
    return l;
}
