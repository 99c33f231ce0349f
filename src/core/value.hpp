// The runtime value.
//
// A qz_value is 16 bytes: a kind tag and a payload. None, numbers and booleans
// live inline and never allocate. Every other kind points to a reference-counted
// heap record (qz_heap and the records below); copying a qz_value adds a
// reference, destroying it drops one. Identity ("the same record") is pointer
// identity of the heap record, which only containers, functions, files,
// blueprints, objects and GUI handles make observable. Texts are immutable, so
// sharing a text record is indistinguishable from copying it.
//
// Lists and dictionaries are reached only through the operations declared here,
// never through their storage, so their representation can change.
// Records that reach each other (an object and its scope, a closure kept in
// the scope it was made in, objects holding each other in fields and lists)
// are freed by a cycle check once nothing else reaches them (core/cycles.cpp).
// A list or dictionary inside itself is freed at once when only its own items
// reach it (qz_self_holder_released); longer cycles of lists and dictionaries
// alone are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/name.hpp"
#include "core/pool.hpp"
#include "core/ref.hpp"

struct qz_error;
struct qz_scope;
struct qz_node;
struct qz_interpreter;
struct qz_builtin_def;
struct qz_function_rec;

// The counted head of a syntax-tree node. Values keep the node that defines
// them (a function its definition) without knowing the node's layout, which
// belongs to the front end; the front end installs the function that frees a
// node whose last reference went away.
struct qz_node_head {
    uint32_t refs = 1;
    // The identifier the node holds, interned (see qz_node); for a definition,
    // the name of the function or blueprint it makes, null for a lambda.
    qz_name sym = nullptr;
    // For a method defined in blueprints' bodies, the one function record
    // their instances share (see qz_shared_method); not owned.
    qz_function_rec* shared_method = nullptr;
};
void qz_set_node_release(void (*release)(qz_node_head* node));

void qz_destroy(qz_scope* scope);
void qz_destroy(qz_node_head* node);  // calls the installed release
void qz_destroy(qz_node* node);       // the front end's
using qz_scope_ref = qz_ref<qz_scope>;
// A scope that loses a reference but keeps some may now be held only by a
// cycle through it (see core/cycles.cpp).
void qz_scope_released(qz_scope* scope) noexcept;
template <>
struct qz_ref_released<qz_scope> {
    static void still_held(qz_scope* scope) noexcept { qz_scope_released(scope); }
};
using qz_node_head_ref = qz_ref<qz_node_head>;
using qz_node_ref = qz_ref<qz_node>;

enum qz_kind : uint32_t {
    QZ_NONE = 0,
    QZ_NUMBER = 1,
    QZ_BOOL = 2,
    QZ_TEXT = 3,
    QZ_LIST = 4,
    QZ_DICT = 5,
    QZ_FUNCTION = 6,
    QZ_BUILTIN = 7,
    QZ_FILE = 8,
    QZ_BLUEPRINT = 9,
    QZ_OBJECT = 10,
    QZ_GUI = 11,
    // A method that a blueprint's instances share, found only in their scopes'
    // entries, which read it as a function (see qz_shared_method).
    QZ_SHARED_METHOD = 12,
};

// Header of every heap record.
struct qz_heap {
    uint32_t refs = 1;
    qz_kind kind : 8;
    // Set once a list or dictionary has held itself (see qz_self_holder_released).
    bool held_itself : 1 = false;
    // Listed for the cycle check (core/cycles.cpp).
    bool awaits_check : 1 = false;
    // May be in a cycle through other records: an object, or a function made
    // in a scope the cycle check walks. Losing a reference lists it for a look.
    bool may_cycle : 1 = false;
    // The cycle check's, between checks always 0.
    uint8_t cycle_mark : 2 = 0;
    explicit qz_heap(qz_kind k) : kind(k) {}

    // Records come from the small-record pools (core/pool.hpp); each is
    // deleted as the type it was made as, so that its size is known.
    static void* operator new(size_t size) { return qz_small_alloc(size); }
    static void operator delete(void* p, size_t size) noexcept { qz_small_free(p, size); }
};

struct qz_text_rec;
struct qz_list_rec;
struct qz_dict_rec;
struct qz_function_rec;
struct qz_builtin_rec;
struct qz_file_rec;
struct qz_object_rec;
struct qz_gui_rec;

// Frees a heap record whose count reached 0 (iteratively for nested containers,
// so releasing a deeply nested list cannot overflow the stack).
void qz_heap_destroy(qz_heap* h);
// Called when an object, function or blueprint loses a reference but keeps
// some: it may now be held only by a cycle through it (see core/cycles.cpp).
void qz_record_released(qz_heap* record) noexcept;
// Runs the cycle check at once over every record listed so far.
void qz_check_released_records();
// Set once enough records are listed for the cycle check to run. The check
// walks what the records reach, so it runs only where nothing is half
// destroyed: the interpreter runs it between statements.
extern bool g_qz_cycle_check_due;
inline void qz_check_cycles_when_due() {
    if (g_qz_cycle_check_due) [[unlikely]]
        qz_check_released_records();
}
// Called when a list or dictionary that has held itself loses a reference but
// keeps some: frees it when only its own items still reach it.
void qz_self_holder_released(qz_heap* container);

class qz_value {
public:
    qz_value() noexcept : kind_(QZ_NONE) { u_.ptr = nullptr; }
    qz_value(const qz_value& o) noexcept : kind_(o.kind_), u_(o.u_) {
        if (kind_ >= QZ_TEXT) ++u_.ptr->refs;
    }
    qz_value(qz_value&& o) noexcept : kind_(o.kind_), u_(o.u_) {
        o.kind_ = QZ_NONE;
        o.u_.ptr = nullptr;
    }
    qz_value& operator=(const qz_value& o) noexcept {
        if (o.kind_ >= QZ_TEXT) ++o.u_.ptr->refs;
        release();
        kind_ = o.kind_;
        u_ = o.u_;
        return *this;
    }
    qz_value& operator=(qz_value&& o) noexcept {
        if (this != &o) {
            release();
            kind_ = o.kind_;
            u_ = o.u_;
            o.kind_ = QZ_NONE;
            o.u_.ptr = nullptr;
        }
        return *this;
    }
    ~qz_value() { release(); }

    // Takes over a fresh heap record (count 1).
    static qz_value adopt(qz_heap* h) noexcept {
        qz_value v;
        v.kind_ = h->kind;
        v.u_.ptr = h;
        return v;
    }

    qz_kind kind() const { return kind_; }
    bool is(qz_kind k) const { return kind_ == k; }
    bool is_none() const { return kind_ == QZ_NONE; }
    bool is_number() const { return kind_ == QZ_NUMBER; }
    bool is_bool() const { return kind_ == QZ_BOOL; }
    bool is_text() const { return kind_ == QZ_TEXT; }
    bool is_list() const { return kind_ == QZ_LIST; }
    bool is_dict() const { return kind_ == QZ_DICT; }
    bool is_heap() const { return kind_ >= QZ_TEXT; }
    // Functions, builtins and blueprints: the values a call accepts.
    bool is_callable() const { return kind_ == QZ_FUNCTION || kind_ == QZ_BUILTIN || kind_ == QZ_BLUEPRINT; }

    double num() const { return u_.num; }
    bool flag() const { return u_.flag != 0; }
    qz_heap* heap() const { return is_heap() ? u_.ptr : nullptr; }

    // Typed access; only valid for the matching kind.
    qz_text_rec* text_rec() const { return reinterpret_cast<qz_text_rec*>(u_.ptr); }
    const std::string& text() const;
    qz_list_rec* list() const { return reinterpret_cast<qz_list_rec*>(u_.ptr); }
    qz_dict_rec* dict() const { return reinterpret_cast<qz_dict_rec*>(u_.ptr); }
    // Also blueprints and shared methods.
    qz_function_rec* function() const { return reinterpret_cast<qz_function_rec*>(u_.ptr); }
    qz_builtin_rec* builtin() const { return reinterpret_cast<qz_builtin_rec*>(u_.ptr); }
    qz_file_rec* file() const { return reinterpret_cast<qz_file_rec*>(u_.ptr); }
    qz_object_rec* object() const { return reinterpret_cast<qz_object_rec*>(u_.ptr); }
    qz_gui_rec* gui() const { return reinterpret_cast<qz_gui_rec*>(u_.ptr); }

    // The same heap record (identity); inline values are never "the same record".
    bool same_record(const qz_value& o) const { return is_heap() && kind_ == o.kind_ && u_.ptr == o.u_.ptr; }

    // Four bytes beside the kind that are no part of the value: assigning
    // leaves a value's own as they are, and a new value's are unset. A scope
    // entry, which sets them when made, keeps its variable's earlier values
    // there, which makes an entry no bigger than its value.
    uint32_t& spare() { return spare_; }
    uint32_t spare() const { return spare_; }

private:
    friend qz_value qz_make_number(double);
    friend qz_value qz_make_bool(bool);
    void release() noexcept {
        if (kind_ < QZ_TEXT) return;
        uint32_t left = --u_.ptr->refs;
        if (left == 0)
            qz_heap_destroy(u_.ptr);
        else if (u_.ptr->may_cycle)
            qz_record_released(u_.ptr);
        else if (u_.ptr->held_itself)
            qz_self_holder_released(u_.ptr);
    }
    qz_kind kind_;
    uint32_t spare_;  // see spare()
    union {
        double num;
        int64_t flag;  // a whole word: a result built in a register and read back as one forwards at once
        qz_heap* ptr;
    } u_;
};

static_assert(sizeof(qz_value) == 16, "qz_value must stay 16 bytes");

// ---- heap records -------------------------------------------------------

struct qz_text_rec : qz_heap {
    std::string s;
    explicit qz_text_rec(std::string text) : qz_heap(QZ_TEXT), s(std::move(text)) {}
};

inline const std::string& qz_value::text() const { return text_rec()->s; }

// Lists and dictionaries (qz_list_rec, qz_dict_rec) are defined in value.cpp:
// they are reached only through the operations below.

// A dictionary key is a boolean, number or text value. Two keys are the same key
// when their kinds match and their payloads are equal (numbers by ==, so NaN
// never matches itself; texts byte for byte). 1, "1" and true are three keys.
struct qz_dict_entry {
    qz_value key;
    qz_value value;
};

// A user function or a blueprint (kind QZ_FUNCTION or QZ_BLUEPRINT). The
// definition node (FUNCTION, LAMBDA or BLUEPRINT) supplies the parameter names,
// body and, for a blueprint, the parent's name and arguments.
struct qz_function_rec : qz_heap {
    qz_node_head_ref def;        // the defining node (qz_function_def gives it as a node)
    const qz_scope_ref closure;  // the scope the function was made in
    // Out of line: scopes and nodes are incomplete here.
    qz_function_rec(qz_kind k, qz_scope_ref made_in);
    ~qz_function_rec();
    // The definition's name, "<lambda>" for a function without one. Methods
    // are made once per object: the name stays with the definition.
    qz_name name() const;
};

using qz_builtin_fn = qz_value (*)(qz_interpreter* interp, const qz_value* args, size_t argc, qz_error& err);

struct qz_builtin_rec : qz_heap {
    std::string name;
    const qz_builtin_def* def;
    qz_builtin_rec() : qz_heap(QZ_BUILTIN), def(nullptr) {}
};

struct qz_file_rec : qz_heap {
    std::string path;
    std::string mode;
    std::FILE* stream = nullptr;
    bool closed = true;
    // Where the last line appended through this handle ended, which is where
    // the stream stands; -1 when unknown (see builtins/files.cpp).
    long long appended_end = -1;
    // Switched to land every write at the end of the file (see builtins/files.cpp).
    bool appending = false;
    qz_file_rec() : qz_heap(QZ_FILE) {}
};

struct qz_object_rec : qz_heap {
    qz_name blueprint_name = nullptr;  // interned: objects are made in numbers
    qz_scope_ref scope;
    qz_object_rec();
    ~qz_object_rec();
};

struct qz_gui_rec : qz_heap {
    std::string name;
    void* handle = nullptr;  // native window handle, not owned
    qz_gui_rec() : qz_heap(QZ_GUI) {}
};

// ---- constructors ---------------------------------------------------------

inline qz_value qz_make_none() { return qz_value(); }
// Negative zero is stored as positive zero; NaN and infinities are kept.
inline qz_value qz_make_number(double n) {
    qz_value v;
    v.kind_ = QZ_NUMBER;
    v.u_.num = n == 0.0 ? 0.0 : n;
    return v;
}
inline qz_value qz_make_bool(bool b) {
    qz_value v;
    v.kind_ = QZ_BOOL;
    v.u_.flag = b ? 1 : 0;
    return v;
}
qz_value qz_make_text(std::string text);
qz_value qz_make_text(std::string_view text);
qz_value qz_make_text(const char* text);  // null gives ""
qz_value qz_make_list(size_t capacity = 0);
qz_value qz_make_dict(size_t capacity = 0);
// A function or blueprint of the definition `def`, which names it, made in `closure`.
qz_value qz_make_function(qz_node_head_ref def, qz_scope_ref closure);
qz_value qz_make_blueprint(qz_node_head_ref def, qz_scope_ref closure);
// A method made in an instance's scope is a function closed over that scope,
// and every instance has one. Until one is looked at, the instances share a
// single record of the definition, without a closure: kept only in entries of
// the scopes methods are made in, it stands for the function made in the scope
// of the entry that holds it, and a read of the entry makes that function
// (see qz_entry_read in core/scope.hpp).
qz_value qz_shared_method(const qz_node_head_ref& def);
inline bool qz_is_shared_method(const qz_value& v) { return v.is(QZ_SHARED_METHOD); }
qz_value qz_make_builtin(std::string name, const qz_builtin_def* def);
qz_value qz_make_file(std::string path, std::string mode,
                      std::FILE* stream);  // "" mode gives "r"; closed iff no stream
qz_value qz_make_object(qz_name blueprint_name, qz_scope_ref scope);
qz_value qz_make_object(std::string_view blueprint_name, qz_scope_ref scope);
qz_value qz_make_gui(std::string name, void* handle);  // "" name gives "gui"

// ---- files ------------------------------------------------------------------

// Closes the file's stream if it is open; the record stays, marked closed.
void qz_file_close(qz_file_rec* file);

// ---- lists ------------------------------------------------------------------

size_t qz_list_size(const qz_value& list);
const qz_value& qz_list_get(const qz_value& list, size_t index);  // index < size
void qz_list_set(const qz_value& list, size_t index, qz_value item);
void qz_list_push(const qz_value& list, qz_value item);
// An index above the count appends.
void qz_list_insert(const qz_value& list, size_t index, qz_value item);
// The removed item; none (and no change) when index >= size.
qz_value qz_list_pop_at(const qz_value& list, size_t index);
void qz_list_clear(const qz_value& list);
void qz_list_reserve(const qz_value& list, size_t capacity);
// The items in order, for walking; valid until the list is next changed.
std::span<const qz_value> qz_list_items(const qz_value& list);

// ---- dictionaries -------------------------------------------------------------

// The message for keys of any other kind than boolean, number or text.
extern const char* const QZ_DICT_KEY_MESSAGE;  // "Dictionary keys must be text, numbers, or booleans"

bool qz_is_dict_key_kind(const qz_value& key);
bool qz_dict_keys_equal(const qz_value& a, const qz_value& b);
size_t qz_dict_size(const qz_value& dict);
const qz_dict_entry& qz_dict_entry_at(const qz_value& dict, size_t index);
// Sets the key's value: an existing key keeps its place, a new key goes last.
// An unusable key fails with QZ_DICT_KEY_MESSAGE (when err is given) and returns false.
bool qz_dict_set(const qz_value& dict, const qz_value& key, qz_value value, qz_error* err);
// The stored value, or null when absent (found=false) or unusable (err filled when given).
// The pointer stays valid until the dictionary is next changed.
const qz_value* qz_dict_get(const qz_value& dict, const qz_value& key, qz_error* err);
// False for absent keys and for keys of unusable kinds (no error).
bool qz_dict_has(const qz_value& dict, const qz_value& key);
void qz_dict_clear(const qz_value& dict);
// The entries in insertion order, for walking; valid until the dictionary is next changed.
std::span<const qz_dict_entry> qz_dict_entries(const qz_value& dict);

// Every change of a list or dictionary gives it a new stamp, unique in the
// process, so that "the same container in the same state" is one comparison
// (the variable history uses it to follow a container; see core/scope.hpp).
uint64_t qz_container_stamp(const qz_value& container);
// The stamp of the container changed last (0 before any change): while it is
// still a given container's stamp, no container that existed then has changed
// since (containers made later may have been filled).
uint64_t qz_last_container_change();

// ---- comparison, copy, queries ---------------------------------------------

// Structural equality: booleans never equal numbers, NaN equals nothing,
// lists and dictionaries compare by content (cycles handled), everything else
// by identity.
bool qz_values_equal(const qz_value& a, const qz_value& b);

// Deep copy of lists and dictionaries (a container inside itself maps onto its
// own copy); every other kind is returned as the same value.
qz_value qz_value_copy(const qz_value& v);

// Whether a list or dictionary has a list or dictionary among its items or values.
bool qz_holds_containers(const qz_value& v);
// Lets go of every item of a list or dictionary.
void qz_empty_container(qz_heap* container);
// Calls `visit` on each value a list or dictionary holds (a dictionary's keys and values).
void qz_for_each_item(const qz_heap* container, void (*visit)(void* context, const qz_value& item), void* context);

// Whether a value counts as true in a condition. A comparison gives a bool,
// the common case, which takes no call.
bool qz_is_truthy_other(const qz_value& v);
inline bool qz_is_truthy(const qz_value& v) { return v.is_bool() ? v.flag() : qz_is_truthy_other(v); }
// "none", "number", "boolean", "text", "list", "dictionary", "function", "file", "object", "gui".
const char* qz_type_name(const qz_value& v);

// The number a text denotes, or false: leading whitespace skipped, underscores
// refused, strtod forms (hex included), trailing whitespace only, no inf/nan.
bool qz_parse_number(std::string_view text, double* out);

// Number conversions used for counts, bounds and codes: truncation toward zero
// into a 32-bit integer; false for NaN and for numbers outside the 32-bit range,
// which the caller reports with qz_int32_limit_message.
bool qz_to_int32(double n, int32_t* out);
// The same truncation saturating at the 32-bit limits (NaN gives 0), for pixel
// coordinates and timer delays, where a far-off value means the same as the limit.
int32_t qz_saturate_int32(double n);
// "<what> must be between -2147483648 and 2147483647".
std::string qz_int32_limit_message(const char* what);

// Positions in a text or list, which may lie past 2^31 in a big one: truncation
// toward zero, saturating far beyond any length; false for NaN.
bool qz_to_position(double n, long long* out);
