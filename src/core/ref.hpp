// Intrusive reference-counted handle shared by scopes and syntax-tree nodes.
//
// A record that is managed by qz_ref<T> carries a public `uint32_t refs` field
// (1 at creation) and a free function `void qz_destroy(T*)` that is called when
// the last reference goes away. The program is single-threaded, so the counts
// are plain integers.
#pragma once

#include <cstdint>
#include <utility>

// Told when a reference goes away but others remain; a record type that can be
// caught in a cycle of references specializes it to look for one.
template <typename T>
struct qz_ref_released {
    static void still_held(T*) noexcept {}
};

template <typename T>
class qz_ref {
public:
    qz_ref() noexcept = default;
    qz_ref(std::nullptr_t) noexcept {}
    // Takes over a fresh record whose count is already 1.
    static qz_ref adopt(T* p) noexcept {
        qz_ref r;
        r.p_ = p;
        return r;
    }
    // Shares an existing record: adds one reference.
    static qz_ref share(T* p) noexcept {
        if (p) ++p->refs;
        qz_ref r;
        r.p_ = p;
        return r;
    }

    qz_ref(const qz_ref& o) noexcept : p_(o.p_) {
        if (p_) ++p_->refs;
    }
    qz_ref(qz_ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    qz_ref& operator=(const qz_ref& o) noexcept {
        qz_ref(o).swap(*this);
        return *this;
    }
    qz_ref& operator=(qz_ref&& o) noexcept {
        qz_ref(std::move(o)).swap(*this);
        return *this;
    }
    ~qz_ref() { reset(); }

    void reset() noexcept {
        T* p = p_;
        p_ = nullptr;
        if (!p) return;
        if (--p->refs == 0)
            qz_destroy(p);
        else
            qz_ref_released<T>::still_held(p);
    }
    void swap(qz_ref& o) noexcept { std::swap(p_, o.p_); }
    // Gives up the record without letting go of its reference, which the caller takes over.
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator==(const qz_ref& o) const noexcept { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};
