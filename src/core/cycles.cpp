// Freeing records that hold each other.
//
// Counting references frees everything but cycles: an object and its scope
// (self, this, its methods' closure), a closure kept in the scope it was made
// in, objects holding each other through fields and lists. The records a
// cycle can run through (objects, and the scopes of calls and objects, also
// on behalf of the functions and blueprints made there) are listed when they
// lose a reference but keep some, since that may have been the last one from
// outside. The list holds one reference to each, so nothing listed is freed
// under it.
//
// Once the list fills, at the next statement, the records reachable from the
// listed ones are checked together by trial deletion: every reference one of
// them holds to another is taken off the other's count. Records still counted
// from outside are alive, and so is everything they reach: those counts are
// put back. The rest are held only by each other; their values are dropped,
// which frees them. The global scope and the scopes just below it (a
// program's top level, an imported module's) are never looked into: they live
// as long as the program, and walking them would walk everything it keeps. A
// reference they hold counts as one from outside, which keeps its target alive.
//
// Most listed records are in the smallest such cycle: an object and its scope
// (or a call's scope) with the functions made there. Each listed record is
// first looked at that way, in one pass over its scope (lone_group); only the
// rest go to trial deletion.
//
// The check waits for a quarter as many listed records as the last check
// walked, so that walking big structures again and again costs a bounded
// share of the program's work.
#include <algorithm>
#include <new>
#include <span>
#include <vector>

#include "core/scope.hpp"
#include "core/value.hpp"

namespace {

// GRAY: found, not yet sorted; QUEUED: gray and waiting in the sorting's stack.
enum : uint8_t { UNMARKED = 0, GRAY = 1, WHITE = 2, QUEUED = 3 };

constexpr size_t MIN_BATCH = 256;

// A record the check walks: a heap record or a scope.
struct node {
    qz_heap* record = nullptr;
    qz_scope* scope = nullptr;

    uint32_t& refs() const { return record ? record->refs : scope->refs; }
    uint8_t mark() const { return record ? record->cycle_mark : scope->cycle_mark; }
    void set_mark(uint8_t m) const {
        if (record)
            record->cycle_mark = m & 3;
        else
            scope->cycle_mark = m;
    }
    bool listed() const { return record ? record->awaits_check : scope->awaits_check; }
    void set_listed(bool on) const {
        if (record)
            record->awaits_check = on;
        else
            scope->awaits_check = on;
    }
    // Lets go of one reference, which may free the record.
    void release() const {
        if (record)
            qz_value::adopt(record);
        else
            qz_scope_ref::adopt(scope);
    }
};

bool walked_kind(qz_kind kind) {
    return kind == QZ_LIST || kind == QZ_DICT || kind == QZ_FUNCTION || kind == QZ_BLUEPRINT || kind == QZ_OBJECT;
}

// Calls visit(record) on every heap record the scope holds: an instance's
// object, its variables' values and the earlier values they keep.
template <typename Visit>
void for_each_scope_record(const qz_scope* scope, Visit&& visit) {
    if (scope->holds_self) visit(static_cast<qz_heap*>(scope->object));
    auto value = [&](const qz_value& v) {
        if (qz_heap* h = v.heap()) visit(h);
    };
    for (const qz_scope_entry& e : scope->entries()) {
        value(e.value);
        e.for_each_earlier(value);
    }
}

// Calls visit(node) once for each reference the record holds to a record the check walks.
template <typename Visit>
void for_each_reference(const node& from, Visit&& visit) {
    auto value = [&](const qz_value& v) {
        if (qz_heap* h = v.heap(); h && walked_kind(h->kind)) visit(node{h, nullptr});
    };
    auto scope = [&](qz_scope* s) {
        if (s && qz_scope_below_top(s)) visit(node{nullptr, s});
    };
    if (from.scope) {
        scope(from.scope->parent.get());
        for_each_scope_record(from.scope, [&](qz_heap* h) {
            if (walked_kind(h->kind)) visit(node{h, nullptr});
        });
        return;
    }
    switch (from.record->kind) {
        case QZ_LIST:
        case QZ_DICT:
            qz_for_each_item(
                from.record,
                [](void* context, const qz_value& item) { (*static_cast<decltype(value)*>(context))(item); }, &value);
            break;
        case QZ_FUNCTION:
        case QZ_BLUEPRINT: scope(static_cast<qz_function_rec*>(from.record)->closure.get()); break;
        case QZ_OBJECT: scope(static_cast<qz_object_rec*>(from.record)->scope.get()); break;
        default: break;
    }
}

// A stack of nodes that keeps its room from one use to the next, so that a
// push within it is a store.
class node_stack {
public:
    void push(node n) {
        if (size_ == room_.size()) room_.resize(room_.size() * 2 + 64);
        room_[size_++] = n;
    }
    node pop() { return room_[--size_]; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void reserve(size_t count) {
        if (room_.size() < count) room_.resize(count);
    }
    const node* begin() const { return room_.data(); }
    const node* end() const { return room_.data() + size_; }

private:
    std::vector<node> room_;
    size_t size_ = 0;
};

// One check over the records reachable from a set of listed ones. Every
// allocation happens while it finds them, before any count changes: running
// out of memory there leaves everything as it was. Its room is kept from one
// check to the next.
class cycle_check {
public:
    void start() {
        walked_.clear();
        work_.clear();
        alive_work_.clear();
    }

    // Finds (and marks) the records reachable from the roots. False when out of memory, with nothing changed.
    bool find(const std::vector<node>& roots) {
        try {
            for (const node& root : roots) {
                if (root.mark() == UNMARKED) reach(root);
                while (!work_.empty()) {
                    node from = work_.pop();
                    for_each_reference(from, [&](node to) {
                        if (to.mark() == UNMARKED) reach(to);
                    });
                }
            }
            // Each found record enters each stack at most once from here on.
            work_.reserve(walked_.size());
            alive_work_.reserve(walked_.size());
            return true;
        } catch (const std::bad_alloc&) {
            for (const node& n : walked_) n.set_mark(UNMARKED);
            return false;
        }
    }

    // Takes the references the found records hold on each other off their counts.
    void take_inner_references() {
        for (const node& from : walked_) for_each_reference(from, [](node to) { --to.refs(); });
    }

    // Sorts the records reachable from `root` into alive and held only by each other.
    void scan(node root) {
        queue(root);
        while (!work_.empty()) {
            node n = work_.pop();
            if (n.mark() != QUEUED) continue;  // found alive while it waited
            if (n.refs() > (n.listed() ? 1u : 0u)) {
                alive(n);
                continue;
            }
            n.set_mark(WHITE);
            for_each_reference(n, [&](node to) { queue(to); });
        }
    }

    // Calls visit(node) on each record held only by the others; then puts their
    // counts back and clears every mark.
    template <typename Visit>
    void finish(Visit&& visit) {
        for (const node& n : walked_)
            if (n.mark() == WHITE) {
                for_each_reference(n, [](node to) { ++to.refs(); });
                visit(n);
            }
        for (const node& n : walked_) n.set_mark(UNMARKED);
    }

    size_t walked() const { return walked_.size(); }

private:
    void queue(node n) {
        if (n.mark() != GRAY) return;
        n.set_mark(QUEUED);
        work_.push(n);
    }

    void reach(node n) {
        walked_.push(n);
        n.set_mark(GRAY);
        work_.push(n);
    }

    // Counted from outside: it, and everything it reaches, keeps its counts.
    void alive(node from) {
        from.set_mark(UNMARKED);
        alive_work_.push(from);
        while (!alive_work_.empty()) {
            node n = alive_work_.pop();
            for_each_reference(n, [&](node to) {
                ++to.refs();
                if (to.mark() != UNMARKED) {
                    to.set_mark(UNMARKED);
                    alive_work_.push(to);
                }
            });
        }
    }

    node_stack walked_;
    node_stack work_;
    node_stack alive_work_;
};

struct listed_records {
    std::vector<node> nodes;
    size_t batch = MIN_BATCH;
    cycle_check checker;
    std::vector<node> garbage;
    std::vector<node> roots;
};
// Never destroyed: records may die during exit, after static destructors ran.
listed_records& listed() noexcept {
    alignas(listed_records) static unsigned char storage[sizeof(listed_records)];
    static listed_records* records = new (storage) listed_records;  // allocates nothing
    return *records;
}

bool reserve(std::vector<node>& v, size_t count) {
    try {
        v.reserve(count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Frees records held only by each other, each kept by one extra reference
// the caller took. They are marked listed while their values go, so that
// nothing lists them again.
void free_garbage(std::span<const node> garbage) {
    for (const node& n : garbage) n.set_listed(true);
    for (const node& n : garbage) {
        if (n.scope)
            qz_scope_drop_values(n.scope);
        else if (n.record->kind == QZ_LIST || n.record->kind == QZ_DICT)
            qz_empty_container(n.record);
    }
    for (const node& n : garbage) n.release();
}

// The cycle most records are in: a scope (an object's, or a call's that made
// closures) holding its object as `self` and `this`, and functions made in
// it, which hold it back. When nothing outside holds any of them, what the
// scope's values count on each is all they have, and one pass over the scope
// shows it, without the walk of the whole check. True when the root was
// such a group and was freed, its list reference with it.
class lone_group {
public:
    bool free_if_unheld(const node& root) {
        qz_scope* scope = root.scope;
        if (root.record) {
            if (root.record->kind != QZ_OBJECT) return false;
            scope = static_cast<qz_object_rec*>(root.record)->scope.get();
        }
        if (!scope || !count_members(scope) || !unheld()) return false;
        for (const node& n : members()) ++n.refs();
        root.set_listed(false);
        --root.refs();
        free_garbage(members());
        return true;
    }

private:
    static constexpr size_t ROOM = 16;

    std::span<const node> members() const { return {members_, size_}; }

    // Counts what the scope's values hold of the group's other members:
    // its object, and functions made in it. False when they are too many.
    bool count_members(qz_scope* scope) {
        size_ = 0;
        add(node{nullptr, scope});
        if (scope->object) add(node{scope->object, nullptr});
        bool fits = true;
        auto count = [&](qz_heap* h) {
            if (!fits) return;
            bool member = h == scope->object || ((h->kind == QZ_FUNCTION || h->kind == QZ_BLUEPRINT) &&
                                                 static_cast<qz_function_rec*>(h)->closure.get() == scope);
            if (member) fits = held_from_scope(h);
        };
        for_each_scope_record(scope, count);
        return fits;
    }

    // One more reference from the scope to the member `h`, added on first sight.
    bool held_from_scope(qz_heap* h) {
        for (size_t i = 1; i < size_; ++i)
            if (members_[i].record == h) {
                ++inner_[i];
                return true;
            }
        if (size_ == ROOM) return false;
        add(node{h, nullptr});
        inner_[size_ - 1] = 1;
        return true;
    }

    void add(node n) {
        members_[size_] = n;
        inner_[size_] = 0;
        ++size_;
        if (n.record) ++inner_[0];  // the object holds the scope, and so does each function made there
    }

    // Whether every member is held by the group alone (and the list).
    bool unheld() const {
        for (size_t i = 0; i < size_; ++i)
            if (members_[i].refs() != inner_[i] + (members_[i].listed() ? 1u : 0u)) return false;
        return true;
    }

    node members_[ROOM];
    uint32_t inner_[ROOM];
    size_t size_ = 0;
};

// Frees what the listed records' cycles alone hold, and lets the list's references go.
void check(const std::vector<node>& roots) {
    cycle_check& c = listed().checker;
    std::vector<node>& garbage = listed().garbage;
    c.start();
    garbage.clear();
    if (c.find(roots)) {
        if (reserve(garbage, c.walked())) {
            c.take_inner_references();
            for (const node& root : roots) c.scan(root);
            c.finish([&](node n) { garbage.push_back(n); });
        } else {
            c.finish([](node) {});  // clears the marks: nothing was counted yet
        }
    }
    listed().batch = std::max(MIN_BATCH, c.walked() / 4);
    // Each piece of garbage is kept, and kept off the list, until all have let
    // their values go; the list's references go first, as nothing needs them.
    for (const node& n : garbage) ++n.refs();
    for (const node& root : roots) {
        root.set_listed(false);
        if (root.refs() == 1)
            root.release();  // unchecked, for want of memory, and held by the list alone
        else
            --root.refs();
    }
    free_garbage(garbage);
}

// Called while a reference is released, so it cannot fail: a record that
// finds no room in the list stays unlisted (and a cycle it is in stays).
// The check itself waits for the next statement: a release can come in the
// middle of freeing a container, whose items are then half let go.
void list_for_check(node n) noexcept {
    listed_records& records = listed();
    try {
        records.nodes.push_back(n);
    } catch (const std::bad_alloc&) {
        return;
    }
    n.set_listed(true);
    ++n.refs();
    if (records.nodes.size() >= records.batch) g_qz_cycle_check_due = true;
}

}  // namespace

bool g_qz_cycle_check_due = false;

void qz_record_released(qz_heap* record) noexcept {
    if (record->kind == QZ_OBJECT) {
        if (!record->awaits_check) list_for_check(node{record, nullptr});
        return;
    }
    // A function is only in a cycle through the scope it was made in (a
    // function made at a program's top level is in none), and the methods of
    // an object share one: that scope is listed in its place.
    if (qz_scope* made_in = static_cast<qz_function_rec*>(record)->closure.get()) qz_scope_released(made_in);
}

// An object's scope is looked at through its object: the two go together.
void qz_scope_released(qz_scope* scope) noexcept {
    if (scope->object)
        qz_record_released(scope->object);
    else if (!scope->awaits_check && qz_scope_below_top(scope))
        list_for_check(node{nullptr, scope});
}

// Runs only between statements (or from a test): a check never starts
// another, as freeing lists records but runs no statement.
void qz_check_released_records() {
    listed_records& records = listed();
    // Freeing may list more records; they are checked in the same run.
    std::vector<node>& roots = records.roots;
    while (!records.nodes.empty()) {
        roots.swap(records.nodes);
        lone_group group;
        std::erase_if(roots, [&](const node& root) { return group.free_if_unheld(root); });
        if (!roots.empty()) check(roots);
        roots.clear();
    }
    g_qz_cycle_check_due = false;
}
