#include "core/scope.hpp"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>

// The names of a line of layouts, each one binding on from the one before:
// a layout of `count` entries has the first `count` names. Only the last
// layout of the line extends it, so a scope's growing layouts share one run.
struct qz_name_run {
    std::vector<qz_name> names;
};

struct qz_layout {
    uint32_t count = 0;                // entries in a scope of this layout
    const qz_name_run* run = nullptr;  // their names; null while there are none
    // The layouts one binding on, by the name bound: a small table indexed by
    // the name's hash, backed by the big table for names that collide there.
    // A memo, so it may change on a const layout.
    static constexpr size_t NEAR = 8;
    mutable qz_name near_names[NEAR] = {};
    mutable const qz_layout* near_next[NEAR] = {};
};

namespace {

// Past this many layouts (a program that binds ever new orders of names),
// further scopes get the unshared layout, which no cache remembers.
constexpr size_t LAYOUT_LIMIT = size_t{1} << 16;

constinit qz_layout g_empty_layout;
constinit qz_layout g_unshared_layout;
// The root of the layouts of instances' scopes, which answer `self` and `this`
// without entries: no layout of theirs is the layout of a scope that does not,
// so lookup caches (which go by layouts) never take the one for the other.
constinit qz_layout g_instance_layout;

using layout_key = std::pair<const qz_layout*, qz_name>;
struct layout_key_hash {
    size_t operator()(const layout_key& k) const { return std::hash<const void*>{}(k.first) * 31 + k.second->hash; }
};

const qz_layout* layout_from_table(const qz_layout* from, qz_name name) {
    // Never destroyed: scopes may die during exit.
    static auto* table = new std::unordered_map<layout_key, const qz_layout*, layout_key_hash>;
    auto at = table->find({from, name});
    if (at != table->end()) return at->second;
    if (table->size() >= LAYOUT_LIMIT) return &g_unshared_layout;
    // Layouts are never freed, nor are their runs.
    auto* run = const_cast<qz_name_run*>(from->run);
    if (!run || run->names.size() != from->count) {
        // Another name already follows this layout's on its run: a run of its own.
        auto* branch = new qz_name_run;
        if (run) branch->names.assign(run->names.begin(), run->names.begin() + from->count);
        run = branch;
    }
    run->names.push_back(name);
    const qz_layout* next = new qz_layout{from->count + 1, run};
    table->emplace(layout_key{from, name}, next);
    return next;
}

// The names of scopes whose layout is the unshared one, which holds none.
std::unordered_map<const qz_scope*, std::vector<qz_name>>& unshared_names() {
    // Never destroyed: scopes may die during exit.
    static auto* names = new std::unordered_map<const qz_scope*, std::vector<qz_name>>;
    return *names;
}

// The layout of a scope of layout `from` once it binds `name`.
const qz_layout* layout_after(const qz_layout* from, qz_name name) {
    if (from == &g_unshared_layout) return from;
    size_t i = name->hash % qz_layout::NEAR;
    if (from->near_names[i] == name) return from->near_next[i];
    const qz_layout* next = layout_from_table(from, name);
    if (!from->near_names[i]) {
        from->near_names[i] = name;
        from->near_next[i] = next;
    }
    return next;
}

}  // namespace

// The scope module's access to a scope's storage.
struct qz_scope_store {
    static qz_scope_entries& entries(qz_scope* s) { return s->entries_; }

    // The scope's names in binding order. Only the layouts of scopes that
    // have names, bar the unshared one, have a run.
    static const qz_name* names(const qz_scope* s) {
        if (const qz_name_run* run = s->layout_->run) return run->names.data();
        return own_names(s);
    }
    [[gnu::noinline]] static const qz_name* own_names(const qz_scope* s) {
        return s->layout_ == &g_unshared_layout ? unshared_names().at(s).data() : nullptr;
    }

    // The scope's own entry for the name, or null; for an instance's `self`
    // and `this`, their entries, made now if need be.
    static qz_scope_entry* find(qz_scope* s, qz_name name) {
        if (qz_scope_entry* e = find_bound(s, name)) return e;
        return s->holds_self ? find_self(s, name) : nullptr;
    }

    // The scope's own entry for the name among those it has, or null.
    static qz_scope_entry* find_bound(qz_scope* s, qz_name name) {
        size_t hint = name->slot_hint;
        if (hint < s->entries_.size() && names(s)[hint] == name) return &s->entries_[hint];
        return find_searching(s, name);
    }

    // Whether the scope answers the name as an instance's `self` or `this`,
    // for which it has no entry.
    static bool answers_self(const qz_scope* s, qz_name name) {
        return s->holds_self && (name == qz_names().self || name == qz_names().this_);
    }

    [[gnu::noinline]] static qz_scope_entry* find_self(qz_scope* s, qz_name name) {
        if (!answers_self(s, name)) return nullptr;
        make_self_entries(s);
        return find_bound(s, name);
    }

    // Gives the instance's `self` and `this` entries at the front, both local
    // and holding the object, as binding them first would have: the scope's
    // reference to the object goes to them. The scope takes the layouts of
    // that binding order; lookup caches of the former ones no longer match.
    static void make_self_entries(qz_scope* s) {
        auto& entries = s->entries_;
        std::vector<qz_name> order{qz_names().self, qz_names().this_};
        if (!entries.empty()) order.insert(order.end(), names(s), names(s) + entries.size());
        entries.reserve(order.size());  // before anything changes: only this may fail
        forget_names(s);
        s->layout_ = &g_empty_layout;
        s->holds_self = false;
        qz_value object = qz_value::adopt(s->object);
        entries.insert_front(2);
        entries[0].value = object;
        entries[1].value = std::move(object);
        entries[0].make_local();
        entries[1].make_local();
        for (qz_name name : order) name_next(s, name);
        if (entries.has_index()) {
            entries.index()->clear();
            entries.index()->after_append(order.size(), [&](size_t i) { return order[i]->hash; });
        }
    }

    // Lets go of the object an instance's scope holds.
    static void drop_self(qz_scope* s) {
        if (!s->holds_self) return;
        s->holds_self = false;
        qz_value object = qz_value::adopt(s->object);
    }

    [[gnu::noinline]] static qz_scope_entry* find_searching(qz_scope* s, qz_name name) {
        auto& entries = s->entries_;
        size_t count = entries.size();
        if (count == 0) return nullptr;
        const qz_name* bound = names(s);
        ptrdiff_t at = -1;
        if (!entries.indexed()) {
            for (size_t i = 0; i < count; ++i)
                if (bound[i] == name) {
                    at = static_cast<ptrdiff_t>(i);
                    break;
                }
        } else {
            at = entries.index()->find(name->hash, [&](size_t i) { return bound[i] == name; });
        }
        if (at < 0) return nullptr;
        name->slot_hint = static_cast<uint32_t>(at);
        return &entries[static_cast<size_t>(at)];
    }

    // Drops the scope's values and histories. Released one entry at a time:
    // nothing that goes with them can add entries to this scope, and nothing
    // here allocates.
    static void drop_values(qz_scope* scope) {
        drop_self(scope);
        for (qz_scope_entry& e : scope->entries_) {
            qz_value value = std::move(e.value);
            e.drop_history();
        }
    }

    static void set_empty_layout(qz_scope* s) { s->layout_ = &g_empty_layout; }
    static void set_layout(qz_scope* s, const qz_layout* layout) { s->layout_ = layout; }

    static qz_scope_entry* append(qz_scope* s, qz_name name, bool local) {
        auto& entries = s->entries_;
        // Call scopes mostly hold a few names: one allocation instead of three growth steps.
        if (entries.capacity() == 0) entries.reserve(4);
        qz_scope_entry& e = entries.emplace_back();
        if (local) e.make_local();
        if (!s->parent) name->bound_in_root = true;
        name_next(s, name);
        const qz_name* bound = names(s);
        if (entries.has_index())
            entries.index()->after_append(entries.size(), [&](size_t i) { return bound[i]->hash; });
        return &entries.back();
    }

    // The scope's layout once it binds `name`; past the last shared layout,
    // the scope keeps its names itself.
    static void name_next(qz_scope* s, qz_name name) {
        const qz_layout* before = s->layout_;
        s->layout_ = layout_after(before, name);
        if (s->layout_ != &g_unshared_layout) return;
        std::vector<qz_name>& own = unshared_names()[s];
        if (before != &g_unshared_layout && before->run)
            own.assign(before->run->names.begin(), before->run->names.begin() + before->count);
        own.push_back(name);
    }

    // Forgets the names the scope kept itself, as it is freed or made empty.
    static void forget_names(qz_scope* s) {
        if (s->layout_ == &g_unshared_layout) unshared_names().erase(s);
    }
};

namespace {

// Whether a scope is being freed, and the scopes whose count reached zero
// meanwhile (made at the first; never destroyed, as scopes may die during
// exit); see qz_destroy.
constinit bool g_freeing_scope = false;
constinit std::vector<qz_scope*>* g_scope_pending = nullptr;

}  // namespace

namespace {

// Freed small scopes are kept for reuse: every call makes and drops a scope, and
// reusing one saves allocating the record and its entry array. Sanitizer builds
// free them for real (see core/pool.hpp).
constexpr size_t SCOPE_POOL_LIMIT = QZ_POOL_RECORDS ? 256 : 0;

// A plain array, not a vector: nothing to construct before a scope is first
// made, and nothing destroyed at exit while scopes may still die.
struct scope_pool {
    qz_scope* scopes[SCOPE_POOL_LIMIT > 0 ? SCOPE_POOL_LIMIT : 1];
    size_t size;
};
constinit scope_pool g_pool{};

// As s->parent.reset(), telling the cycle check only of a parent it may have
// to look at (a call's scope mostly has the top level as its parent).
void let_go_of_parent(qz_scope* s) {
    qz_scope* parent = s->parent.release();
    if (!parent) return;
    if (--parent->refs == 0)
        qz_destroy(parent);
    else if (qz_scope_may_cycle(parent))
        qz_scope_released(parent);
}

[[gnu::always_inline]] inline void recycle(qz_scope* s) {
    qz_scope_entries& entries = qz_scope_store::entries(s);
    qz_scope_store::forget_names(s);
    if (g_pool.size >= SCOPE_POOL_LIMIT || entries.indexed() || entries.capacity() > 16) {
        delete s;
        return;
    }
    let_go_of_parent(s);
    entries.clear();
    qz_scope_store::set_empty_layout(s);
    s->is_function = false;
    s->awaits_check = false;  // garbage the cycle check freed keeps its listed mark
    s->object = nullptr;
    s->refs = 1;
    g_pool.scopes[g_pool.size++] = s;
}

[[gnu::noinline]] void free_pending_scopes() {
    while (!g_scope_pending->empty()) {
        qz_scope* next = g_scope_pending->back();
        g_scope_pending->pop_back();
        recycle(next);  // may queue more scopes
    }
}

}  // namespace

void qz_scope_hold_self(qz_scope* scope) {
    scope->holds_self = true;
    ++scope->object->refs;
    qz_scope_store::set_layout(scope, &g_instance_layout);
}

qz_scope_ref qz_scope_new(qz_scope_ref parent) {
    qz_scope* s;
    if (g_pool.size == 0) {
        s = new qz_scope();
        qz_scope_store::set_empty_layout(s);
    } else {
        s = g_pool.scopes[--g_pool.size];
    }
    s->parent = std::move(parent);
    return qz_scope_ref::adopt(s);
}

// Freeing a scope releases its parent; while a free is under way, further scopes
// only queue, so a long chain of call scopes is freed in a loop, not by recursion.
void qz_destroy(qz_scope* scope) {
    if (g_freeing_scope) {
        if (!g_scope_pending) g_scope_pending = new std::vector<qz_scope*>;
        g_scope_pending->push_back(scope);
        return;
    }
    g_freeing_scope = true;
    recycle(scope);
    if (g_scope_pending && !g_scope_pending->empty()) free_pending_scopes();
    g_freeing_scope = false;
}

const qz_name* qz_scope::names() const { return qz_scope_store::names(this); }

qz_scope_entry* qz_scope_find_own(qz_scope* scope, qz_name name) {
    if (!scope || !name) return nullptr;
    return qz_scope_store::find(scope, name);
}

qz_scope_entry* qz_scope_ensure_entry(qz_scope* scope, qz_name name, bool local) {
    if (!scope || !name) return nullptr;
    if (qz_scope_entry* e = qz_scope_store::find(scope, name)) {
        if (local) e->make_local();
        return e;
    }
    return qz_scope_store::append(scope, name, local);
}

// qz_scope_bind_params for a layout not seen before: each name is searched for.
void qz_scope_bind_params_searching(qz_scope* scope, std::span<const qz_name> names, const qz_value* values,
                                    qz_params_shape& shape) {
    qz_scope_entries& entries = qz_scope_store::entries(scope);
    const qz_layout* from = scope->layout();
    size_t before = entries.size();
    for (size_t i = 0; i < names.size(); ++i)
        if (qz_scope_entry* e = qz_scope_ensure_entry(scope, names[i], true)) e->value = values[i];
    // Every name new, few enough entries to need no hash index, in layouts caches can use.
    bool placeable =
        entries.size() == before + names.size() && !entries.indexed() && scope->layout() != &g_unshared_layout;
    if (placeable) shape = {from, scope->layout()};
}

qz_binding qz_scope_lookup(qz_scope* scope, qz_name name) {
    if (name)
        for (qz_scope* s = scope; s; s = s->parent.get())
            if (qz_scope_entry* e = qz_scope_store::find(s, name)) return {s, e, false};
    return {};
}

namespace {

// The nearest scope on the chain that answers the name, with its entry, or
// with a null entry for an instance's `self` or `this`; all null when none.
// Makes no entry.
qz_binding answer_on_chain(qz_scope* scope, qz_name name) {
    if (name)
        for (qz_scope* s = scope; s; s = s->parent.get()) {
            if (qz_scope_entry* e = qz_scope_store::find_bound(s, name)) return {s, e, false};
            if (qz_scope_store::answers_self(s, name)) return {s, nullptr, false};
        }
    return {};
}

}  // namespace

const qz_value* qz_scope_resolve_and_remember(qz_scope* scope, qz_name name, qz_lookup_cache& cache) {
    if (!name) return nullptr;
    qz_lookup_cache seen;
    bool cacheable = true;
    uint32_t depth = 0;
    for (qz_scope* s = scope; s; s = s->parent.get(), ++depth) {
        if (depth < qz_lookup_cache::DEPTH && s->layout() != &g_unshared_layout)
            seen.layouts[depth] = s->layout();
        else
            cacheable = false;
        qz_scope_entry* e = qz_scope_store::find_bound(s, name);
        if (!e) {
            if (qz_scope_store::answers_self(s, name)) return nullptr;
            continue;
        }
        if (cacheable) {
            seen.depth = depth;
            seen.offset = s->offset_of(e);
            cache = seen;
        }
        return &qz_entry_read(s, *e);
    }
    return nullptr;
}

void qz_scope_bind_method(const qz_scope* holder, qz_value& method) {
    method = qz_make_function(method.function()->def, qz_scope_ref::share(const_cast<qz_scope*>(holder)));
}

void qz_lookup_cache_remember_own(qz_lookup_cache& cache, const qz_scope* scope, const qz_scope_entry* entry) {
    if (scope->layout() == &g_unshared_layout) return;
    cache = qz_lookup_cache();
    cache.layouts[0] = scope->layout();
    cache.offset = scope->offset_of(entry);
}

bool qz_scope_contains(qz_scope* scope, qz_name name) { return answer_on_chain(scope, name).scope != nullptr; }

qz_scope* qz_scope_owner(qz_scope* scope, qz_name name) { return answer_on_chain(scope, name).scope; }

const qz_value* qz_scope_resolve(qz_scope* scope, qz_name name) {
    qz_binding found = answer_on_chain(scope, name);
    return found.entry ? &qz_entry_read(found.scope, *found.entry) : nullptr;
}

bool qz_scope_read_any(qz_scope* scope, qz_scope* second, qz_name name, qz_value* out) {
    qz_binding found = answer_on_chain(scope, name);
    if (found.entry) {
        *out = qz_entry_read(found.scope, *found.entry);
        return true;
    }
    if (found.scope) {
        *out = found.scope->self_value();
        return true;
    }
    if (second && second != scope)
        if (qz_scope_entry* e = qz_scope_find_own(second, name)) {
            *out = qz_entry_read(second, *e);
            return true;
        }
    return false;
}

namespace {

// The scope's own entry, made a local (and created when missing).
qz_binding bind_local(qz_scope* scope, qz_name name) {
    if (qz_scope_entry* e = qz_scope_store::find(scope, name)) {
        e->make_local();
        return {scope, e, false};
    }
    return {scope, qz_scope_store::append(scope, name, true), true};
}

// qz_scope_bind for a name the scope does not own.
[[gnu::noinline]] qz_binding bind_unowned(qz_scope* scope, qz_name name, bool local) {
    if (local) return {scope, qz_scope_store::append(scope, name, true), true};
    qz_binding above = qz_scope_lookup(scope->parent.get(), name);
    if (scope->is_function) {
        if (above.entry && above.scope->parent && above.entry->local()) return above;
        return {scope, qz_scope_store::append(scope, name, true), true};
    }
    if (!above.entry) return {scope, qz_scope_store::append(scope, name, false), true};
    for (qz_scope* s = scope->parent.get(); s != above.scope; s = s->parent.get())
        if (s->is_function) return bind_local(s, name);
    return above;
}

}  // namespace

qz_binding qz_scope_bind(qz_scope* scope, qz_name name, bool local) {
    if (!scope || !name) return {};
    // A name the scope owns is bound where it is, whatever the rules for other names say.
    if (qz_scope_entry* own = qz_scope_store::find(scope, name)) {
        if (scope->is_function || local) own->make_local();
        return {scope, own, false};
    }
    return bind_unowned(scope, name, local);
}

namespace {

// Where an assignment's binding depends on the layouts of the scopes alone
// (qz_scope_bind's rules for function scopes and local bindings), a cache of
// an earlier binding can answer for a chain of the same layouts:
// - in a function scope, a name an enclosing scope (not the root) holds as a
//   local binds there;
// - in another scope, a name its parent holds binds there;
// - a name no scope on the chain has below the root is made in a function
//   scope itself, and a local binding in any scope (the cache holds the
//   layouts up to the root, or of the scope alone, and no entry); after
//   that, while the scope has only gained that name, it is the scope's own.
// A chain of other layouts, or a name bound somewhere the layouts cannot
// tell (an enclosing scope's entry whose local mark may change), misses.
qz_binding bind_as_remembered(qz_scope* scope, qz_name name, bool local, const qz_lookup_cache& cache) {
    if (cache.offset == qz_lookup_cache::ABSENT) {
        if (!scope->is_function && !local) return {};
        const qz_layout* before = cache.layouts[0];
        if (scope->layout() == before) {
            qz_scope* holder = const_cast<qz_scope*>(qz_lookup_cache_holder(scope, cache));
            if (!holder || (!local && holder->parent)) return {};
            return {scope, qz_scope_store::append(scope, name, true), true};
        }
        const qz_layout* after = layout_after(before, name);
        if (scope->layout() != after || after == &g_unshared_layout) return {};
        qz_scope_entry* own = &qz_scope_store::entries(scope)[before->count];
        own->make_local();
        return {scope, own, false};
    }
    if (cache.depth == 0 || local || (!scope->is_function && cache.depth != 1)) return {};
    qz_binding above = qz_lookup_cache_binding(scope, cache);
    if (!above.entry || (scope->is_function && (!above.scope->parent || !above.entry->local()))) return {};
    return above;
}

// The layouts of the chain from `scope` to `last` (included) into `cache`;
// false when they are too many or one of them is shared by unrelated scopes.
bool remember_chain(qz_lookup_cache& cache, const qz_scope* scope, const qz_scope* last) {
    qz_lookup_cache seen;
    for (uint32_t depth = 0;; ++depth, scope = scope->parent.get()) {
        if (depth == qz_lookup_cache::DEPTH || scope->layout() == &g_unshared_layout) return false;
        seen.layouts[depth] = scope->layout();
        if (scope == last) {
            seen.depth = depth;
            cache = seen;
            return true;
        }
    }
}

// Remembers how qz_scope_bind bound the name, where a later binding can use it.
void remember_binding(qz_lookup_cache& cache, qz_scope* scope, qz_name name, bool local, const qz_layout* before,
                      const qz_binding& binding) {
    if (!binding.entry) return;
    if (binding.created && binding.scope == scope && (scope->is_function || local)) {
        // What the rules saw: the scope before the name came, and what is above it.
        qz_binding above = local ? qz_binding{} : qz_scope_lookup(scope->parent.get(), name);
        if (above.entry && above.scope->parent) return;
        const qz_scope* last = local ? scope : qz_scope_root(scope);
        if (!remember_chain(cache, scope, last)) return;
        cache.layouts[0] = before;
        cache.offset = qz_lookup_cache::ABSENT;
        return;
    }
    if (binding.scope == scope) return qz_lookup_cache_remember_own(cache, scope, binding.entry);
    bool from_parent = !scope->is_function && binding.scope == scope->parent.get();
    if (!local && (scope->is_function || from_parent) && remember_chain(cache, scope, binding.scope))
        cache.offset = binding.scope->offset_of(binding.entry);
}

}  // namespace

qz_binding qz_scope_bind_and_remember(qz_scope* scope, qz_name name, bool local, qz_lookup_cache& cache) {
    if (!scope || !name) return {};
    if (qz_binding known = bind_as_remembered(scope, name, local, cache); known.entry) return known;
    const qz_layout* before = scope->layout();
    qz_binding binding = qz_scope_bind(scope, name, local);
    remember_binding(cache, scope, name, local, before, binding);
    return binding;
}

void qz_scope_set_any(qz_scope* scope, qz_name name, qz_value value, bool local) {
    if (qz_scope_entry* e = qz_scope_bind(scope, name, local).entry) e->value = std::move(value);
}

void qz_scope_push_history(qz_scope* scope, qz_name name, qz_value value) {
    if (qz_scope_entry* e = qz_scope_find_own(scope, name)) e->history().push(std::move(value));
}

const qz_value* qz_scope_get_last_history(qz_scope* scope, qz_name name) {
    qz_binding found = qz_scope_lookup(scope, name);
    qz_value* last = found.entry ? found.entry->newest_earlier() : nullptr;
    // A method replaced before anything read it went into the history as the
    // shared record, which stands for the function made in the same scope.
    if (last && qz_is_shared_method(*last)) qz_scope_bind_method(found.scope, *last);
    return last;
}

qz_scope* qz_scope_root(qz_scope* scope) {
    if (!scope) return nullptr;
    while (scope->parent) scope = scope->parent.get();
    return scope;
}

void qz_scope_drop_values(qz_scope* scope) { qz_scope_store::drop_values(scope); }

// ---- entries ------------------------------------------------------------------------

void qz_scope_entries::reserve(size_t count) {
    if (count <= capacity_) return;
    if (count > UINT32_MAX) throw std::length_error("too many entries");
    char* block = static_cast<char*>(qz_small_alloc(block_bytes(count)));
    auto* grown = reinterpret_cast<qz_scope_entry*>(count > SCAN_LIMIT ? block + INDEX_ROOM : block);
    if (count > SCAN_LIMIT) {
        auto* index = reinterpret_cast<index_type*>(block);
        if (has_index())
            new (index) index_type(std::move(*this->index()));
        else
            new (index) index_type();
    }
    for (uint32_t i = 0; i < size_; ++i) {
        new (grown + i) qz_scope_entry(std::move(data_[i]));
        data_[i].~qz_scope_entry();
    }
    release_block();
    data_ = grown;
    capacity_ = static_cast<uint32_t>(count);
}

void qz_scope_entries::release_block() {
    if (!data_) return;
    char* block = reinterpret_cast<char*>(data_);
    if (has_index()) {
        index()->~index_type();
        block -= INDEX_ROOM;
    }
    qz_small_free(block, block_bytes(capacity_));
}

void qz_scope_entries::insert_front(size_t count) {
    if (size_ + count > capacity_) reserve(size_ + count);
    for (size_t i = size_; i-- > 0;) {
        new (data_ + i + count) qz_scope_entry(std::move(data_[i]));
        data_[i].~qz_scope_entry();
    }
    for (size_t i = 0; i < count; ++i) new (data_ + i) qz_scope_entry();
    size_ += static_cast<uint32_t>(count);
}

// ---- history slots --------------------------------------------------------------------

qz_history* qz_history_slots::slots_ = nullptr;

namespace {

uint32_t g_history_slot_room = 0;
uint32_t g_history_slots_used = 1;  // slot 0 stands for none
uint32_t g_free_history_slot = 0;   // the first of the freed slots, linked through their words

}  // namespace

uint32_t qz_history_slots::take() {
    if (uint32_t number = g_free_history_slot) {
        qz_history& slot = at(number);
        g_free_history_slot = static_cast<uint32_t>(slot.bits_);
        slot.bits_ = 0;
        return number;
    }
    if (g_history_slots_used >= g_history_slot_room) {
        // An entry keeps a slot's number in 30 bits.
        constexpr uint32_t limit = uint32_t{1} << 30;
        if (g_history_slot_room == limit) throw std::bad_alloc();
        uint32_t room = g_history_slot_room ? std::min(g_history_slot_room * 2, limit) : 1024;
        if (room > SIZE_MAX / sizeof(qz_history)) throw std::bad_alloc();  // 32-bit targets
        // Histories are single words (a pointer or a number), which move as bytes do.
        auto* grown = static_cast<qz_history*>(std::realloc(static_cast<void*>(slots_), room * sizeof(qz_history)));
        if (!grown) throw std::bad_alloc();
        std::memset(static_cast<void*>(grown + g_history_slot_room), 0,
                    (room - g_history_slot_room) * sizeof(qz_history));
        slots_ = grown;
        g_history_slot_room = room;
    }
    return g_history_slots_used++;
}

void qz_history_slots::give_back(uint32_t number) noexcept {
    // Emptied first: what the values let go of may give back slots too.
    qz_history emptied = std::move(at(number));
    at(number).bits_ = g_free_history_slot;
    g_free_history_slot = number;
}

qz_history& qz_scope_entry::make_history() {
    uint32_t number = qz_history_slots::take();
    qz_history& made = qz_history_slots::at(number);
    if (value.spare() & SMALL) made.push(qz_make_number(number_in_place()));
    value.spare() = (value.spare() & MARK) | number << 2;
    return made;
}

void qz_scope_entry::drop_history() {
    uint32_t number = slot();
    value.spare() &= MARK;
    if (number) qz_history_slots::give_back(number);
}

// ---- history ------------------------------------------------------------------------

qz_history::store* qz_history::store::make(size_t capacity) {
    void* block = qz_small_alloc(sizeof(store) + capacity * sizeof(kept));
    store* made = new (block) store();
    made->capacity = static_cast<uint8_t>(capacity);
    return made;
}

void qz_history::store_free::operator()(store* block) const noexcept {
    size_t bytes = sizeof(store) + block->capacity * sizeof(kept);
    for (kept& slot : block->slots()) slot.~kept();
    block->~store();
    qz_small_free(block, bytes);
}

void qz_history::drop_store() {
    // A number held in place has nothing to free.
    qz_value* only = lone();
    store* block = held();
    bits_ = 0;
    if (only) {
        only->~qz_value();
        qz_small_free(only, sizeof(qz_value));
    } else if (block) {
        store_free{}(block);
    }
}

void qz_history::widen() {
    if (!single()) return;
    store* block = store::make(2);
    new (block->slots().data()) kept{bits_ & NUMBER ? qz_make_number(inline_number()) : std::move(*lone())};
    block->count = 1;
    drop_store();
    hold(block);
}

qz_value* qz_history::spelt_out() const {
    auto* history = const_cast<qz_history*>(this);
    if (bits_ & NUMBER) history->push_lone(qz_make_number(inline_number()));
    return lone();
}

void qz_history::push_lone(qz_value value) {
    static_assert(alignof(qz_value) <= QZ_SMALL_ALIGN && (QZ_SMALL_ALIGN & FLAGS) == 0);
    auto* only = new (qz_small_alloc(sizeof(qz_value))) qz_value(std::move(value));
    bits_ = reinterpret_cast<uintptr_t>(only) | LONE;
}

void qz_history::push_unmarked(qz_value value) {
    if (bits_ != 0) {
        append_slot(std::move(value));
        return;
    }
    // A number goes in place where its lowest bits leave room for the flags;
    // pointers are too narrow for a number on 32-bit machines.
    if constexpr (sizeof(uintptr_t) >= sizeof(double)) {
        if (value.is_number()) {
            double number = value.num();
            uint64_t bits;
            std::memcpy(&bits, &number, sizeof bits);
            if ((bits & FLAGS) == 0) {
                bits_ |= static_cast<uintptr_t>(bits) | NUMBER;
                return;
            }
        }
    }
    push_lone(std::move(value));
}

qz_history::kept& qz_history::append_slot(qz_value value) {
    constexpr size_t limit = QZ_HISTORY_LIMIT;
    static_assert(limit < 256);
    widen();
    if (!held()) hold(store::make(1));
    stop_following();
    if (held()->count < limit) {
        if (held()->count == held()->capacity) {
            // The ring is not full yet, so it starts at slot 0 and moves over in order.
            size_t wider = held()->capacity < 4 ? held()->capacity * 2 : limit;
            std::unique_ptr<store, store_free> grown(store::make(wider));
            for (kept& slot : held()->slots()) {
                new (&grown->slots().data()[grown->count]) kept(std::move(slot));
                ++grown->count;
            }
            store_free{}(held());
            hold(grown.release());
        }
        kept* slot = new (&held()->slots().data()[held()->count]) kept{std::move(value)};
        ++held()->count;
        return *slot;
    }
    kept& slot = held()->slots()[held()->oldest];
    held()->oldest = static_cast<uint8_t>((held()->oldest + 1) % limit);
    slot = kept{std::move(value)};
    return slot;
}

void qz_history::stop_following() {
    if (!held()->following) return;
    held()->following = false;
    held()->last_change->key = qz_value();
    held()->last_change->value = qz_value();
}

void qz_history::push(qz_value value) { push_unmarked(std::move(value)); }

qz_value& qz_history::settle(kept& slot) {
    if (slot.is_view()) {
        slot.value = qz_make_text(std::string_view(slot.value.text()).substr(0, slot.view_size()));
        slot.clear_marks();
    }
    return slot.value;
}

bool qz_history::grow_text(const qz_value& text, std::string_view tail) {
    qz_text_rec* record = text.text_rec();
    uint32_t views = 0;
    if (held())
        for (const kept& slot : held()->slots())
            if (slot.is_view() && slot.value.heap() == record) ++views;
    // Any other holder (a second variable, a list, a reader) must keep seeing the text unchanged.
    if (record->refs != 1 + views) return false;
    append_slot(text).mark_view(record->s.size());
    record->s.append(tail);
    return true;
}

void qz_history::push_copy(const qz_value& container) {
    widen();
    uint64_t stamp = qz_container_stamp(container);
    uint64_t change = qz_last_container_change();
    qz_value copy;
    for (size_t i = size(); i-- > 0 && copy.is_none();) {
        const kept& slot = held()->at(i);
        if (slot.copied_at(stamp, change)) copy = slot.value;
    }
    kept& slot = append_slot(copy.is_none() ? qz_value_copy(container) : std::move(copy));
    slot.mark_copy(stamp, change);
}

void qz_history::push_earlier_appending(qz_value old) {
    bool unchanging = !old.is_list() && !old.is_dict();
    if (unchanging || (old.heap()->refs == 1 && !qz_holds_containers(old))) return push_unmarked(std::move(old));
    push_copy(old);
}

qz_value* qz_history::catch_up(const qz_value& container) {
    if (!held() || held()->count == 0 || !held()->following) return nullptr;
    held()->following = false;
    trail* t = held()->last_change.get();
    qz_value key = std::move(t->key);
    qz_value value = std::move(t->value);
    kept& newest = held()->newest();
    // A newest value someone else holds (another slot, or a reader) must not change.
    if (newest.value.kind() != container.kind() || newest.value.heap()->refs != 1) return nullptr;
    uint64_t stamp = qz_container_stamp(container);
    if (t->source != container.heap() || t->stamp != stamp || qz_last_container_change() != stamp) return nullptr;
    if (key.is_none())
        qz_list_push(newest.value, std::move(value));
    else if (newest.value.is_list())
        qz_list_set(newest.value, static_cast<size_t>(key.num()), std::move(value));
    else
        qz_dict_set(newest.value, key, std::move(value), nullptr);
    newest.clear_marks();
    return &newest.value;
}

void qz_history::follow(const qz_value& container, qz_value key, const qz_value& value) {
    if (empty()) return;
    widen();
    bool nested = value.is_list() || value.is_dict();
    if (nested && (value.heap()->refs != 2 || qz_holds_containers(value))) return;
    if (!held()->last_change) held()->last_change.reset(new trail{});
    trail& change = *held()->last_change;
    change.source = container.heap();
    change.stamp = qz_container_stamp(container);
    change.key = std::move(key);
    change.value = nested ? qz_value_copy(value) : value;
    held()->following = true;
}
