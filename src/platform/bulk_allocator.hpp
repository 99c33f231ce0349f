// A standard allocator that takes big arrays from qz_os_alloc_bulk (huge pages
// where available) and small ones from the ordinary heap.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "platform/os.hpp"

template <typename T>
struct qz_bulk_allocator {
    using value_type = T;
    static constexpr size_t BULK_BYTES = size_t(1) << 20;

    qz_bulk_allocator() noexcept = default;
    template <typename U>
    qz_bulk_allocator(const qz_bulk_allocator<U>&) noexcept {}

    T* allocate(size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes < BULK_BYTES) return std::allocator<T>().allocate(n);
        void* block = qz_os_alloc_bulk(bytes);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) noexcept {
        size_t bytes = n * sizeof(T);
        if (bytes < BULK_BYTES)
            std::allocator<T>().deallocate(p, n);
        else
            qz_os_free_bulk(p, bytes);
    }
    template <typename U>
    bool operator==(const qz_bulk_allocator<U>&) const noexcept {
        return true;
    }
};
