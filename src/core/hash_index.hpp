// An open-addressing hash index over entries kept elsewhere in insertion order.
//
// Scopes and dictionaries keep their entries in a vector (their order is
// observable) and put this index beside it: each slot holds an entry number or
// -1. Small collections are scanned instead, so the index stays empty until the
// entry count passes `SCAN_LIMIT`; from then on the load factor stays at most 1/2.
// The index never sees the entries themselves: callers pass the hash of an
// entry number and a match test.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>

template <size_t SCAN_LIMIT, size_t MIN_SLOTS>
class qz_hash_index {
public:
    qz_hash_index() = default;
    qz_hash_index(qz_hash_index&&) noexcept = default;
    qz_hash_index& operator=(qz_hash_index&&) noexcept = default;
    qz_hash_index(const qz_hash_index& other) { *this = other; }
    qz_hash_index& operator=(const qz_hash_index& other) {
        if (this == &other) return *this;
        if (!other.slots_) {
            slots_.reset();
        } else {
            size_t n = other.slot_count() + 1;
            slots_.reset(new int32_t[n]);
            std::copy_n(other.slots_.get(), n, slots_.get());
        }
        return *this;
    }

    // False while the collection is small enough to scan.
    bool active() const { return slots_ != nullptr; }

    void clear() { slots_.reset(); }

    // Keeps the index in step after entry `count - 1` was appended;
    // `hash_of(i)` is the hash of entry i.
    template <typename HashOf>
    void after_append(size_t count, HashOf hash_of) {
        if (!slots_) {
            if (count > SCAN_LIMIT) rebuild(count, hash_of);
        } else if (count * 2 > slot_count()) {
            rebuild(count, hash_of);
        } else {
            place(count - 1, hash_of(count - 1));
        }
    }

    // The number of the entry with this hash that `matches(i)` accepts, or -1.
    // Only valid while active().
    template <typename Matches>
    ptrdiff_t find(size_t hash, Matches matches) const {
        size_t mask = slot_count() - 1;
        const int32_t* slots = slots_.get() + 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            int32_t at = slots[slot];
            if (at < 0) return -1;
            if (matches(static_cast<size_t>(at))) return at;
        }
    }

private:
    template <typename HashOf>
    void rebuild(size_t count, HashOf hash_of) {
        size_t size = MIN_SLOTS;
        while (size < count * 2) size *= 2;
        slots_.reset(new int32_t[size + 1]);
        slots_[0] = static_cast<int32_t>(size);
        std::fill_n(slots_.get() + 1, size, -1);
        for (size_t i = 0; i < count; ++i) place(i, hash_of(i));
    }

    void place(size_t entry, size_t hash) {
        size_t mask = slot_count() - 1;
        int32_t* slots = slots_.get() + 1;
        size_t slot = hash & mask;
        while (slots[slot] >= 0) slot = (slot + 1) & mask;
        slots[slot] = static_cast<int32_t>(entry);
    }

    size_t slot_count() const { return static_cast<size_t>(slots_[0]); }

    // One pointer, null while inactive, so that every small scope and
    // dictionary pays 8 bytes for it: the first element is the slot count,
    // the slots follow.
    std::unique_ptr<int32_t[]> slots_;
};
