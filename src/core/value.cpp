#include "core/value.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/error.hpp"
#include "core/hash_index.hpp"
#include "core/scope.hpp"
#include "core/text.hpp"
#include "platform/bulk_allocator.hpp"

const char* const QZ_DICT_KEY_MESSAGE = "Dictionary keys must be text, numbers, or booleans";

// ---- container records ----------------------------------------------------------

// A stamp no container had before (see qz_container_stamp).
static uint64_t next_stamp();

// Dictionaries up to this many entries are scanned; bigger ones get the hash index.
constexpr size_t DICT_SCAN_LIMIT = 8;

// Big lists and dictionaries take their storage in bulk (huge pages where available).
struct qz_list_rec : qz_heap {
    std::vector<qz_value, qz_bulk_allocator<qz_value>> items;
    uint64_t stamp;
    qz_list_rec() : qz_heap(QZ_LIST), stamp(next_stamp()) {}
};

struct qz_dict_rec : qz_heap {
    std::vector<qz_dict_entry, qz_bulk_allocator<qz_dict_entry>> entries;  // insertion order
    qz_hash_index<DICT_SCAN_LIMIT, 16> index;
    uint64_t stamp;
    qz_dict_rec() : qz_heap(QZ_DICT), stamp(next_stamp()) {}
};

// ---- freeing ----------------------------------------------------------------

namespace {

// Records whose count reached zero while another record was being freed. While
// this is set, qz_heap_destroy only queues, so the outermost call frees a
// nested structure in a loop instead of one stack frame per level.
std::vector<qz_heap*>* g_heap_pending = nullptr;

void free_record(qz_heap* h) {
    switch (h->kind) {
        case QZ_TEXT: delete static_cast<qz_text_rec*>(h); break;
        case QZ_LIST: delete static_cast<qz_list_rec*>(h); break;
        case QZ_DICT: delete static_cast<qz_dict_rec*>(h); break;
        case QZ_FUNCTION:
        case QZ_BLUEPRINT:
        case QZ_SHARED_METHOD: delete static_cast<qz_function_rec*>(h); break;
        case QZ_BUILTIN: delete static_cast<qz_builtin_rec*>(h); break;
        case QZ_FILE: {
            auto* f = static_cast<qz_file_rec*>(h);
            qz_file_close(f);
            delete f;
            break;
        }
        case QZ_OBJECT: delete static_cast<qz_object_rec*>(h); break;
        case QZ_GUI: delete static_cast<qz_gui_rec*>(h); break;
        default: delete h; break;
    }
}

}  // namespace

void qz_heap_destroy(qz_heap* h) {
    if (h->kind == QZ_TEXT) {  // the common case holds no references
        delete static_cast<qz_text_rec*>(h);
        return;
    }
    if (g_heap_pending) {
        // Out of memory while queueing: free it at once, recursively, so that
        // a release never throws.
        try {
            g_heap_pending->push_back(h);
        } catch (const std::bad_alloc&) {
            free_record(h);
        }
        return;
    }
    std::vector<qz_heap*> work;
    g_heap_pending = &work;
    free_record(h);
    while (!work.empty()) {
        qz_heap* next = work.back();
        work.pop_back();
        free_record(next);  // may queue more records onto `work`
    }
    g_heap_pending = nullptr;
}

// References that a container's own items hold to it. Counting them walks the
// container, but only containers that have held themselves get here.
static uint32_t self_references(const qz_heap* container) {
    uint32_t count = 0;
    if (container->kind == QZ_LIST) {
        for (const qz_value& item : static_cast<const qz_list_rec*>(container)->items)
            count += item.heap() == container;
    } else {
        for (const qz_dict_entry& e : static_cast<const qz_dict_rec*>(container)->entries)
            count += e.value.heap() == container;
    }
    return count;
}

void qz_self_holder_released(qz_heap* container) {
    if (self_references(container) != container->refs) return;
    ++container->refs;
    qz_value keep = qz_value::adopt(container);  // freed last, once its items are gone
    qz_empty_container(container);
}

void qz_empty_container(qz_heap* container) {
    // Emptied without allocating: the items leave in one swap and go with the local.
    if (container->kind == QZ_LIST) {
        std::vector<qz_value, qz_bulk_allocator<qz_value>> items;
        items.swap(static_cast<qz_list_rec*>(container)->items);
    } else {
        std::vector<qz_dict_entry, qz_bulk_allocator<qz_dict_entry>> entries;
        entries.swap(static_cast<qz_dict_rec*>(container)->entries);
    }
}

void qz_for_each_item(const qz_heap* container, void (*visit)(void* context, const qz_value& item), void* context) {
    if (container->kind == QZ_LIST) {
        for (const qz_value& item : static_cast<const qz_list_rec*>(container)->items) visit(context, item);
    } else {
        for (const qz_dict_entry& e : static_cast<const qz_dict_rec*>(container)->entries) {
            visit(context, e.key);
            visit(context, e.value);
        }
    }
}

// ---- constructors ---------------------------------------------------------------

qz_value qz_make_text(std::string text) { return qz_value::adopt(new qz_text_rec(std::move(text))); }
qz_value qz_make_text(std::string_view text) { return qz_value::adopt(new qz_text_rec(std::string(text))); }
qz_value qz_make_text(const char* text) {
    return qz_value::adopt(new qz_text_rec(text ? std::string(text) : std::string()));
}

qz_value qz_make_list(size_t capacity) {
    auto* rec = new qz_list_rec();
    if (capacity) rec->items.reserve(capacity);
    return qz_value::adopt(rec);
}

qz_value qz_make_dict(size_t capacity) {
    auto* rec = new qz_dict_rec();
    if (capacity) rec->entries.reserve(capacity);
    return qz_value::adopt(rec);
}

static qz_value make_callable(qz_kind kind, qz_node_head_ref def, qz_scope_ref closure) {
    auto* rec = new qz_function_rec(kind, std::move(closure));
    rec->def = std::move(def);
    return qz_value::adopt(rec);
}

qz_value qz_make_function(qz_node_head_ref def, qz_scope_ref closure) {
    return make_callable(QZ_FUNCTION, std::move(def), std::move(closure));
}

qz_value qz_make_blueprint(qz_node_head_ref def, qz_scope_ref closure) {
    return make_callable(QZ_BLUEPRINT, std::move(def), std::move(closure));
}

qz_value qz_shared_method(const qz_node_head_ref& def) {
    if (qz_function_rec* shared = def->shared_method) {
        ++shared->refs;
        return qz_value::adopt(shared);
    }
    auto* rec = new qz_function_rec(QZ_SHARED_METHOD, nullptr);
    rec->def = def;
    def->shared_method = rec;
    return qz_value::adopt(rec);
}

qz_name qz_function_rec::name() const {
    static const qz_name lambda = qz_intern("<lambda>");
    return def && def->sym ? def->sym : lambda;
}

qz_value qz_make_builtin(std::string name, const qz_builtin_def* def) {
    auto* rec = new qz_builtin_rec();
    rec->name = std::move(name);
    rec->def = def;
    return qz_value::adopt(rec);
}

qz_value qz_make_file(std::string path, std::string mode, std::FILE* stream) {
    auto* rec = new qz_file_rec();
    rec->path = std::move(path);
    rec->mode = mode.empty() ? std::string("r") : std::move(mode);
    rec->stream = stream;
    rec->closed = stream == nullptr;
    return qz_value::adopt(rec);
}

qz_value qz_make_object(qz_name blueprint_name, qz_scope_ref scope) {
    auto* rec = new qz_object_rec();
    rec->blueprint_name = blueprint_name;
    rec->scope = std::move(scope);
    if (rec->scope) rec->scope->object = rec;
    return qz_value::adopt(rec);
}

qz_value qz_make_object(std::string_view blueprint_name, qz_scope_ref scope) {
    return qz_make_object(qz_intern(blueprint_name), std::move(scope));
}

qz_value qz_make_gui(std::string name, void* handle) {
    auto* rec = new qz_gui_rec();
    rec->name = name.empty() ? std::string("gui") : std::move(name);
    rec->handle = handle;
    return qz_value::adopt(rec);
}

namespace {
uint64_t g_last_stamp = 0;
uint64_t g_last_change = 0;
}  // namespace

static uint64_t next_stamp() { return ++g_last_stamp; }

// The new stamp of a container that changes now (`current`: its stamp so far).
// The change becomes the latest change, unless nothing was stamped since the
// container's own last stamp: a container being filled right after it was made
// is not inside any other yet, so no history copy can depend on it.
static uint64_t change_stamp(uint64_t current) {
    bool continuing = current == g_last_stamp;
    uint64_t stamp = next_stamp();
    if (!continuing) g_last_change = stamp;
    return stamp;
}

uint64_t qz_last_container_change() { return g_last_change; }

// ---- files ------------------------------------------------------------------------

void qz_file_close(qz_file_rec* file) {
    if (file->stream && !file->closed) std::fclose(file->stream);
    file->stream = nullptr;
    file->closed = true;
}

// ---- lists ------------------------------------------------------------------------

size_t qz_list_size(const qz_value& list) { return list.is_list() ? list.list()->items.size() : 0; }

const qz_value& qz_list_get(const qz_value& list, size_t index) { return list.list()->items[index]; }

void qz_list_set(const qz_value& list, size_t index, qz_value item) {
    if (!list.is_list()) return;
    qz_list_rec* rec = list.list();
    if (index < rec->items.size()) {
        if (item.same_record(list)) rec->held_itself = true;
        rec->items[index] = std::move(item);
        rec->stamp = change_stamp(rec->stamp);
    }
}

void qz_list_push(const qz_value& list, qz_value item) {
    if (!list.is_list()) return;
    if (item.same_record(list)) list.list()->held_itself = true;
    list.list()->items.push_back(std::move(item));
    list.list()->stamp = change_stamp(list.list()->stamp);
}

void qz_list_insert(const qz_value& list, size_t index, qz_value item) {
    if (!list.is_list()) return;
    auto& items = list.list()->items;
    if (index > items.size()) index = items.size();
    if (item.same_record(list)) list.list()->held_itself = true;
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    list.list()->stamp = change_stamp(list.list()->stamp);
}

qz_value qz_list_pop_at(const qz_value& list, size_t index) {
    if (!list.is_list()) return qz_value();
    auto& items = list.list()->items;
    if (index >= items.size()) return qz_value();
    qz_value removed = std::move(items[index]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    list.list()->stamp = change_stamp(list.list()->stamp);
    return removed;
}

void qz_list_clear(const qz_value& list) {
    if (!list.is_list()) return;
    // `list` may be one of its own items: after the swap it would dangle, so the
    // record is held (and reached) through `keep` while the items go.
    qz_value keep = list;
    qz_list_rec* rec = keep.list();
    decltype(rec->items) old;
    old.swap(rec->items);
    old.clear();
    rec->items.swap(old);  // keeps the storage for refilling
    rec->stamp = change_stamp(rec->stamp);
}

void qz_list_reserve(const qz_value& list, size_t capacity) {
    if (list.is_list()) list.list()->items.reserve(capacity);
}

std::span<const qz_value> qz_list_items(const qz_value& list) {
    if (!list.is_list()) return {};
    const auto& items = list.list()->items;
    return {items.data(), items.size()};
}

uint64_t qz_container_stamp(const qz_value& container) {
    if (container.is_list()) return container.list()->stamp;
    return container.is_dict() ? container.dict()->stamp : 0;
}

// ---- dictionaries -------------------------------------------------------------------

namespace {

uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Most text keys are short: their bytes are read in two overlapping loads
// (with the length, this loses nothing) and mixed, at a fraction of the
// standard hash's cost. Longer texts take the standard hash.
uint64_t text_hash(std::string_view text) {
    auto load = [](const char* p, size_t bytes) {
        uint64_t v = 0;
        std::memcpy(&v, p, bytes);
        return v;
    };
    const char* p = text.data();
    size_t n = text.size();
    uint64_t first = 0, last = 0;
    if (n > 16) return std::hash<std::string_view>{}(text);
    if (n >= 8) {
        first = load(p, 8);
        last = load(p + n - 8, 8);
    } else if (n >= 4) {
        first = load(p, 4);
        last = load(p + n - 4, 4);
    } else if (n > 0) {
        auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        first = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
    }
    return mix64(first ^ mix64(last + n));
}

// Equal keys hash alike; 0 and -0 compare equal, so they must hash alike too.
size_t key_hash(const qz_value& key) {
    switch (key.kind()) {
        case QZ_BOOL: return static_cast<size_t>(mix64(key.flag() ? 0x51ed27 : 0x2f1b3c));
        case QZ_NUMBER: {
            double d = key.num();
            if (d == 0.0) d = 0.0;
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            return static_cast<size_t>(mix64(bits));
        }
        default: return static_cast<size_t>(text_hash(key.text()));
    }
}

// The entry number of a usable key, or -1.
ptrdiff_t dict_find(const qz_dict_rec* d, const qz_value& key) {
    const auto& entries = d->entries;
    if (!d->index.active()) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (qz_dict_keys_equal(entries[i].key, key)) return static_cast<ptrdiff_t>(i);
        return -1;
    }
    return d->index.find(key_hash(key), [&](size_t i) { return qz_dict_keys_equal(entries[i].key, key); });
}

bool refuse_key(qz_error* err) {
    if (err) qz_runtime_error(*err, QZ_DICT_KEY_MESSAGE);
    return false;
}

}  // namespace

bool qz_is_dict_key_kind(const qz_value& key) { return key.is_bool() || key.is_number() || key.is_text(); }

bool qz_dict_keys_equal(const qz_value& a, const qz_value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case QZ_BOOL: return a.flag() == b.flag();
        case QZ_NUMBER: return a.num() == b.num();
        case QZ_TEXT: return a.same_record(b) || a.text() == b.text();
        default: return false;
    }
}

size_t qz_dict_size(const qz_value& dict) { return dict.is_dict() ? dict.dict()->entries.size() : 0; }

const qz_dict_entry& qz_dict_entry_at(const qz_value& dict, size_t index) { return dict.dict()->entries[index]; }

bool qz_dict_set(const qz_value& dict, const qz_value& key, qz_value value, qz_error* err) {
    if (!dict.is_dict()) return false;
    if (!qz_is_dict_key_kind(key)) return refuse_key(err);
    qz_dict_rec* d = dict.dict();
    d->stamp = change_stamp(d->stamp);
    if (value.same_record(dict)) d->held_itself = true;
    ptrdiff_t at = dict_find(d, key);
    if (at >= 0) {
        d->entries[static_cast<size_t>(at)].value = std::move(value);
        return true;
    }
    d->entries.push_back(qz_dict_entry{key, std::move(value)});
    d->index.after_append(d->entries.size(), [d](size_t i) { return key_hash(d->entries[i].key); });
    return true;
}

const qz_value* qz_dict_get(const qz_value& dict, const qz_value& key, qz_error* err) {
    if (!dict.is_dict()) return nullptr;
    if (!qz_is_dict_key_kind(key)) {
        refuse_key(err);
        return nullptr;
    }
    const qz_dict_rec* d = dict.dict();
    ptrdiff_t at = dict_find(d, key);
    return at >= 0 ? &d->entries[static_cast<size_t>(at)].value : nullptr;
}

bool qz_dict_has(const qz_value& dict, const qz_value& key) {
    return dict.is_dict() && qz_is_dict_key_kind(key) && dict_find(dict.dict(), key) >= 0;
}

void qz_dict_clear(const qz_value& dict) {
    if (!dict.is_dict()) return;
    qz_value keep = dict;  // as in qz_list_clear
    qz_dict_rec* d = keep.dict();
    decltype(d->entries) old;
    old.swap(d->entries);
    d->index.clear();
    old.clear();
    d->entries.swap(old);  // keeps the storage for refilling
    d->stamp = change_stamp(d->stamp);
}

std::span<const qz_dict_entry> qz_dict_entries(const qz_value& dict) {
    if (!dict.is_dict()) return {};
    const auto& entries = dict.dict()->entries;
    return {entries.data(), entries.size()};
}

// ---- equality ---------------------------------------------------------------------

namespace {

struct ptr_pair_hash {
    size_t operator()(const std::pair<const void*, const void*>& p) const {
        return static_cast<size_t>(
            mix64(reinterpret_cast<uintptr_t>(p.first) * 31 ^ reinterpret_cast<uintptr_t>(p.second)));
    }
};

// A set of pointer pairs that stays in a small inline array until it grows.
class pair_set {
public:
    bool contains(const void* a, const void* b) const {
        std::pair<const void*, const void*> p(a, b);
        if (big_.empty())
            return std::find(small_.begin(), small_.begin() + static_cast<ptrdiff_t>(count_), p) !=
                   small_.begin() + static_cast<ptrdiff_t>(count_);
        return big_.count(p) != 0;
    }

    // False when the pair was there already.
    bool insert(const void* a, const void* b) {
        std::pair<const void*, const void*> p(a, b);
        if (big_.empty()) {
            for (size_t i = 0; i < count_; ++i)
                if (small_[i] == p) return false;
            if (count_ < small_.size()) {
                small_[count_++] = p;
                return true;
            }
            big_.insert(small_.begin(), small_.end());
        }
        return big_.insert(p).second;
    }

private:
    std::array<std::pair<const void*, const void*>, 16> small_{};
    size_t count_ = 0;
    std::unordered_set<std::pair<const void*, const void*>, ptr_pair_hash> big_;
};

enum class shallow { equal, unequal, walk };

// Decides a pair without looking inside containers; `walk` means two distinct
// non-empty containers of the same kind and size, whose contents decide.
shallow compare_shallow(const qz_value& a, const qz_value& b) {
    if (a.kind() != b.kind()) return shallow::unequal;
    auto verdict = [](bool same) { return same ? shallow::equal : shallow::unequal; };
    switch (a.kind()) {
        case QZ_NONE: return shallow::equal;
        case QZ_NUMBER: return verdict(a.num() == b.num());
        case QZ_BOOL: return verdict(a.flag() == b.flag());
        case QZ_TEXT: return verdict(a.same_record(b) || a.text() == b.text());
        case QZ_LIST:
        case QZ_DICT: {
            if (a.same_record(b)) return shallow::equal;
            size_t n = a.is_list() ? a.list()->items.size() : a.dict()->entries.size();
            size_t m = a.is_list() ? b.list()->items.size() : b.dict()->entries.size();
            if (n != m) return shallow::unequal;
            return n == 0 ? shallow::equal : shallow::walk;
        }
        default: return verdict(a.same_record(b));
    }
}

// Structural comparison with an explicit work stack, so nesting depth costs heap
// memory rather than stack frames. The result is the conjunction of every pair
// compared; a container pair met again (in a cycle, or already compared) adds
// nothing new and counts as equal.
class equality_walk {
public:
    bool run(const qz_value& a, const qz_value& b) {
        // The top pair is always recorded: the caller's reference may be borrowed
        // from inside the very container it names, so its count proves nothing.
        seen_.insert(a.heap(), b.heap());
        if (!compare_contents(a, b)) return false;
        while (!work_.empty()) {
            auto [x, y] = work_.back();
            work_.pop_back();
            if (may_recur(*x, *y) ? !seen_.insert(x->heap(), y->heap()) : seen_.contains(x->heap(), y->heap()))
                continue;
            if (!compare_contents(*x, *y)) return false;
        }
        return true;
    }

private:
    // A record with a single reference is reached through one edge only, so a pair
    // holding one is met once and need not be recorded; cycles and shared records
    // always have a count above one.
    static bool may_recur(const qz_value& x, const qz_value& y) { return x.heap()->refs > 1 && y.heap()->refs > 1; }

    bool compare_contents(const qz_value& a, const qz_value& b) {
        return a.is_list() ? compare_lists(a, b) : compare_dicts(a, b);
    }

    bool compare_items(const qz_value& a, const qz_value& b) {
        shallow s = compare_shallow(a, b);
        if (s == shallow::walk) work_.emplace_back(&a, &b);
        return s != shallow::unequal;
    }

    bool compare_lists(const qz_value& a, const qz_value& b) {
        const auto& left = a.list()->items;
        const auto& right = b.list()->items;
        for (size_t i = 0; i < left.size(); ++i)
            if (!compare_items(left[i], right[i])) return false;
        return true;
    }

    bool compare_dicts(const qz_value& a, const qz_value& b) {
        const qz_dict_rec* right = b.dict();
        for (const qz_dict_entry& e : a.dict()->entries) {
            ptrdiff_t at = dict_find(right, e.key);
            if (at < 0) return false;
            if (!compare_items(e.value, right->entries[static_cast<size_t>(at)].value)) return false;
        }
        return true;
    }

    std::vector<std::pair<const qz_value*, const qz_value*>> work_;
    pair_set seen_;
};

}  // namespace

bool qz_values_equal(const qz_value& a, const qz_value& b) {
    shallow s = compare_shallow(a, b);
    if (s != shallow::walk) return s == shallow::equal;
    equality_walk walk;
    return walk.run(a, b);
}

// ---- copy ---------------------------------------------------------------------------

namespace {

// Source container -> its copy; inline until it grows.
class copy_memo {
public:
    qz_heap* find(const qz_heap* src) const {
        if (big_.empty()) {
            for (size_t i = 0; i < count_; ++i)
                if (small_[i].first == src) return small_[i].second;
            return nullptr;
        }
        auto it = big_.find(src);
        return it == big_.end() ? nullptr : it->second;
    }
    void put(const qz_heap* src, qz_heap* copy) {
        if (big_.empty()) {
            if (count_ < small_.size()) {
                small_[count_++] = {src, copy};
                return;
            }
            big_.insert(small_.begin(), small_.end());
        }
        big_.emplace(src, copy);
    }

private:
    std::array<std::pair<const qz_heap*, qz_heap*>, 8> small_{};
    size_t count_ = 0;
    std::unordered_map<const qz_heap*, qz_heap*> big_;
};

// Deep copy with an explicit queue of containers still to fill: a container's
// copy is made empty and recorded at once (so a container inside itself maps
// onto its own copy) and filled when its turn comes.
class copier {
public:
    // `top`: the caller's value, whose reference may be borrowed (see equality_walk).
    qz_value copy_of(const qz_value& v, bool top = false) {
        if (!v.is_list() && !v.is_dict()) return v;  // texts are immutable; other kinds keep identity
        // A record with a single reference is met only once (see equality_walk).
        bool shared = top || v.heap()->refs > 1;
        if (qz_heap* done = memo_.find(v.heap())) {
            ++done->refs;
            return qz_value::adopt(done);
        }
        qz_value copy = v.is_list() ? qz_make_list(v.list()->items.size()) : qz_make_dict(v.dict()->entries.size());
        if (shared) memo_.put(v.heap(), copy.heap());
        pending_.emplace_back(v.heap(), copy.heap());
        return copy;
    }

    void fill_pending() {
        while (!pending_.empty()) {
            auto [src, dst] = pending_.back();
            pending_.pop_back();
            if (src->kind == QZ_LIST)
                fill_list(static_cast<const qz_list_rec*>(src), static_cast<qz_list_rec*>(dst));
            else
                fill_dict(static_cast<const qz_dict_rec*>(src), static_cast<qz_dict_rec*>(dst));
        }
    }

private:
    void fill_list(const qz_list_rec* src, qz_list_rec* dst) {
        for (const qz_value& item : src->items) dst->items.push_back(copy_of(item));
        dst->held_itself = src->held_itself;  // the copy holds its own copy where the source held itself
    }

    // Same keys in the same order, so the source's index fits the copy as it is.
    void fill_dict(const qz_dict_rec* src, qz_dict_rec* dst) {
        for (const qz_dict_entry& e : src->entries) dst->entries.push_back(qz_dict_entry{e.key, copy_of(e.value)});
        dst->held_itself = src->held_itself;
        dst->index = src->index;
    }

    copy_memo memo_;
    std::vector<std::pair<const qz_heap*, qz_heap*>> pending_;
};

}  // namespace

qz_value qz_value_copy(const qz_value& v) {
    if (!v.is_list() && !v.is_dict()) return v;
    copier c;
    qz_value result = c.copy_of(v, true);
    c.fill_pending();
    return result;
}

// ---- queries ------------------------------------------------------------------------

bool qz_holds_containers(const qz_value& v) {
    auto holds = [](const qz_value& item) { return item.is_list() || item.is_dict(); };
    if (v.is_list()) {
        auto items = qz_list_items(v);
        return std::any_of(items.begin(), items.end(), holds);
    }
    auto entries = qz_dict_entries(v);
    return std::any_of(entries.begin(), entries.end(), [&](const qz_dict_entry& e) { return holds(e.value); });
}

bool qz_is_truthy_other(const qz_value& v) {
    switch (v.kind()) {
        case QZ_NONE: return false;
        case QZ_NUMBER: return v.num() != 0.0;  // NaN is truthy
        case QZ_BOOL: return v.flag();
        case QZ_TEXT: return !v.text().empty();
        case QZ_LIST: return !v.list()->items.empty();
        case QZ_DICT: return !v.dict()->entries.empty();
        case QZ_FUNCTION:
        case QZ_BUILTIN:
        case QZ_FILE:
        case QZ_BLUEPRINT:
        case QZ_OBJECT:
        case QZ_GUI:
        case QZ_SHARED_METHOD: return true;
    }
    return false;
}

const char* qz_type_name(const qz_value& v) {
    switch (v.kind()) {
        case QZ_NONE: return "none";
        case QZ_NUMBER: return "number";
        case QZ_BOOL: return "boolean";
        case QZ_TEXT: return "text";
        case QZ_LIST: return "list";
        case QZ_DICT: return "dictionary";
        case QZ_FUNCTION:
        case QZ_BUILTIN:
        case QZ_BLUEPRINT:
        case QZ_SHARED_METHOD: return "function";
        case QZ_FILE: return "file";
        case QZ_OBJECT: return "object";
        case QZ_GUI: return "gui";
    }
    return "unknown";
}

bool qz_parse_number(std::string_view text, double* out) {
    size_t start = 0;
    while (start < text.size() && qz_is_space(static_cast<unsigned char>(text[start]))) ++start;
    std::string_view rest = text.substr(start);
    if (rest.empty() || rest.find('_') != std::string_view::npos) return false;
    // strtod needs a terminated text; short numbers avoid the heap.
    char small[64];
    std::string large;
    const char* begin;
    if (rest.size() < sizeof small) {
        std::memcpy(small, rest.data(), rest.size());
        small[rest.size()] = '\0';
        begin = small;
    } else {
        large.assign(rest);
        begin = large.c_str();
    }
    char* end = nullptr;
    double n = std::strtod(begin, &end);
    if (end == begin) return false;
    // An embedded NUL stops strtod early; the bytes after it are not white space.
    for (size_t i = static_cast<size_t>(end - begin); i < rest.size(); ++i)
        if (!qz_is_space(static_cast<unsigned char>(rest[i]))) return false;
    if (!std::isfinite(n)) return false;
    if (out) *out = n == 0.0 ? 0.0 : n;
    return true;
}

bool qz_to_int32(double n, int32_t* out) {
    // Written so that NaN fails both comparisons.
    if (!(n > -2147483649.0 && n < 2147483648.0)) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

int32_t qz_saturate_int32(double n) {
    if (std::isnan(n)) return 0;
    return static_cast<int32_t>(std::clamp(n, -2147483648.0, 2147483647.0));
}

std::string qz_int32_limit_message(const char* what) {
    return std::string(what) + " must be between -2147483648 and 2147483647";
}

bool qz_to_position(double n, long long* out) {
    if (std::isnan(n)) return false;
    constexpr double far = 9007199254740992.0;  // 2^53: past any length, exact in both types
    *out = static_cast<long long>(std::clamp(n, -far, far));
    return true;
}
