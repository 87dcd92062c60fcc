#pragma once
// SHA-256 of the files an updater carries: the build records each file's digest in the payload
// index, and the updater checks every carried file against it before it writes anything.
#include <array>
#include <cstddef>
#include <cstdint>

namespace lumeno::updater {

using Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    Digest Final();

private:
    void Block(const uint8_t* p);

    uint32_t h_[8];
    uint8_t buffer_[64];
    size_t used_ = 0;
    uint64_t length_ = 0;
};

}  // namespace lumeno::updater
