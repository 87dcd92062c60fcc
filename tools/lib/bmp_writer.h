#pragma once
// BMP files for fixtures and tools: 24-bit, 8-bit with a palette, and 8-bit RLE8.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumeno::tools {

// pixels: width x height, 0xAARRGGBB, top-down. Written bottom-up as BMP rows are.
std::vector<uint8_t> WriteBmp24(int width, int height, const std::vector<uint32_t>& pixels);

// indices: width x height palette indices, top-down; palette: 0x00RRGGBB entries.
std::vector<uint8_t> WriteBmp8(int width, int height, const std::vector<uint8_t>& indices,
                               const std::vector<uint32_t>& palette, bool rle8);

// Any bit count with an otherwise valid header (for the unsupported-format path).
std::vector<uint8_t> WriteBmpHeaderOnly(int width, int height, int bitCount);

}  // namespace lumeno::tools
