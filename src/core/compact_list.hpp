// A growable array in one pointer.
//
// The syntax tree has several lists in every node and most of them stay empty,
// so each list is a single pointer (null while empty) to a block holding its
// size, its capacity and then the elements. The interface is the part of
// std::vector the tree uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class qz_compact_list {
    struct header {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(alignof(T) <= sizeof(header), "the elements start right after the header");
    static_assert(std::is_nothrow_move_constructible_v<T>, "growing moves the elements");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    qz_compact_list() noexcept = default;
    qz_compact_list(const qz_compact_list& other) {
        reserve(other.size());
        for (const T& item : other) push_back(item);
    }
    qz_compact_list(qz_compact_list&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    qz_compact_list& operator=(const qz_compact_list& other) {
        if (this != &other) qz_compact_list(other).swap(*this);
        return *this;
    }
    qz_compact_list& operator=(qz_compact_list&& other) noexcept {
        qz_compact_list(std::move(other)).swap(*this);
        return *this;
    }
    ~qz_compact_list() {
        clear();
        ::operator delete(block_);
    }

    size_t size() const noexcept { return block_ ? block_->size : 0; }
    size_t capacity() const noexcept { return block_ ? block_->capacity : 0; }
    bool empty() const noexcept { return size() == 0; }

    T* data() noexcept { return block_ ? items_of(block_) : nullptr; }
    const T* data() const noexcept { return block_ ? items_of(block_) : nullptr; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size(); }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size(); }

    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size() - 1]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    void reserve(size_t wanted) {
        if (wanted <= capacity()) return;
        if (wanted > UINT32_MAX) throw std::bad_alloc();
        auto* grown = static_cast<header*>(::operator new(sizeof(header) + wanted * sizeof(T)));
        grown->size = 0;
        grown->capacity = static_cast<uint32_t>(wanted);
        if (block_) {
            T* from = items_of(block_);
            T* to = items_of(grown);
            for (uint32_t i = 0; i < block_->size; ++i) {
                new (to + i) T(std::move(from[i]));
                from[i].~T();
            }
            grown->size = block_->size;
            ::operator delete(block_);
        }
        block_ = grown;
    }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size() == capacity()) {
            // Built first: the arguments may refer to an element that growing moves.
            T item(std::forward<Args>(args)...);
            reserve(capacity() ? capacity() * 2 : 2);
            return place(std::move(item));
        }
        return place(std::forward<Args>(args)...);
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }

    void pop_back() noexcept {
        back().~T();
        --block_->size;
    }
    void clear() noexcept {
        while (!empty()) pop_back();
    }
    void swap(qz_compact_list& other) noexcept { std::swap(block_, other.block_); }

private:
    static T* items_of(header* h) noexcept { return reinterpret_cast<T*>(h + 1); }
    static const T* items_of(const header* h) noexcept { return reinterpret_cast<const T*>(h + 1); }
    // Builds an element in the free slot at the end; counted once it stands.
    template <typename... Args>
    T& place(Args&&... args) {
        T* slot = new (items_of(block_) + block_->size) T(std::forward<Args>(args)...);
        ++block_->size;
        return *slot;
    }

    header* block_ = nullptr;
};
