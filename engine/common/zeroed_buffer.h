#pragma once
// A vector whose storage comes zeroed from calloc and whose elements are not value-initialised
// again. A large surface is then zero without a pass over its memory (fresh pages from the system
// are already zero), which matters when a decoder writes most of it straight afterwards.
// Only a vector made at its size is known to be zero: grow it in place and the new elements hold
// whatever the storage held.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace lumeno {

template <class T>
struct ZeroedAllocator {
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
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};

template <class T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace lumeno
