// Records made and freed in numbers come from free lists of fixed-size slots
// instead of the general allocator: a slot freed is the next one taken, with
// no search and no header. Blocks of slots are never given back; a program's
// records mostly live and die in waves of the same sizes.
//
// Sanitizer builds (QZ_SANITIZED) take every record from the ordinary heap, so
// that a use after free is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(QZ_SANITIZED)
inline constexpr bool QZ_POOL_RECORDS = false;
#else
inline constexpr bool QZ_POOL_RECORDS = true;
#endif

// Slots of one size carved from blocks that `source` gives (null: out of memory).
class qz_slot_pool {
public:
    using block_source = void* (*)(size_t bytes);

    constexpr qz_slot_pool(size_t slot_bytes, size_t block_bytes, block_source source)
        : slot_bytes_(slot_bytes), block_bytes_(block_bytes), source_(source) {}

    // A slot; throws std::bad_alloc when no block can be had.
    void* take() {
        if (free_slot* slot = free_) {
            free_ = slot->next;
            return slot;
        }
        return carve();
    }
    void give_back(void* p) noexcept {
        auto* slot = static_cast<free_slot*>(p);
        slot->next = free_;
        free_ = slot;
    }

private:
    struct free_slot {
        free_slot* next;
    };
    void* carve();

    size_t slot_bytes_;
    size_t block_bytes_;
    block_source source_;
    free_slot* free_ = nullptr;
    char* next_ = nullptr;  // the unused rest of the newest block
    char* end_ = nullptr;
};

// Memory for a record of `size` bytes: from the pool of its 8-byte class up
// to 256 bytes, from the general allocator beyond. Freed with the same size.
// Aligned to 8 bytes only, which every record needs (pointers, doubles).
constexpr size_t QZ_SMALL_ALIGN = 8;
void* qz_small_alloc(size_t size);
void qz_small_free(void* p, size_t size) noexcept;
