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
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hash_index.hpp"
#include "core/name.hpp"
#include "core/pool.hpp"
#include "core/value.hpp"

constexpr int QZ_HISTORY_LIMIT = 10;

// A variable's earlier values, oldest first, at most QZ_HISTORY_LIMIT.
//
// Each earlier list or dictionary is kept as a deep copy of its state at the
// time, yet copying the whole container at every change would make loops
// quadratic. Only the newest value can ever be read, which allows three
// shortcuts, none of them observable:
// - a container nothing else holds goes in as it is (it can never change);
// - a container in a state a copy already held shows (same stamp, and no
//   container changed since that copy was made) shares that copy;
// - after an index change or an append the newest copy "follows" its
//   container one change behind: it remembers the change, and the next change
//   replays it onto the copy instead of copying again, provided no container
//   anywhere changed in between (so nothing nested inside changed either).
//
// A text grown by `+=` keeps its replaced value as a view: the first bytes of
// the text record the variable still holds, which then grows in place (see
// grow_text). A view becomes a text of its own only when it is read.
class qz_history {
public:
    qz_history() = default;
    qz_history(qz_history&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    qz_history& operator=(qz_history&& other) noexcept {
        if (this != &other) {
            release();
            bits_ = std::exchange(other.bits_, 0);
        }
        return *this;
    }
    ~qz_history() { release(); }

    bool empty() const { return !single() && (!held() || held()->count == 0); }
    size_t size() const { return single() ? 1 : held() ? held()->count : 0; }
    // The i-th value, oldest first.
    const qz_value& operator[](size_t i) const { return single() ? *spelt_out() : settle(held()->at(i)); }
    // The newest value, or null.
    const qz_value* newest() const { return const_cast<qz_history*>(this)->newest(); }
    qz_value* newest() {
        if (single()) return spelt_out();
        return empty() ? nullptr : &settle(held()->newest());
    }

    // Calls `visit` on each kept value as stored, in no set order, settling
    // nothing: a view shows as the text record it is a part of.
    template <typename Visit>
    void for_each_stored(Visit visit) const {
        if (const qz_value* only = lone()) visit(*only);
        if (bits_ & NUMBER) visit(qz_make_number(inline_number()));
        if (held())
            for (const kept& slot : held()->slots()) visit(slot.value);
    }

    // Appends, dropping the oldest value beyond the limit.
    void push(qz_value value);
    // Appends a variable's replaced value: as it is, or a deep copy of a
    // container (see above); newest() reads it.
    [[gnu::always_inline]] void push_earlier(qz_value&& old) {
        // Most replaced values are plain ones going into a full ring: they
        // take the oldest slot in place.
        store* block = held();
        if (block && block->count == QZ_HISTORY_LIMIT && !block->following && !old.is_list() && !old.is_dict()) {
            kept& slot = block->slots()[block->oldest];
            block->oldest = static_cast<uint8_t>(block->oldest + 1 == QZ_HISTORY_LIMIT ? 0 : block->oldest + 1);
            // Built in place over the emptied value: no assignment, which the
            // compiler may keep out of line. The dropped value goes last.
            qz_value dropped(std::move(slot.value));
            new (&slot.value) qz_value(std::move(old));
            slot.clear_marks();
            return;
        }
        push_earlier_appending(std::move(old));
    }
    // Appends a deep copy of the container's present state.
    void push_copy(const qz_value& container);

    // When the newest value follows `container` and nothing changed since,
    // replays the remembered change so that the newest value equals the
    // container's present state, and returns it; null otherwise.
    qz_value* catch_up(const qz_value& container);

    // Remembers that the newest value equals `container` as it is now, except
    // for the change just made: `key` (a list position as a number, or a
    // dictionary key) set to `value`, or `value` appended when `key` is none.
    // A container `value` is followed only when it holds no containers and only
    // the container and the caller hold it (a copy of it keeps no sharing).
    void follow(const qz_value& container, qz_value key, const qz_value& value);

    // Appends `tail` to the variable's text in place and keeps the replaced
    // text as a view, when nothing but the variable and this history's views
    // holds the text record; false (nothing changed) otherwise.
    bool grow_text(const qz_value& text, std::string_view tail);

private:
    static constexpr uint64_t WHOLE = UINT64_MAX;
    // A kept value and two words whose meaning depends on it (a slot is 32 bytes):
    // - a text kept as a view shows only its first `marks[0]` bytes;
    // - a copy of a list or dictionary has its source's stamp when copied in
    //   `marks[0]` and the latest container change then in `marks[1]`;
    // - anything else, or a value no longer known to be either, has {WHOLE, 0}.
    struct kept {
        qz_value value;
        uint64_t marks[2] = {WHOLE, 0};

        bool is_view() const { return marks[0] != WHOLE && value.is_text(); }
        size_t view_size() const { return static_cast<size_t>(marks[0]); }
        void mark_view(size_t size) { marks[0] = size; }
        bool copied_at(uint64_t stamp, uint64_t change) const {
            return (value.is_list() || value.is_dict()) && marks[0] == stamp && marks[1] == change;
        }
        void mark_copy(uint64_t stamp, uint64_t change) {
            marks[0] = stamp;
            marks[1] = change;
        }
        void clear_marks() {
            marks[0] = WHOLE;
            marks[1] = 0;
        }
    };
    static_assert(sizeof(kept) == 32);
    // The kept value, a view first turned into a text of its own.
    static qz_value& settle(kept& slot);
    struct trail {
        const qz_heap* source;  // not owned: compared by address together with the stamp
        uint64_t stamp;
        qz_value key;
        qz_value value;  // a private copy
    };
    // Made with the first value: most variables never get one, and an empty
    // history costs a variable one pointer. One block holds this header and
    // room for `capacity` values right after it, grown 1, 2, 4, then to the
    // limit: a variable assigned once more costs one small block. The values
    // form a ring, so that dropping the oldest moves nothing: once it is full,
    // `oldest` is the slot the next value takes. Reading a view settles it in
    // place, which shows the same value.
    struct store {
        // The change the newest value follows, while `following`; the record
        // stays for the next change, as a container changed once is mostly
        // changed again.
        std::unique_ptr<trail> last_change;
        bool following = false;
        uint8_t count = 0;
        uint8_t capacity = 0;
        uint8_t oldest = 0;
        std::span<kept> slots() { return {reinterpret_cast<kept*>(this + 1), count}; }
        std::span<const kept> slots() const { return {reinterpret_cast<const kept*>(this + 1), count}; }
        kept& at(size_t i) { return slots()[(oldest + i) % count]; }
        kept& newest() { return at(count - 1); }
        // A block with room for `capacity` values, holding none.
        static store* make(size_t capacity);
    };
    struct store_free {
        void operator()(store* block) const noexcept;
    };
    static_assert(sizeof(store) % alignof(kept) == 0);
    kept& append_slot(qz_value value);
    void stop_following();
    void push_earlier_appending(qz_value old);
    // Appends a value that needs no marks: alone, as the first one.
    void push_unmarked(qz_value value);
    // Makes the value, in a block of its own, the single one (replacing a
    // number held in place, or making it the first).
    void push_lone(qz_value value);
    // Moves a single value into a store, as the history needs one.
    void widen();
    // The single value in a block of its own, made so first when it is a number held in place.
    qz_value* spelt_out() const;

    // What the history holds: nothing, a store, or a single earlier value: in
    // a block of its own (LONE in bit 1), or a number held in place (NUMBER in
    // bit 2, its bits in the others; bit 0 stays clear). Most variables that
    // change change once: a lone value costs them 16 bytes where the smallest
    // store costs 48, and a number whose lowest three bits are 0 nothing more.
    static constexpr uintptr_t LONE = 2, NUMBER = 4, FLAGS = 7;
    bool single() const { return (bits_ & (LONE | NUMBER)) != 0; }
    store* held() const { return single() ? nullptr : reinterpret_cast<store*>(bits_ & ~FLAGS); }
    qz_value* lone() const { return bits_ & LONE ? reinterpret_cast<qz_value*>(bits_ & ~FLAGS) : nullptr; }
    double inline_number() const {
        auto bits = static_cast<uint64_t>(bits_ & ~FLAGS);
        double number;
        std::memcpy(&number, &bits, sizeof number);  // the web's library has no std::bit_cast
        return number;
    }
    void hold(store* block) { bits_ = reinterpret_cast<uintptr_t>(block); }
    void drop_store();
    void release() {
        if (bits_) drop_store();
    }
    friend class qz_history_slots;  // links free slots through bits_
    uintptr_t bits_ = 0;
};

// The names a scope holds, in binding order. Scopes that bound the same names
// in the same order share one layout record (a call scope of a function binds
// its parameters and locals in the same order each time), so equal layouts
// mean the same names at the same places, and the layout holds the names for
// all of them. Layouts live as long as the process.
struct qz_layout;

// What a name read found last time: the layouts of the scopes it walked, the
// reading scope first, and the place of the entry in the last of them. Where
// the scopes on a chain have those layouts again, the nearer ones still lack
// the name and the last holds it at that place, so the read needs no search.
struct qz_lookup_cache {
    static constexpr uint32_t DEPTH = 4;
    // An assignment's cache only (see qz_scope_bind_and_remember): the name
    // was bound nowhere on the chain, and layouts[0] is the scope's before it
    // was made there. Reads never see it.
    static constexpr uint32_t ABSENT = UINT32_MAX;
    const qz_layout* layouts[DEPTH] = {};  // no scope has a null layout: empty never matches
    uint32_t depth = 0;                    // layouts[depth] belongs to the scope holding the name
    // Where the entry is in the holder's entry array, in bytes: reading it
    // needs no multiplying.
    uint32_t offset = 0;
};

// The histories of scope entries, each in a slot of one array; an entry keeps
// its slot's number, never 0. A history is one word that may move, so the
// array grows by moving; a reference to a slot stays good until a slot is
// next taken, which nothing does while it works on a history.
class qz_history_slots {
public:
    static qz_history& at(uint32_t number) { return slots_[number]; }
    // An empty history's slot; throws std::bad_alloc when none can be had.
    static uint32_t take();
    // Empties the slot and frees it. Allocates nothing.
    static void give_back(uint32_t number) noexcept;

private:
    static qz_history* slots_;
};

// A variable of a scope. Its name is the scope's layout's (qz_scope::name_at),
// the same for every scope of that layout. An entry is 16 bytes, its value's:
// the value's spare room holds the local mark (bit 0) and the earlier values:
// a whole number in place (SMALL, in bit 1, the number in the other 30 bits),
// which is what most variables that change once keep, or the number of a
// history slot (qz_history_slots), or 0 for none.
struct qz_scope_entry {
    qz_value value;

    qz_scope_entry() { value.spare() = 0; }
    qz_scope_entry(qz_scope_entry&& other) noexcept : value(std::move(other.value)) {
        value.spare() = std::exchange(other.value.spare(), 0);
    }
    qz_scope_entry& operator=(qz_scope_entry&&) = delete;
    ~qz_scope_entry() {
        if (has_history()) drop_history();
    }

    // Bound as a local (explicitly, as a parameter, or in a function scope).
    bool local() const { return (value.spare() & MARK) != 0; }
    void make_local() { value.spare() |= MARK; }

    // Whether earlier values were kept (they may all have been dropped since).
    bool has_history() const { return (value.spare() & ~MARK) != 0; }
    // The earlier values, in a slot of their own from now on.
    qz_history& history() {
        if (uint32_t number = slot()) return qz_history_slots::at(number);
        return make_history();
    }
    // The newest earlier value, or null (nothing is made for an entry without any).
    qz_value* newest_earlier() { return has_history() ? history().newest() : nullptr; }
    // Keeps a replaced value (see qz_history::push_earlier).
    [[gnu::always_inline]] void push_earlier(qz_value&& old) {
        if (uint32_t number = slot()) return qz_history_slots::at(number).push_earlier(std::move(old));
        if (!has_history() && old.is_number() && fits_in_place(old.num())) {
            value.spare() |= SMALL | static_cast<uint32_t>(static_cast<int32_t>(old.num())) << 2;
            return;
        }
        history().push_earlier(std::move(old));
    }
    // Calls `visit` on each earlier value as stored (see qz_history::for_each_stored).
    template <typename Visit>
    void for_each_earlier(Visit visit) const {
        if (value.spare() & SMALL)
            visit(qz_make_number(number_in_place()));
        else if (uint32_t number = slot())
            qz_history_slots::at(number).for_each_stored(visit);
    }
    // Lets go of the earlier values.
    void drop_history();

private:
    static constexpr uint32_t MARK = 1, SMALL = 2;
    // The history slot's number, 0 when there is none.
    uint32_t slot() const { return value.spare() & SMALL ? 0 : value.spare() >> 2; }
    int32_t number_in_place() const { return static_cast<int32_t>(value.spare()) >> 2; }
    static bool fits_in_place(double n) {
        return n >= -536870912.0 && n < 536870912.0 && static_cast<double>(static_cast<int32_t>(n)) == n;
    }
    qz_history& make_history();
};
static_assert(sizeof(qz_scope_entry) == 16, "scopes of objects are kept in numbers");

// A scope's entries in binding order, with the hash index that finds them by
// name in a big scope: few in most scopes, made in numbers for objects. An
// array from the small-record pools whose size and room take one word between
// them (no scope holds 2^32 names); the index, needed only past SCAN_LIMIT
// entries, lives in the array's block, just before the entries, once the
// array has room for more than that. So a scope holds one pointer for both.
class qz_scope_entries {
public:
    static constexpr size_t SCAN_LIMIT = 8;
    using index_type = qz_hash_index<SCAN_LIMIT, 32>;

    qz_scope_entries() = default;
    qz_scope_entries(const qz_scope_entries&) = delete;
    qz_scope_entries& operator=(const qz_scope_entries&) = delete;
    ~qz_scope_entries() {
        clear();
        release_block();
    }

    qz_scope_entry* data() { return data_; }
    const qz_scope_entry* data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    qz_scope_entry& operator[](size_t i) { return data_[i]; }
    qz_scope_entry& back() { return data_[size_ - 1]; }
    qz_scope_entry* begin() { return data_; }
    qz_scope_entry* end() { return data_ + size_; }
    const qz_scope_entry* begin() const { return data_; }
    const qz_scope_entry* end() const { return data_ + size_; }

    // Room for `count` entries in all, exactly.
    void reserve(size_t count);
    qz_scope_entry& emplace_back() {
        if (size_ == capacity_) reserve(capacity_ == 0 ? 4 : size_t{capacity_} * 2);
        return emplace_back_in_room();
    }
    // An entry at the end, where there is room for it.
    qz_scope_entry& emplace_back_in_room() { return *new (data_ + size_++) qz_scope_entry(); }
    // Puts `count` empty entries before the others.
    void insert_front(size_t count);
    // Drops the entries and keeps the room.
    void clear() {
        for (qz_scope_entry& e : *this) e.~qz_scope_entry();
        size_ = 0;
    }

    // Whether the names are found through the index rather than by a scan.
    bool indexed() const { return has_index() && index()->active(); }
    // The index; only while the room is past SCAN_LIMIT (as it is whenever
    // the entries are).
    index_type* index() const { return reinterpret_cast<index_type*>(reinterpret_cast<char*>(data_) - INDEX_ROOM); }
    bool has_index() const { return capacity_ > SCAN_LIMIT; }

private:
    // The index's size, rounded up so that the entries after it stay aligned.
    static constexpr size_t INDEX_ROOM =
        (sizeof(index_type) + alignof(qz_scope_entry) - 1) / alignof(qz_scope_entry) * alignof(qz_scope_entry);
    static_assert(alignof(index_type) <= QZ_SMALL_ALIGN && alignof(qz_scope_entry) <= QZ_SMALL_ALIGN);
    static size_t block_bytes(size_t capacity) {
        return capacity * sizeof(qz_scope_entry) + (capacity > SCAN_LIMIT ? INDEX_ROOM : 0);
    }
    void release_block();

    qz_scope_entry* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

struct qz_scope {
    uint32_t refs = 1;
    bool is_function = false;   // a boundary for assignment (calls, initialisers, imports)
    bool awaits_check = false;  // listed for the cycle check (core/cycles.cpp)
    uint8_t cycle_mark = 0;     // the cycle check's, between checks always 0
    // The scope of a blueprint's instance answers `self` and `this` with its
    // object, which it then holds, without entries for them: objects are kept
    // in numbers. Their entries are made (first, as a binding would have made
    // them) only when one is wanted: to assign to it, or to read its history.
    bool holds_self = false;
    qz_scope_ref parent;
    qz_object_rec* object = nullptr;  // the object whose scope this is, if any (owned while holds_self)

    static void* operator new(size_t size) { return qz_small_alloc(size); }
    static void operator delete(void* p, size_t size) noexcept { qz_small_free(p, size); }

    // The scope's own entries in binding order, for walking; valid until an entry is added.
    std::span<const qz_scope_entry> entries() const { return {entries_.data(), entries_.size()}; }
    // The names of the own entries, in binding order (null while there are none).
    const qz_name* names() const;
    qz_name name_at(size_t index) const { return names()[index]; }
    // Calls visit(name, entry) on each own entry in binding order, `self` and
    // `this` first where the scope holds them; nothing may add entries to this
    // scope meanwhile.
    template <typename Visit>
    void for_each_entry(Visit visit) const {
        if (holds_self) {
            qz_scope_entry own;
            own.value = self_value();
            own.make_local();
            visit(qz_names().self, std::as_const(own));
            visit(qz_names().this_, std::as_const(own));
        }
        const qz_name* bound = names();
        for (const qz_scope_entry& e : entries_) visit(*bound++, e);
    }
    // The object, for a scope that holds_self.
    qz_value self_value() const {
        ++object->refs;
        return qz_value::adopt(object);
    }
    // Room for `count` entries without growing (call scopes know their parameter count).
    void reserve(size_t count) {
        if (entries_.capacity() < count) entries_.reserve(count);
    }
    // Binds the values as new locals after the present entries, where the
    // caller knows the layout `after` that binding their names leads to (see
    // qz_scope_bind_params).
    void place_locals(const qz_value* values, size_t count, const qz_layout* after) {
        reserve(entries_.size() + count);
        for (size_t i = 0; i < count; ++i) {
            qz_scope_entry& e = entries_.emplace_back_in_room();
            e.make_local();
            e.value = values[i];
        }
        layout_ = after;
    }
    const qz_layout* layout() const { return layout_; }
    // The own entry `offset` bytes into the entry array, which a lookup cache
    // matching the layout names.
    qz_scope_entry& entry_at(uint32_t offset) {
        return *reinterpret_cast<qz_scope_entry*>(reinterpret_cast<char*>(entries_.data()) + offset);
    }
    const qz_scope_entry& entry_at(uint32_t offset) const {
        return *reinterpret_cast<const qz_scope_entry*>(reinterpret_cast<const char*>(entries_.data()) + offset);
    }
    // The offset of one of the scope's own entries, for a lookup cache.
    uint32_t offset_of(const qz_scope_entry* entry) const {
        return static_cast<uint32_t>(reinterpret_cast<const char*>(entry) -
                                     reinterpret_cast<const char*>(entries_.data()));
    }

private:
    friend struct qz_scope_store;
    qz_scope_entries entries_;
    const qz_layout* layout_ = nullptr;  // set by qz_scope_new
};

qz_scope_ref qz_scope_new(qz_scope_ref parent);

// Makes the new, empty scope of an object (qz_make_object set `object`) the
// scope of a blueprint's instance, answering `self` and `this`.
void qz_scope_hold_self(qz_scope* scope);

// A scope below a program's top level: a call's, an object's, a block's. The
// cycle check looks into these (see core/cycles.cpp).
inline bool qz_scope_below_top(const qz_scope* s) { return s->parent && s->parent->parent; }

// Whether what holds the scope, or a function made in it, may be caught in a
// cycle through it: the scope of an object, or one below the top level.
inline bool qz_scope_may_cycle(const qz_scope* s) { return s->object || qz_scope_below_top(s); }

// The scope's own entry for the name, or null. Entry pointers (and the value
// pointers below) stay valid until an entry is added to that scope.
qz_scope_entry* qz_scope_find_own(qz_scope* scope, qz_name name);
// The scope's own entry for the name, created (with the local mark when `local`) if missing.
qz_scope_entry* qz_scope_ensure_entry(qz_scope* scope, qz_name name, bool local);

// What qz_scope_bind_params remembers of one binding: the layout the scope
// had before and the one it had after, when every name made a new entry.
struct qz_params_shape {
    const qz_layout* from = nullptr;
    const qz_layout* to = nullptr;
};

// Binds parameters: each name as a local of the scope, holding its value.
// Where the scope starts from the layout `shape` remembers, the names are
// known to be new there and the entries are placed without searching.
void qz_scope_bind_params_searching(qz_scope* scope, std::span<const qz_name> names, const qz_value* values,
                                    qz_params_shape& shape);
inline void qz_scope_bind_params(qz_scope* scope, std::span<const qz_name> names, const qz_value* values,
                                 qz_params_shape& shape) {
    // A root scope's names are marked as they are made (see qz_name_rec::bound_in_root).
    if (!shape.to || scope->layout() != shape.from || !scope->parent)
        return qz_scope_bind_params_searching(scope, names, values, shape);
    scope->place_locals(values, names.size(), shape.to);
}

// An entry together with the scope that holds it.
struct qz_binding {
    qz_scope* scope = nullptr;
    qz_scope_entry* entry = nullptr;
    bool created = false;  // qz_scope_bind made the entry just now
};

// The nearest entry of that name on the chain (the scope itself first); all null when none.
// An instance's `self` and `this` found this way get entries of their own.
qz_binding qz_scope_lookup(qz_scope* scope, qz_name name);

// The scope on the chain from `scope` that the cache remembers holding the
// name, or null when the layouts on the chain differ from the remembered ones.
inline const qz_scope* qz_lookup_cache_holder(const qz_scope* scope, const qz_lookup_cache& cache) {
    for (uint32_t i = 0;; ++i) {
        if (!scope || scope->layout() != cache.layouts[i]) return nullptr;
        if (i == cache.depth) return scope;
        scope = scope->parent.get();
    }
}

// Makes a shared method (see qz_shared_method), kept by `holder` in an entry
// or its history, the function made in `holder`: that scope's from then on.
void qz_scope_bind_method(const qz_scope* holder, qz_value& method);

// The entry's value as reading it gives it: a shared method becomes the
// holder's own function first. Every value a read takes out of a scope's
// entries comes through here (and qz_scope_get_last_history does the same
// for earlier values); rendering, walking and arithmetic look at the entry as
// it is, where a shared method shows as the function it stands for.
inline const qz_value& qz_entry_read(const qz_scope* holder, const qz_scope_entry& entry) {
    // A read of a const scope still sees the function the entry always stood for.
    if (qz_is_shared_method(entry.value)) [[unlikely]]
        qz_scope_bind_method(holder, const_cast<qz_value&>(entry.value));
    return entry.value;
}

// The entry the cache remembers for a read in `scope`, or null when the
// layouts on the chain differ from the remembered ones.
inline const qz_scope_entry* qz_lookup_cache_entry(const qz_scope* scope, const qz_lookup_cache& cache) {
    const qz_scope* holder = qz_lookup_cache_holder(scope, cache);
    return holder ? &holder->entry_at(cache.offset) : nullptr;
}

// The value the cache remembers for a read in `scope`, or null when the layouts
// on the chain differ from the remembered ones. A shared method counts as not
// found: the search that follows a miss makes the function (qz_entry_read),
// and a call here would weigh on every frame that reads a name this way.
inline const qz_value* qz_lookup_cache_find(const qz_scope* scope, const qz_lookup_cache& cache) {
    const qz_scope* holder = qz_lookup_cache_holder(scope, cache);
    if (!holder) return nullptr;
    const qz_value& value = holder->entry_at(cache.offset).value;
    return qz_is_shared_method(value) ? nullptr : &value;
}

// The entry, with its scope, that the cache remembers for a read in `scope`
// (as qz_scope_lookup finds it), or all null when the layouts on the chain differ.
inline qz_binding qz_lookup_cache_binding(qz_scope* scope, const qz_lookup_cache& cache) {
    // The holder is on the chain of `scope`, which the caller may change.
    auto* holder = const_cast<qz_scope*>(qz_lookup_cache_holder(scope, cache));
    if (!holder) return {};
    return {holder, &holder->entry_at(cache.offset), false};
}

// As qz_scope_resolve, and the cache remembers the answer for the next read.
const qz_value* qz_scope_resolve_and_remember(qz_scope* scope, qz_name name, qz_lookup_cache& cache);

// qz_scope_resolve through the cache: no search while the layouts stay the same.
inline const qz_value* qz_scope_resolve_cached(qz_scope* scope, qz_name name, qz_lookup_cache& cache) {
    if (const qz_value* v = qz_lookup_cache_find(scope, cache)) return v;
    return qz_scope_resolve_and_remember(scope, name, cache);
}

// Remembers that `entry`, one of the scope's own, answers reads of it.
void qz_lookup_cache_remember_own(qz_lookup_cache& cache, const qz_scope* scope, const qz_scope_entry* entry);

bool qz_scope_contains(qz_scope* scope, qz_name name);
// The nearest scope on the chain (the scope itself first) that has an entry of
// that name, or an instance's scope for `self` and `this`.
qz_scope* qz_scope_owner(qz_scope* scope, qz_name name);
// The value of the nearest entry of that name, or null when no scope has one,
// or when the nearest is an instance's `self` or `this`, which no entry holds
// (qz_scope_read_any gives it).
const qz_value* qz_scope_resolve(qz_scope* scope, qz_name name);
// Into `out`, what reading the name in `scope` gives: the value of the nearest
// entry, or an instance's object for `self` and `this`; when nothing is found
// and `second` is another scope, its own entries (not its parents') count too.
// False when the name is not found.
bool qz_scope_read_any(qz_scope* scope, qz_scope* second, qz_name name, qz_value* out);

// The scope's own entry that the cache remembers, or null when the remembered
// entry is not one of the scope's own or the scope's layout differs.
inline qz_scope_entry* qz_lookup_cache_own(qz_scope* scope, const qz_lookup_cache& cache) {
    bool own = cache.depth == 0 && cache.offset != qz_lookup_cache::ABSENT && scope->layout() == cache.layouts[0];
    return own ? &scope->entry_at(cache.offset) : nullptr;
}

// The entry an assignment of the name in `scope` writes to, created when needed:
// - a function scope binds in itself, except that a name an enclosing scope
//   (other than the root) holds as a local is that scope's (closures writing
//   their function's variables, methods writing their object's fields);
// - a local binding, or a name the scope owns, binds in the scope itself;
// - otherwise the walk climbs to the parent that owns the name, but the first
//   function scope on the way takes the binding as a local;
// - a name bound nowhere above is created in `scope`.
// Bindings in a function scope or made local get the local mark. History is not touched.
qz_binding qz_scope_bind(qz_scope* scope, qz_name name, bool local);

// As qz_scope_bind, and the cache remembers the answer when the entry is the
// scope's own.
qz_binding qz_scope_bind_and_remember(qz_scope* scope, qz_name name, bool local, qz_lookup_cache& cache);

// The scope's own entry an assignment binds, as qz_scope_bind marks it, when
// the cache of an earlier binding knows it; null otherwise. A scope of the
// same layout owns the name at the same place, and a name the scope owns binds
// there whatever the rest of the chain holds, so no search is needed.
inline qz_scope_entry* qz_scope_bind_own_cached(qz_scope* scope, bool local, const qz_lookup_cache& cache) {
    qz_scope_entry* own = qz_lookup_cache_own(scope, cache);
    if (own && (scope->is_function || local)) own->make_local();
    return own;
}

// qz_scope_bind through a cache of an earlier binding.
inline qz_binding qz_scope_bind_cached(qz_scope* scope, qz_name name, bool local, qz_lookup_cache& cache) {
    if (qz_scope_entry* own = qz_scope_bind_own_cached(scope, local, cache)) return {scope, own, false};
    return qz_scope_bind_and_remember(scope, name, local, cache);
}

// Binds (as qz_scope_bind) and stores the value.
void qz_scope_set_any(qz_scope* scope, qz_name name, qz_value value, bool local);

// Appends to the history of the scope's own entry (no effect when it has none),
// dropping the oldest beyond ten.
void qz_scope_push_history(qz_scope* scope, qz_name name, qz_value value);

// The newest history value of the nearest entry of that name; null when that
// entry has no history (outer scopes are not consulted) or no entry exists.
const qz_value* qz_scope_get_last_history(qz_scope* scope, qz_name name);

// Drops every value and history the scope holds, and the object it holds as
// `self` (its entries stay, empty).
void qz_scope_drop_values(qz_scope* scope);

// The root of the chain.
qz_scope* qz_scope_root(qz_scope* scope);
