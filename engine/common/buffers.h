#pragma once
// Vectors whose elements are not value-initialised when made or grown: the code that fills them
// writes every element before anything reads it, so zeroing them first would only cost time and
// touch memory for nothing.
//  - DefaultInitVector: the new elements hold whatever the storage held.
//  - ZeroedVector: storage comes zeroed from calloc, so a vector made at its size is zero without a
//    pass over its memory (fresh pages from the system are already zero). Grown in place, its new
//    elements hold whatever the storage held.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lumeno {

// Makes elements with default-initialisation (nothing for plain numbers) instead of T().
struct DefaultInitConstruct {
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
struct DefaultInitAllocator : std::allocator<T>, DefaultInitConstruct {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
};

template <class T>
struct ZeroedAllocator : DefaultInitConstruct {
    using value_type = T;
    ZeroedAllocator() noexcept = default;
    template <class U>
    ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

template <class T>
using DefaultInitVector = std::vector<T, DefaultInitAllocator<T>>;
template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace lumeno
