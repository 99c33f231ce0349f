#include "core/scope.hpp"

// The scope module's access to a scope's storage.
struct qz_scope_store {
    static std::vector<qz_scope_entry>& entries(qz_scope* s) { return s->entries_; }
    static qz_hash_index<8, 32>& index(qz_scope* s) { return s->index_; }

    static qz_scope_entry* find(qz_scope* s, qz_name name) {
        auto& entries = s->entries_;
        if (!s->index_.active()) {
            for (qz_scope_entry& e : entries)
                if (e.name == name) return &e;
            return nullptr;
        }
        ptrdiff_t at = s->index_.find(name->hash, [&](size_t i) { return entries[i].name == name; });
        return at < 0 ? nullptr : &entries[static_cast<size_t>(at)];
    }

    // An object's scope holds the object (self, this) and the object's methods
    // hold the scope as their closure: a cycle counting alone never frees. It
    // is garbage when every reference to the object comes from the scope's
    // values, and every reference to the scope from the object and from
    // methods that only the scope holds.
    static bool unreachable(const qz_object_rec* object) {
        const qz_scope* scope = object->scope.get();
        uint32_t object_refs = 0;
        uint32_t scope_refs = 1;  // the object's own
        for (const qz_scope_entry& e : scope->entries_) {
            if (e.value.heap() == object)
                ++object_refs;
            else if (e.value.is(QZ_FUNCTION) && e.value.heap()->refs == 1 && e.value.function()->closure.get() == scope)
                ++scope_refs;
        }
        return object_refs == object->refs && scope_refs == scope->refs;
    }

    // Drops the scope's values and histories, which frees the object and the scope.
    static void break_cycle(qz_object_rec* object) {
        ++object->refs;
        qz_value keep = qz_value::adopt(object);  // freed last, once the cycle is gone
        std::vector<qz_value> values;
        std::vector<qz_history> histories;
        for (qz_scope_entry& e : object->scope->entries_) {
            values.push_back(std::move(e.value));
            histories.push_back(std::move(e.history));
        }
    }

    static qz_scope_entry* append(qz_scope* s, qz_name name, bool local) {
        auto& entries = s->entries_;
        // Call scopes mostly hold a few names: one allocation instead of three growth steps.
        if (entries.capacity() == 0) entries.reserve(4);
        qz_scope_entry& e = entries.emplace_back();
        e.name = name;
        e.local = local;
        s->index_.after_append(entries.size(), [&](size_t i) { return entries[i].name->hash; });
        return &entries.back();
    }
};

namespace {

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
    std::vector<qz_scope_entry>& entries = qz_scope_store::entries(s);
    if (pool.size() >= SCOPE_POOL_LIMIT || qz_scope_store::index(s).active() || entries.capacity() > 16) {
        delete s;
        return;
    }
    s->parent.reset();
    entries.clear();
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
    return qz_scope_store::find(scope, name);
}

qz_scope_entry* qz_scope_ensure_entry(qz_scope* scope, qz_name name, bool local) {
    if (!scope || !name) return nullptr;
    if (qz_scope_entry* e = qz_scope_store::find(scope, name)) {
        if (local) e->local = true;
        return e;
    }
    return qz_scope_store::append(scope, name, local);
}

qz_binding qz_scope_lookup(qz_scope* scope, qz_name name) {
    if (name)
        for (qz_scope* s = scope; s; s = s->parent.get())
            if (qz_scope_entry* e = qz_scope_store::find(s, name)) return {s, e, false};
    return {};
}

bool qz_scope_contains(qz_scope* scope, qz_name name) { return qz_scope_lookup(scope, name).entry != nullptr; }

qz_scope* qz_scope_owner(qz_scope* scope, qz_name name) { return qz_scope_lookup(scope, name).scope; }

const qz_value* qz_scope_resolve(qz_scope* scope, qz_name name) {
    if (name)
        for (qz_scope* s = scope; s; s = s->parent.get())
            if (qz_scope_entry* e = qz_scope_store::find(s, name)) return &e->value;
    return nullptr;
}

const qz_value* qz_scope_resolve_any(qz_scope* scope, qz_scope* second, qz_name name) {
    if (const qz_value* v = qz_scope_resolve(scope, name)) return v;
    if (second && second != scope)
        if (qz_scope_entry* e = qz_scope_find_own(second, name)) return &e->value;
    return nullptr;
}

namespace {

// The scope's own entry, made a local (and created when missing).
qz_binding bind_local(qz_scope* scope, qz_name name) {
    if (qz_scope_entry* e = qz_scope_store::find(scope, name)) {
        e->local = true;
        return {scope, e, false};
    }
    return {scope, qz_scope_store::append(scope, name, true), true};
}

// qz_scope_bind for a name the scope does not own.
[[gnu::noinline]] qz_binding bind_unowned(qz_scope* scope, qz_name name, bool local) {
    if (local) return {scope, qz_scope_store::append(scope, name, true), true};
    qz_binding above = qz_scope_lookup(scope->parent.get(), name);
    if (scope->is_function) {
        if (above.entry && above.scope->parent && above.entry->local) return above;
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
        if (scope->is_function || local) own->local = true;
        return {scope, own, false};
    }
    return bind_unowned(scope, name, local);
}

void qz_scope_set_any(qz_scope* scope, qz_name name, qz_value value, bool local) {
    if (qz_scope_entry* e = qz_scope_bind(scope, name, local).entry) e->value = std::move(value);
}

void qz_scope_push_history(qz_scope* scope, qz_name name, qz_value value) {
    if (qz_scope_entry* e = qz_scope_find_own(scope, name)) e->history.push(std::move(value));
}

const qz_value* qz_scope_get_last_history(qz_scope* scope, qz_name name) {
    qz_scope_entry* e = qz_scope_lookup(scope, name).entry;
    return e ? e->history.newest() : nullptr;
}

qz_scope* qz_scope_root(qz_scope* scope) {
    if (!scope) return nullptr;
    while (scope->parent) scope = scope->parent.get();
    return scope;
}

void qz_object_released(qz_object_rec* object) {
    if (object->scope && qz_scope_store::unreachable(object)) qz_scope_store::break_cycle(object);
}

// ---- history ------------------------------------------------------------------------

qz_history::kept& qz_history::append_slot(qz_value value) {
    constexpr size_t limit = QZ_HISTORY_LIMIT;
    if (!held_) held_ = std::make_unique<store>();
    store& h = *held_;
    h.following.reset();
    if (h.ring.size() < limit) {
        if (h.ring.size() == h.ring.capacity() && h.ring.size() >= limit / 2) h.ring.reserve(limit);
        return h.ring.emplace_back(kept{std::move(value)});
    }
    kept& slot = h.ring[h.oldest];
    h.oldest = (h.oldest + 1) % limit;
    slot = kept{std::move(value)};
    return slot;
}

void qz_history::push(qz_value value) { append_slot(std::move(value)); }

qz_value& qz_history::settle(kept& slot) {
    if (slot.text_size != WHOLE) {
        slot.value = qz_make_text(std::string_view(slot.value.text()).substr(0, slot.text_size));
        slot.text_size = WHOLE;
    }
    return slot.value;
}

bool qz_history::grow_text(const qz_value& text, std::string_view tail) {
    qz_text_rec* record = text.text_rec();
    uint32_t views = 0;
    if (held_)
        for (const kept& slot : held_->ring)
            if (slot.text_size != WHOLE && slot.value.heap() == record) ++views;
    // Any other holder (a second variable, a list, a reader) must keep seeing the text unchanged.
    if (record->refs != 1 + views) return false;
    append_slot(text).text_size = record->s.size();
    record->s.append(tail);
    return true;
}

const qz_value& qz_history::push_copy(const qz_value& container) {
    uint64_t stamp = qz_container_stamp(container);
    uint64_t change = qz_last_container_change();
    qz_value copy;
    for (size_t i = size(); i-- > 0 && copy.is_none();) {
        const kept& slot = held_->at(i);
        if (slot.stamp == stamp && slot.change == change) copy = slot.value;
    }
    kept& slot = append_slot(copy.is_none() ? qz_value_copy(container) : std::move(copy));
    slot.stamp = stamp;
    slot.change = change;
    return slot.value;
}

const qz_value& qz_history::push_earlier(qz_value old) {
    if (!old.is_list() && !old.is_dict()) return append_slot(std::move(old)).value;
    if (old.heap()->refs == 1 && !qz_holds_containers(old)) return append_slot(std::move(old)).value;
    return push_copy(old);
}

qz_value* qz_history::catch_up(const qz_value& container) {
    if (empty() || !held_->following) return nullptr;
    std::unique_ptr<trail> t = std::move(held_->following);
    kept& newest = held_->newest();
    // A newest value someone else holds (another slot, or a reader) must not change.
    if (newest.value.kind() != container.kind() || newest.value.heap()->refs != 1) return nullptr;
    uint64_t stamp = qz_container_stamp(container);
    if (t->source != container.heap() || t->stamp != stamp || qz_last_container_change() != stamp) return nullptr;
    if (t->key.is_none())
        qz_list_push(newest.value, std::move(t->value));
    else if (newest.value.is_list())
        qz_list_set(newest.value, static_cast<size_t>(t->key.num()), std::move(t->value));
    else
        qz_dict_set(newest.value, t->key, std::move(t->value), nullptr);
    newest.stamp = newest.change = 0;
    return &newest.value;
}

void qz_history::follow(const qz_value& container, qz_value key, const qz_value& value) {
    if (empty()) return;
    if ((value.is_list() || value.is_dict()) && (value.heap()->refs != 2 || qz_holds_containers(value))) return;
    held_->following.reset(
        new trail{container.heap(), qz_container_stamp(container), std::move(key), qz_value_copy(value)});
}
