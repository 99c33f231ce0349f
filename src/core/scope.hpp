// Scopes and variable history.
//
// A scope maps interned names to values and links to its parent: the global
// scope at the root, a scope per function call, per blueprint instance and per
// imported module. Entries keep binding order (inspection and fuzzy matching walk
// it) and are never removed while the scope lives; a hash index beside them makes
// lookup constant-time in big scopes such as the global one. Every entry keeps
// up to ten earlier values, oldest first, for `prev`.
#pragma once

#include <cstdint>
#include <vector>

#include "core/name.hpp"
#include "core/value.hpp"

constexpr int QZ_HISTORY_LIMIT = 10;

struct qz_scope_entry {
    qz_name name;
    qz_value value;
    bool local = false;             // bound as a local (explicitly, as a parameter, or in a function scope)
    std::vector<qz_value> history;  // oldest first, at most QZ_HISTORY_LIMIT
};

struct qz_scope {
    uint32_t refs = 1;
    bool is_function = false;  // a boundary for assignment (calls, initialisers, imports)
    std::vector<qz_scope_entry> entries;
    std::vector<int32_t> index;  // open-addressing table into entries (-1 empty); empty while small
    qz_scope_ref parent;
};

qz_scope_ref qz_scope_new(qz_scope_ref parent);

// The scope's own entry for the name, or null. Entry pointers (and the value
// pointers below) stay valid until an entry is added to that scope.
qz_scope_entry* qz_scope_find_own(qz_scope* scope, qz_name name);
// The scope's own entry for the name, created (with the local mark when `local`) if missing.
qz_scope_entry* qz_scope_ensure_entry(qz_scope* scope, qz_name name, bool local);

bool qz_scope_contains(qz_scope* scope, qz_name name);
// The nearest scope on the chain (the scope itself first) that has an entry of that name.
qz_scope* qz_scope_owner(qz_scope* scope, qz_name name);
// The value of the nearest entry of that name, or null when no scope has one.
const qz_value* qz_scope_resolve(qz_scope* scope, qz_name name);
// As qz_scope_resolve; when nothing is found and `second` is another scope,
// its own entries (not its parents) are searched too.
const qz_value* qz_scope_resolve_any(qz_scope* scope, qz_scope* second, qz_name name);

// Binds the name: in `scope` itself when it is a function scope, when `local` is
// set, or when it owns the name; otherwise the walk climbs to the parent that
// owns the name, stopping at the first function scope; a name bound nowhere
// above is created in `scope`. History is not touched.
void qz_scope_set_any(qz_scope* scope, qz_name name, qz_value value, bool local);

// Appends to the history of the scope's own entry (no effect when it has none),
// dropping the oldest beyond ten.
void qz_scope_push_history(qz_scope* scope, qz_name name, qz_value value);

// The same for an entry already at hand.
void qz_entry_push_history(qz_scope_entry* entry, qz_value value);

// The newest history value of the nearest entry of that name; null when that
// entry has no history (outer scopes are not consulted) or no entry exists.
const qz_value* qz_scope_get_last_history(qz_scope* scope, qz_name name);

// The root of the chain.
qz_scope* qz_scope_root(qz_scope* scope);
