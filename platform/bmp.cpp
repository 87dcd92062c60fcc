/*
 * Encodes pixel rows as an uncompressed 24-bit BMP: a 54-byte header (14-byte file header plus
 * 40-byte info header) followed by bottom-up rows, each padded to a multiple of 4 bytes. The
 * vector-returning overload only wraps the filling overload, so both produce identical bytes.
 */
#include "platform/bmp.h"

#include <cstddef>

namespace lumeno::platform {

std::vector<uint8_t> EncodeBmp24(const uint32_t* pixels, int width, int height, int pitchBytes,
                                 uint32_t pixelsPerMeter) {
    std::vector<uint8_t> out;
    EncodeBmp24(pixels, width, height, pitchBytes, pixelsPerMeter, &out);
    return out;
}

void EncodeBmp24(const uint32_t* pixels, int width, int height, int pitchBytes, uint32_t pixelsPerMeter,
                 std::vector<uint8_t>* bytes) {
    // Negative sizes become zero, which yields a 54-byte header with no pixel data.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    // Rounds 3 bytes per pixel up to a multiple of 4: width 5 gives 15 bytes, then (15 + 3) & ~3 =
    // 16.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    const uint32_t imageSize = uint32_t(stride * size_t(height));
    std::vector<uint8_t>& out = *bytes;
    // Zero-filling leaves row padding and the unwritten header fields (compression, palette
    // counts) at zero.
    out.assign(54 + size_t(imageSize), 0);
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = uint8_t(v);
        out[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + imageSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    put32(38, pixelsPerMeter);
    put32(42, pixelsPerMeter);
    for (int y = 0; y < height; ++y) {
        const auto* src =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * pitchBytes);
        // Rows are stored bottom-up, so with height 3 source row 0 lands in file row 2.
        uint8_t* dst = out.data() + 54 + size_t(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = uint8_t(src[x]);
            dst[3 * x + 1] = uint8_t(src[x] >> 8);
            dst[3 * x + 2] = uint8_t(src[x] >> 16);
        }
    }
}

}  // namespace lumeno::platform
