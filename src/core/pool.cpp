/*
 * Serves small records from one slot pool per size class and passes other sizes to the general
 * allocator. A pool hands out returned slots first and carves a new one only when its free list is
 * empty.
 */
#include "core/pool.hpp"

#include <array>
#include <new>
#include <utility>

void* qz_slot_pool::carve() {
    // Both pointers start null, so the first call fetches a block too. A tail shorter than a slot
    // is abandoned: 65536 bytes give 2730 slots of 24 and leave 16.
    if (static_cast<size_t>(end_ - next_) < slot_bytes_) {
        auto* block = static_cast<char*>(source_(block_bytes_));
        if (!block) throw std::bad_alloc();
        next_ = block;
        end_ = block + block_bytes_;
    }
    void* slot = next_;
    next_ += slot_bytes_;
    return slot;
}

namespace {

constexpr size_t GRAIN = QZ_SMALL_ALIGN;
constexpr size_t LARGEST = 256;
constexpr size_t CLASSES = LARGEST / GRAIN;
// Small enough that a class a program barely uses costs little.
constexpr size_t BLOCK_BYTES = 64 * 1024;

void* block_from_heap(size_t bytes) { return ::operator new(bytes, std::nothrow); }

template <size_t... I>
constexpr auto make_pools(std::index_sequence<I...>) {
    return std::array<qz_slot_pool, sizeof...(I)>{qz_slot_pool((I + 1) * GRAIN, BLOCK_BYTES, block_from_heap)...};
}

// Never destroyed: records may be freed during exit.
constinit std::array<qz_slot_pool, CLASSES> g_small_pools = make_pools(std::make_index_sequence<CLASSES>());

// Rounds up to a class: 1 to 8 give 0, 9 gives 1, 256 gives 31. Size 0 would wrap around, so
// callers divert it first.
size_t class_of(size_t size) { return (size + GRAIN - 1) / GRAIN - 1; }

}  // namespace

void* qz_small_alloc(size_t size) {
    if (!QZ_POOL_RECORDS || size == 0 || size > LARGEST) return ::operator new(size);
    return g_small_pools[class_of(size)].take();
}

void qz_small_free(void* p, size_t size) noexcept {
    if (!QZ_POOL_RECORDS || size == 0 || size > LARGEST) return ::operator delete(p);
    g_small_pools[class_of(size)].give_back(p);
}
