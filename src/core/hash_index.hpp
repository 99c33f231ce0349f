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
#include <cstdint>
#include <vector>

template <size_t SCAN_LIMIT, size_t MIN_SLOTS>
class qz_hash_index {
public:
    // False while the collection is small enough to scan.
    bool active() const { return !slots_.empty(); }

    void clear() { slots_.clear(); }

    // Keeps the index in step after entry `count - 1` was appended;
    // `hash_of(i)` is the hash of entry i.
    template <typename HashOf>
    void after_append(size_t count, HashOf hash_of) {
        if (slots_.empty()) {
            if (count > SCAN_LIMIT) rebuild(count, hash_of);
        } else if (count * 2 > slots_.size()) {
            rebuild(count, hash_of);
        } else {
            place(count - 1, hash_of(count - 1));
        }
    }

    // The number of the entry with this hash that `matches(i)` accepts, or -1.
    // Only valid while active().
    template <typename Matches>
    ptrdiff_t find(size_t hash, Matches matches) const {
        size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            int32_t at = slots_[slot];
            if (at < 0) return -1;
            if (matches(static_cast<size_t>(at))) return at;
        }
    }

private:
    template <typename HashOf>
    void rebuild(size_t count, HashOf hash_of) {
        size_t size = MIN_SLOTS;
        while (size < count * 2) size *= 2;
        slots_.assign(size, -1);
        for (size_t i = 0; i < count; ++i) place(i, hash_of(i));
    }

    void place(size_t entry, size_t hash) {
        size_t mask = slots_.size() - 1;
        size_t slot = hash & mask;
        while (slots_[slot] >= 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<int32_t>(entry);
    }

    std::vector<int32_t> slots_;
};
