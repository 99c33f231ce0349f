/*
 * Names operators and manages the storage of syntax-tree nodes. Nodes start with one reference and
 * normally occupy slots of one pool. When the last reference goes, qz_destroy moves the children
 * onto a worklist before deleting the node, so deep trees unwind in a loop. A node's text either
 * borrows an interned name's string or owns a copy, and a flag bit inside the stored address tells
 * which.
 */
#include "front/ast.hpp"

#include <new>
#include <utility>
#include <vector>

#include "core/pool.hpp"
#include "platform/os.hpp"

const char* qz_op_name(int op) {
    switch (op) {
        case QZ_OP_PLUS: return "PLUS";
        case QZ_OP_MINUS: return "MINUS";
        case QZ_OP_MUL: return "MUL";
        case QZ_OP_DIV: return "DIV";
        case QZ_OP_MOD: return "MOD";
        case QZ_OP_POW: return "POW";
        case QZ_OP_EE: return "EE";
        case QZ_OP_NE: return "NE";
        case QZ_OP_LT: return "LT";
        case QZ_OP_GT: return "GT";
        case QZ_OP_LTE: return "LTE";
        case QZ_OP_GTE: return "GTE";
        case QZ_OP_IN: return "in";
        case QZ_OP_NOT_IN: return "not in";
        case QZ_OP_AND: return "and";
        case QZ_OP_OR: return "or";
        case QZ_OP_NOT: return "not";
        default: return "";
    }
}

namespace {

// A program's tree lives about as long as the program: its nodes come in
// big blocks that fill many pages at once.
qz_slot_pool& pool() {
    static auto* p = new qz_slot_pool(sizeof(qz_node), size_t(2) << 20, qz_os_alloc_bulk);  // never destroyed
    return *p;
}

}  // namespace

void* qz_node::operator new(size_t size) {
    // The delete below must repeat this test exactly, so that a block goes back to the allocator
    // it came from.
    if (!QZ_POOL_RECORDS || size != sizeof(qz_node)) return ::operator new(size);
    return pool().take();
}

void qz_node::operator delete(void* node, size_t size) noexcept {
    if (!QZ_POOL_RECORDS || size != sizeof(qz_node)) return ::operator delete(node);
    pool().give_back(node);
}

namespace {

void release_node(qz_node_head* node) { qz_destroy(static_cast<qz_node*>(node)); }

}  // namespace

qz_node_ref qz_node_new(int kind, const qz_pos& pos) {
    // The static's initializer runs once, before the first node is made here, so a node whose last
    // reference is a qz_node_head_ref can be freed too.
    static const bool release_installed = (qz_set_node_release(release_node), true);
    (void)release_installed;
    return qz_node_ref::adopt(new qz_node(kind, pos));
}

void qz_node_set_ident(qz_node* node, std::string_view ident) {
    node->sym = qz_intern(ident);
    node->name.share(node->sym);
    node->has_name = true;
}

const qz_node_rare qz_node::no_rare;

qz_node_rare& qz_node::rare_to_fill() {
    if (!rare_) rare_ = std::make_unique<qz_node_rare>();
    return *rare_;
}

qz_node_text& qz_node_text::operator=(const qz_node_text& other) {
    if (this == &other) return *this;
    // A borrowed address can be shared freely; an owned string is copied below, so that two texts
    // never delete the same one.
    if (!(other.bits_ & OWNED)) {
        release();
        bits_ = other.bits_;
        return *this;
    }
    return *this = std::string_view(other.str());
}

qz_node_text& qz_node_text::operator=(std::string_view text) {
    // Copied before the release, because `text` may view the string this object owns.
    auto* own = new std::string(text);
    release();
    bits_ = reinterpret_cast<uintptr_t>(own) | OWNED;
    return *this;
}

void qz_node_text::share(qz_name name) {
    release();
    bits_ = name ? reinterpret_cast<uintptr_t>(&name->text) : 0;
}

const std::string& qz_node_text::str() const noexcept {
    static const std::string empty;
    // The flag bit must be masked off before the address is used; zero bits mean no text and read
    // as "".
    auto* text = reinterpret_cast<const std::string*>(bits_ & ~OWNED);
    return text ? *text : empty;
}

void qz_node_text::release() noexcept {
    if (bits_ & OWNED) delete reinterpret_cast<std::string*>(bits_ & ~OWNED);
    bits_ = 0;
}

namespace {

// Moves every child reference of `n` onto `pending`, so that destroying a long
// chain of nodes (a left-nested sum of thousands of terms) needs no recursion.
void take_children(qz_node* n, std::vector<qz_node_ref>& pending) {
    // Moving a reference out leaves the node's own one empty, so deleting the node afterwards
    // releases no child.
    auto take = [&](qz_node_ref& r) {
        if (r) pending.push_back(std::move(r));
    };
    auto take_all = [&](qz_node_list& list) {
        for (auto& r : list) take(r);
        list.clear();
    };
    take(n->a);
    take(n->b);
    take(n->c);
    take(n->d);
    take_all(n->body);
    take_all(n->alt);
    take_all(n->items);
    if (std::unique_ptr<qz_node_rare> rare = n->take_rare()) {
        take_all(rare->final_body);
        take_all(rare->values);
        for (auto& cs : rare->cases) {
            take_all(cs.values);
            take_all(cs.body);
        }
        for (auto& part : rare->parts) take(part.expr);
    }
}

}  // namespace

void qz_destroy(qz_node* node) {
    static std::vector<qz_node_ref>* pending = nullptr;
    // For (a+b)+c, the outer call queues a+b and c. Resetting a+b re-enters here, queues a and b
    // and returns, so the nesting stays the same at any tree depth.
    if (pending) {
        // Already draining: the caller's loop below picks the children up.
        take_children(node, *pending);
        delete node;
        return;
    }
    std::vector<qz_node_ref> work;
    pending = &work;
    take_children(node, work);
    delete node;
    while (!work.empty()) {
        // Taken off the vector before the reset, since the re-entrant call may grow `work` and
        // move its elements.
        qz_node_ref next = std::move(work.back());
        work.pop_back();
        next.reset();  // may re-enter qz_destroy, which appends to `work`
    }
    // `work` ends with this call; a pointer left set would make the next release append to a dead
    // vector.
    pending = nullptr;
}
