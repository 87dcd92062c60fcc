#pragma once
// Buffers of decoded sound. Growing one leaves the new elements uninitialised: decoded or converted
// samples are written over them before anything reads them, so zeroing them first would only cost
// time and touch memory for nothing.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lumeno::audio {

template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ByteBuffer = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;
using SampleBuffer = std::vector<int16_t, DefaultInitAllocator<int16_t>>;

}  // namespace lumeno::audio
