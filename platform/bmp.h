#pragma once
// The one 24-bit BMP encoder: screenshots, frame dumps, saved pictures and the tools' fixtures all
// write the same layout (bottom-up rows padded to 4 bytes, a 40-byte info header).
#include <cstdint>
#include <vector>

namespace lumeno::platform {

// `pixels`: `height` rows of `width` 0x??RRGGBB values, top-down, `pitchBytes` apart. The resolution
// fields hold `pixelsPerMeter` (0 = unspecified).
std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, int width, int height, int pitchBytes,
                                 uint32_t pixelsPerMeter = 0);
// The same into `out`, whose memory is reused (writers that make the same picture again and again).
void EncodeBmp24(const uint32_t* pixels, int width, int height, int pitchBytes, uint32_t pixelsPerMeter,
                 std::vector<uint8_t>* out);

}  // namespace lumeno::platform
