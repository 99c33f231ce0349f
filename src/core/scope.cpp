#include "core/scope.hpp"

namespace {

// Scopes up to this many entries are scanned by pointer; bigger ones get the index.
constexpr size_t SCOPE_SCAN_LIMIT = 8;

void index_place(qz_scope* s, size_t entry) {
    size_t mask = s->index.size() - 1;
    size_t slot = s->entries[entry].name->hash & mask;
    while (s->index[slot] >= 0) slot = (slot + 1) & mask;
    s->index[slot] = static_cast<int32_t>(entry);
}

void index_rebuild(qz_scope* s) {
    size_t size = 32;
    while (size < s->entries.size() * 2) size *= 2;
    s->index.assign(size, -1);
    for (size_t i = 0; i < s->entries.size(); ++i) index_place(s, i);
}

// Keeps the index in step after an entry was appended (load factor at most 1/2).
void index_after_append(qz_scope* s) {
    size_t count = s->entries.size();
    if (s->index.empty()) {
        if (count > SCOPE_SCAN_LIMIT) index_rebuild(s);
    } else if (count * 2 > s->index.size()) {
        index_rebuild(s);
    } else {
        index_place(s, count - 1);
    }
}

qz_scope_entry* append_entry(qz_scope* s, qz_name name, bool local) {
    // Call scopes mostly hold a few names: one allocation instead of three growth steps.
    if (s->entries.capacity() == 0) s->entries.reserve(4);
    qz_scope_entry& e = s->entries.emplace_back();
    e.name = name;
    e.local = local;
    index_after_append(s);
    return &s->entries.back();
}

// Scopes whose count reached zero while another scope was being freed; see qz_destroy.
std::vector<qz_scope*>* g_scope_pending = nullptr;

}  // namespace

namespace {

// Freed small scopes are kept for reuse: every call makes and drops a scope, and
// reusing one saves allocating the record and its entry array. Sanitizer builds
// free them for real so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t SCOPE_POOL_LIMIT = 0;
#else
constexpr size_t SCOPE_POOL_LIMIT = 256;
#endif

std::vector<qz_scope*>& scope_pool() {
    static auto* pool = new std::vector<qz_scope*>;  // never destroyed: scopes may die during exit
    return *pool;
}

void recycle(qz_scope* s) {
    std::vector<qz_scope*>& pool = scope_pool();
    if (pool.size() >= SCOPE_POOL_LIMIT || !s->index.empty() || s->entries.capacity() > 16) {
        delete s;
        return;
    }
    s->parent.reset();
    s->entries.clear();
    s->is_function = false;
    s->refs = 1;
    pool.push_back(s);
}

}  // namespace

qz_scope_ref qz_scope_new(qz_scope_ref parent) {
    std::vector<qz_scope*>& pool = scope_pool();
    qz_scope* s;
    if (pool.empty()) {
        s = new qz_scope();
    } else {
        s = pool.back();
        pool.pop_back();
    }
    s->parent = std::move(parent);
    return qz_scope_ref::adopt(s);
}

// Freeing a scope releases its parent; while a free is under way, further scopes
// only queue, so a long chain of call scopes is freed in a loop, not by recursion.
void qz_destroy(qz_scope* scope) {
    if (g_scope_pending) {
        g_scope_pending->push_back(scope);
        return;
    }
    std::vector<qz_scope*> work;
    g_scope_pending = &work;
    recycle(scope);
    while (!work.empty()) {
        qz_scope* next = work.back();
        work.pop_back();
        recycle(next);  // may queue more scopes onto `work`
    }
    g_scope_pending = nullptr;
}

qz_scope_entry* qz_scope_find_own(qz_scope* scope, qz_name name) {
    if (!scope || !name) return nullptr;
    auto& entries = scope->entries;
    if (scope->index.empty()) {
        for (qz_scope_entry& e : entries)
            if (e.name == name) return &e;
        return nullptr;
    }
    const auto& index = scope->index;
    size_t mask = index.size() - 1;
    for (size_t slot = name->hash & mask;; slot = (slot + 1) & mask) {
        int32_t at = index[slot];
        if (at < 0) return nullptr;
        if (entries[static_cast<size_t>(at)].name == name) return &entries[static_cast<size_t>(at)];
    }
}

qz_scope_entry* qz_scope_ensure_entry(qz_scope* scope, qz_name name, bool local) {
    if (!scope || !name) return nullptr;
    if (qz_scope_entry* e = qz_scope_find_own(scope, name)) {
        if (local) e->local = true;
        return e;
    }
    return append_entry(scope, name, local);
}

bool qz_scope_contains(qz_scope* scope, qz_name name) { return qz_scope_owner(scope, name) != nullptr; }

qz_scope* qz_scope_owner(qz_scope* scope, qz_name name) {
    if (!name) return nullptr;
    for (qz_scope* s = scope; s; s = s->parent.get())
        if (qz_scope_find_own(s, name)) return s;
    return nullptr;
}

const qz_value* qz_scope_resolve(qz_scope* scope, qz_name name) {
    if (!name) return nullptr;
    for (qz_scope* s = scope; s; s = s->parent.get())
        if (qz_scope_entry* e = qz_scope_find_own(s, name)) return &e->value;
    return nullptr;
}

const qz_value* qz_scope_resolve_any(qz_scope* scope, qz_scope* second, qz_name name) {
    if (const qz_value* v = qz_scope_resolve(scope, name)) return v;
    if (second && second != scope)
        if (qz_scope_entry* e = qz_scope_find_own(second, name)) return &e->value;
    return nullptr;
}

// The entry an assignment lands in: the scope itself when it is a function scope,
// when the binding is local or when it owns the name; otherwise the owner above,
// unless a function scope comes first on the way up, which then takes the binding
// as a local. A name bound nowhere above is created in the scope itself.
static qz_scope_entry* assignment_entry(qz_scope* scope, qz_name name, bool local) {
    if (scope->is_function || local) return qz_scope_ensure_entry(scope, name, true);
    if (qz_scope_entry* own = qz_scope_find_own(scope, name)) return own;
    qz_scope* owner = nullptr;
    qz_scope_entry* owned = nullptr;
    for (qz_scope* s = scope->parent.get(); s && !owner; s = s->parent.get())
        if ((owned = qz_scope_find_own(s, name))) owner = s;
    if (!owner) return append_entry(scope, name, false);
    for (qz_scope* s = scope->parent.get();; s = s->parent.get()) {
        if (s->is_function) return qz_scope_ensure_entry(s, name, true);
        if (s == owner) return owned;
    }
}

void qz_scope_set_any(qz_scope* scope, qz_name name, qz_value value, bool local) {
    if (!scope || !name) return;
    if (qz_scope_entry* e = assignment_entry(scope, name, local)) e->value = std::move(value);
}

void qz_scope_push_history(qz_scope* scope, qz_name name, qz_value value) {
    if (qz_scope_entry* e = qz_scope_find_own(scope, name)) qz_entry_push_history(e, std::move(value));
}

void qz_entry_push_history(qz_scope_entry* e, qz_value value) {
    auto& history = e->history;
    if (history.size() >= static_cast<size_t>(QZ_HISTORY_LIMIT)) history.erase(history.begin());
    history.push_back(std::move(value));
}

const qz_value* qz_scope_get_last_history(qz_scope* scope, qz_name name) {
    if (!name) return nullptr;
    for (qz_scope* s = scope; s; s = s->parent.get()) {
        if (qz_scope_entry* e = qz_scope_find_own(s, name)) return e->history.empty() ? nullptr : &e->history.back();
    }
    return nullptr;
}

qz_scope* qz_scope_root(qz_scope* scope) {
    if (!scope) return nullptr;
    while (scope->parent) scope = scope->parent.get();
    return scope;
}
