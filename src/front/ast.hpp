// The syntax tree.
//
// Every construct, statement or expression, is one qz_node: a kind, a position
// and general-purpose slots whose meaning depends on the kind (see the table of
// kinds below). Nodes are reference counted (qz_node_ref) so that function
// values, blueprints and watchers keep the parts of a tree they need after the
// program's statement list is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/compact_list.hpp"
#include "core/name.hpp"
#include "core/pos.hpp"
#include "core/ref.hpp"
#include "core/scope.hpp"
#include "core/value.hpp"

enum qz_node_kind : int {
    QZ_NODE_SAY = 0,              // say a
    QZ_NODE_ASSIGN = 1,           // a (NAME/INDEX/ATTR) = b; flag 1 for `local`
    QZ_NODE_GLOBAL_ASSIGN = 2,    // global a (NAME) = b
    QZ_NODE_COMPOUND_ASSIGN = 3,  // a op= b
    QZ_NODE_EXPR_STMT = 4,        // a
    QZ_NODE_IF = 5,               // if a then body else alt (elif: nested IF in alt)
    QZ_NODE_REPEAT = 6,           // repeat a times body else alt
    QZ_NODE_WHILE = 7,            // while a do body else alt
    QZ_NODE_FOR_RANGE = 8,        // for name = a to b step d do body else alt
    QZ_NODE_FOR_IN = 9,           // for name in a do body else alt
    QZ_NODE_FUNCTION = 10,        // make name(params) body
    QZ_NODE_BLUEPRINT = 11,       // blueprint name(params) from name2(items) body
    QZ_NODE_SWITCH = 12,          // switch a cases default alt
    QZ_NODE_TRY = 13,             // try body catch name (flag) alt finally final
    QZ_NODE_THROW = 14,           // throw a?
    QZ_NODE_RETURN = 15,          // return a?
    QZ_NODE_BREAK = 16,
    QZ_NODE_CONTINUE = 17,
    QZ_NODE_RUN = 18,           // run a
    QZ_NODE_IMPORT_NAME = 19,   // import name as name2
    QZ_NODE_IMPORT_PATH = 20,   // import "name" as name2?
    QZ_NODE_TRACK = 21,         // track name
    QZ_NODE_UNTRACK = 22,       // untrack name
    QZ_NODE_TRACK_FILE = 23,    // track file a
    QZ_NODE_UNTRACK_FILE = 24,  // untrack file a
    QZ_NODE_WAIT = 25,          // wait a name("second"/"seconds"/"ms")
    QZ_NODE_WATCH = 26,         // watch a do body
    QZ_NODE_UNWATCH = 27,       // unwatch name?
    QZ_NODE_FUZZY = 28,         // fuzzy name("off"/"hint"/"auto"/"strictness") number
    QZ_NODE_INSPECT = 29,
    QZ_NODE_TERMINAL = 30,      // terminal on/off: ival
    QZ_NODE_GUI_TERMINAL = 31,  // gui terminal: ival 1
    QZ_NODE_NUMBER = 32,        // number
    QZ_NODE_BOOL = 33,          // ival
    QZ_NODE_TEXT = 34,          // name
    QZ_NODE_INTERP_TEXT = 35,   // parts
    QZ_NODE_NONE = 36,
    QZ_NODE_NAME = 37,    // name / sym
    QZ_NODE_UNARY = 38,   // op a
    QZ_NODE_BINARY = 39,  // a op b
    QZ_NODE_CALL = 40,    // a(items)
    QZ_NODE_LIST = 41,    // [items]
    QZ_NODE_DICT = 42,    // {items: values}
    QZ_NODE_INDEX = 43,   // a[b] (flag 1) or a@b (flag 0)
    QZ_NODE_SLICE = 44,   // a[b:c:d]
    QZ_NODE_ATTR = 45,    // a.name
    QZ_NODE_LAMBDA = 46,  // make(params) body
    QZ_NODE_CHANCE = 47,  // chance number %
    QZ_NODE_ASK = 48,     // ask a
};

// Operators of UNARY, BINARY and COMPOUND_ASSIGN nodes. qz_op_name gives the
// texts the language names them by ("PLUS", ..., "in", "not in", "and", "or", "not").
enum qz_op : int {
    QZ_OP_NONE = 0,
    QZ_OP_PLUS,
    QZ_OP_MINUS,
    QZ_OP_MUL,
    QZ_OP_DIV,
    QZ_OP_MOD,
    QZ_OP_POW,
    QZ_OP_EE,
    QZ_OP_NE,
    QZ_OP_LT,
    QZ_OP_GT,
    QZ_OP_LTE,
    QZ_OP_GTE,
    QZ_OP_IN,
    QZ_OP_NOT_IN,
    QZ_OP_AND,
    QZ_OP_OR,
    QZ_OP_NOT,
};

const char* qz_op_name(int op);

// A list of nodes: statements of a block, items of a call or a literal.
using qz_node_list = qz_compact_list<qz_node_ref>;

// Parameter names.
using qz_name_list = qz_compact_list<qz_name>;

struct qz_case {
    qz_node_list values;
    qz_node_list body;
};

// A text slot of a node in one pointer: absent or empty, an interned name's text
// (shared: interned names live for the whole process) or a text of its own.
// Reads as a const std::string&.
class qz_node_text {
public:
    qz_node_text() noexcept = default;
    qz_node_text(const qz_node_text& other) { *this = other; }
    qz_node_text& operator=(const qz_node_text& other);
    qz_node_text& operator=(std::string_view text);
    ~qz_node_text() { release(); }

    // Points at the name's own text instead of copying it.
    void share(qz_name name);
    void assign(std::string_view text) { *this = text; }

    const std::string& str() const noexcept;
    operator const std::string&() const noexcept { return str(); }
    const char* c_str() const noexcept { return str().c_str(); }
    size_t size() const noexcept { return str().size(); }
    bool empty() const noexcept { return str().empty(); }

    friend bool operator==(const qz_node_text& a, std::string_view b) noexcept { return a.str() == b; }
    friend std::string operator+(std::string_view a, const qz_node_text& b) { return std::string(a) + b.str(); }
    friend std::string operator+(const qz_node_text& a, std::string_view b) { return a.str() + std::string(b); }

private:
    static constexpr uintptr_t OWNED = 1;  // low bit of the pointer: the text is this slot's own
    void release() noexcept;

    uintptr_t bits_ = 0;
};

struct qz_interp_part {
    bool is_expr = false;
    std::string text;  // literal piece
    qz_node_ref expr;  // expression piece
};

// Lists that few kinds of node use, kept out of the node itself so that every
// other node is smaller.
struct qz_node_rare {
    qz_node_list final_body;                // TRY: finally
    qz_node_list values;                    // DICT: the values of the entries
    qz_name_list params;                    // FUNCTION, BLUEPRINT, LAMBDA
    qz_compact_list<qz_case> cases;         // SWITCH
    qz_compact_list<qz_interp_part> parts;  // INTERP_TEXT
    // FUNCTION, BLUEPRINT, LAMBDA: how many entries the scope of the last call
    // or instance ended up with, so that the next one makes room for them at once.
    mutable uint32_t scope_entries = 0;
    // FUNCTION, BLUEPRINT, LAMBDA: how the parameters were bound last time.
    mutable qz_params_shape params_shape;
};

// The operands of a BINARY node: number literals or names (LEAVES); those
// and arith_only nodes (ARITH); anything else, such as a call (OTHER).
enum qz_binary_operands : uint8_t { QZ_OPERANDS_OTHER, QZ_OPERANDS_LEAVES, QZ_OPERANDS_ARITH };

struct qz_node : qz_node_head {
    int kind;
    qz_pos pos;

    // Text slots (has_name/has_name2 below tell which are present).
    qz_node_text name;
    qz_node_text name2;
    // Interned forms of `name` (`sym`, in the head, where a function value
    // finds its name) and `name2` where the slot holds an identifier (NAME,
    // assignment targets, loop variables, function, blueprint and parent names,
    // catch variable, track/untrack/unwatch names, import alias). For ATTR,
    // `sym` is the attribute name with underscores turned into spaces and `sym2`
    // the name as written (`name`), so a field read interns nothing.
    qz_name sym2 = nullptr;

    double number = 0;
    int ival = 0;
    int flag = 0;
    int op = QZ_OP_NONE;
    // Whether name/name2 hold a text: an absent slot differs from an empty text.
    bool has_name = false;
    bool has_name2 = false;
    // A BINARY node of + - * % whose operands are number literals, names, or
    // such nodes again: nothing in it calls, assigns or reports anything.
    bool arith_only = false;
    // What a BINARY node's operands are, which tells the evaluator whether to
    // try them as numbers first (see qz_binary_operands).
    uint8_t operands = 0;

    qz_node_ref a, b, c, d;
    qz_node_list body;
    qz_node_list alt;
    qz_node_list items;

    // The runtime value of a TEXT literal, made on first evaluation and shared.
    qz_value cached;
    // Where a NAME read, or an ATTR read of a field, found its name last time.
    qz_lookup_cache lookup;

    qz_node(int k, qz_pos p) : kind(k), pos(std::move(p)) {}

    // The lists of the few kinds that have them; empty ones for every other node.
    const qz_node_rare& rare() const { return rare_ ? *rare_ : no_rare; }
    // The same to fill in, made on first use.
    qz_node_rare& rare_to_fill();
    // Gives up the rare lists (the node is being destroyed).
    std::unique_ptr<qz_node_rare> take_rare() { return std::move(rare_); }

    // Nodes come from a pool of large blocks: a big script makes hundreds of
    // thousands of them, and one block fills many pages at once.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size) noexcept;

private:
    static const qz_node_rare no_rare;
    std::unique_ptr<qz_node_rare> rare_;
};

qz_node_ref qz_node_new(int kind, const qz_pos& pos);

// The node a function or blueprint value was defined by.
inline qz_node* qz_function_def(const qz_function_rec* fn) { return static_cast<qz_node*>(fn->def.get()); }

// Sets the identifier slots: name/has_name and sym (interned).
void qz_node_set_ident(qz_node* node, std::string_view ident);
