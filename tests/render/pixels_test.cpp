// Pixel routines: the formulas' edge cases, SIMD paths against the plain code, and the unpacker.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/render/pixels.h"
#include "engine/resources/unpack.h"
#include "tools/lib/psd_writer.h"

using namespace lumeno;

namespace {
// Runs a rectangle blend routine on a single pixel: every size and stride argument is 1, so d and
// s act as 1x1 images and the blended destination comes back by value, letting each table row stay
// one expression.
uint32_t Blend1(void (*fn)(uint32_t*, int, const uint32_t*, int, int, int), uint32_t d, uint32_t s) {
    fn(&d, 1, &s, 1, 1, 1);
    return d;
}
// The same single-pixel wrapper for routines that take one more int after the sizes (the fade, dim
// or brightness level), passed through unchanged as p.
uint32_t Blend1P(void (*fn)(uint32_t*, int, const uint32_t*, int, int, int, int), uint32_t d, uint32_t s, int p) {
    fn(&d, 1, &s, 1, 1, 1, p);
    return d;
}
}  // namespace

// Every got value is computed while the table is built, before any check runs. For the rows
// without notes: scalar over with a=255 gives (200*255)>>8 = 199 = 0xC7 and keeps destination
// alpha 0x40, and with a=128 gives (200*128)>>8 = 100 = 0x64. Copy dimmed at level 200 turns 0x40
// (64) into 9 and 0x30 (48) into 0, which matches subtracting 255-200 = 55 and stopping at zero.
// Scalar mono puts the source green 0xA0 into all three colours with alpha 0.
TEST(Pixels, BlendFormulasTable) {
    struct Case {
        const char* what;
        uint32_t got, want;
    } cases[] = {
        {"over a=255 copies exactly", Blend1(BlendOver, 0x00112233, 0xFF807060), 0xFF807060},
        {"over a=0 keeps dst", Blend1(BlendOver, 0x12345678, 0x00FFFFFF), 0x12345678},
        // (200*128 + 100*127) >> 8 = 149, alpha forced opaque
        {"over a=128", Blend1(BlendOver, 0x00646464, 0x80C8C8C8), 0xFF959595},
        {"scalar over a=255 is one less", Blend1(BlendOverScalar, 0x40000000, 0xFFC80000), 0x40C70000},
        {"scalar over keeps dst alpha", Blend1(BlendOverScalar, 0x12000000, 0x80C80000), 0x12640000},
        // e = (255*128)>>8 = 127: (200*127 + 0*128)>>8 = 99; alpha max(0, 127)
        {"faded g=128 uses e=127", Blend1P(BlendOverFaded, 0x00000000, 0xFFC8C8C8, 128), 0x7F636363},
        {"faded keeps opaque dst opaque", Blend1P(BlendOverFaded, 0xFF000000, 0xFFC8C8C8, 128), 0xFF636363},
        {"faded e=0 keeps dst", Blend1P(BlendOverFaded, 0x11223344, 0x01FFFFFF, 200), 0x11223344},
        // s' = (200*100)>>8 = 78; (78*255)>>8 = 77
        {"dimmed b=100", Blend1P(BlendOverDimmed, 0x00000000, 0xFFC8C8C8, 100), 0xFF4D4D4D},
        // scalar: ((200*255)>>8) - 155 = 199 - 155 = 44
        {"scalar dimmed subtracts", Blend1P(BlendOverDimmedScalar, 0x00000000, 0xFFC8C8C8, 100), 0x002C2C2C},
        {"copy dimmed 0x40,0x30", Blend1P(CopyDimmed, 0, 0x00404030, 200), 0xFF090900},
        {"scalar copy dimmed keeps alpha", Blend1P(CopyDimmedScalar, 0x5A000000, 0x00404030, 200), 0x5A090900},
        {"mono red is 75", Blend1(CopyMonoVector, 0, 0xFFFF0000), 0x004B4B4B},
        {"scalar mono is green", Blend1(CopyMonoScalar, 0, 0xFF10A020), 0x00A0A0A0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The SIMD paths must give exactly the plain formulas, tails included.
TEST(Pixels, SimdMatchesPlainFormulas) {
    std::mt19937 rng(7);
    // Widths sit below, at and just past 4, 8 and 16, plus larger odd ones, so short rows and
    // several leftover tail lengths are exercised.
    for (int width : {1, 3, 4, 7, 8, 9, 15, 16, 33, 67}) {
        const int h = 5;
        std::vector<uint32_t> src(size_t(width) * h), dst(src.size());
        for (size_t i = 0; i < src.size(); ++i) {
            // Alpha is 0, 255 or a random byte with equal chance, so the exact-copy and
            // keep-destination cases occur often among general alphas.
            uint32_t a = std::vector<uint32_t>{0, 255, rng() & 255u}[rng() % 3];
            src[i] = a << 24 | (rng() & 0xFFFFFF);
            dst[i] = rng();
        }
        for (int param : {0, 1, 128, 200, 255}) {
            auto d1 = dst, d2 = dst;
            BlendOver(d1.data(), width, src.data(), width, h, width);
            reference::BlendOver(d2.data(), width, src.data(), width, h, width);
            ASSERT_EQ(d1, d2) << "over width " << width;
            d1 = d2 = dst;
            BlendOverFaded(d1.data(), width, src.data(), width, h, width, param);
            reference::BlendOverFaded(d2.data(), width, src.data(), width, h, width, param);
            ASSERT_EQ(d1, d2) << "faded width " << width << " g " << param;
            d1 = d2 = dst;
            BlendOverDimmed(d1.data(), width, src.data(), width, h, width, param);
            reference::BlendOverDimmed(d2.data(), width, src.data(), width, h, width, param);
            ASSERT_EQ(d1, d2) << "dimmed width " << width << " b " << param;
            // CopyDimmed: the same colours as the older variant, alpha opaque
            d1 = d2 = dst;
            CopyDimmed(d1.data(), width, src.data(), width, h, width, param);
            CopyDimmedScalar(d2.data(), width, src.data(), width, h, width, param);
            // The scalar variant keeps destination alpha, so its result is ORed with opaque alpha:
            // this compares colours exactly and also requires CopyDimmed to write alpha 0xFF.
            for (size_t i = 0; i < d1.size(); ++i) ASSERT_EQ(d1[i], d2[i] | 0xFF000000u) << "copy dimmed " << i;
        }
    }
}

TEST(Pixels, BrightenLevels) {
    uint32_t p[3] = {0xFFC86432, 0xFFC86432, 0x80C86432};
    Brighten(p, 1, 1, -100);  // v = 155
    // Colours scale by v over 256: 200*155>>8 = 121 (0x79), 100 gives 60 (0x3C), 50 gives 30
    // (0x1E); alpha is scaled by 255, so 255 becomes 254 (0xFE).
    EXPECT_EQ(p[0], 0xFE793C1Eu);
    Brighten(p + 1, 1, 1, -1000);  // counts as -255: black, alpha kept by k=255
    EXPECT_EQ(p[1], 0xFE000000u);
    Brighten(p + 2, 1, 1, 50);  // positive: colours *255>>8, alpha cleared
    // 200*255>>8 = 199 (0xC7), 100 gives 99 (0x63), 50 gives 49 (0x31), and alpha 0x80 becomes 0.
    EXPECT_EQ(p[2], 0x00C76331u);
}

TEST(Pixels, ScaleRgbAndHsv) {
    uint32_t p[2] = {0x80C86400, 0xFFC86432};
    ScaleRgb(p, 50, 50, 50, 1);  // m = 96
    // Red 200 would pass 255 and saturates at 0xFF, green 100 becomes 150 (0x96), zero blue stays
    // zero and alpha 0x80 is kept.
    EXPECT_EQ(p[0], 0x80FF9600u);
    ScaleRgb(p + 1, -100, -100, -100, 1);
    EXPECT_EQ(p[1], 0xFF000000u);
    uint32_t red[2] = {0xFFFF0000, 0x40FF0000};
    AdjustHsvPixels(red, 120, 0, 0, 2);
    EXPECT_EQ(red[0], 0xFF00FF00u);
    EXPECT_EQ(red[1], 0x4000FF00u);
    double h, s, v;
    RgbToHsv(1, 1, 0, &h, &s, &v);  // red and green tie: the red formula
    EXPECT_DOUBLE_EQ(h, 60);
    RgbToHsv(0.5, 0.5, 0.5, &h, &s, &v);
    // Equal channels have no chroma, so hue and saturation come out exactly 0 instead of from a
    // division by zero.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
}

// On a 20x7 image the 6x6 blocks cover columns 0 to 17 and rows 0 to 5, each filled from its
// top-left source pixel: the block starting at column 12 takes src[12], so dst[5*w+17] equals it.
// Columns 18 and 19 and row 6 form partial blocks and stay untouched.
TEST(Pixels, MosaicLeavesPartialBlocks) {
    const int w = 20, h = 7;
    std::vector<uint32_t> src(w * h), dst(w * h, 0xDEADBEEF);
    for (int i = 0; i < w * h; ++i) src[i] = uint32_t(i);
    MosaicCopy(dst.data(), w, src.data(), w, h, w, 7);  // 6x6 blocks
    EXPECT_EQ(dst[0], 0u);
    EXPECT_EQ(dst[5 * w + 5], 0u);
    EXPECT_EQ(dst[0 * w + 6], 6u);
    EXPECT_EQ(dst[5 * w + 17], src[12]);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(dst[y * w + 18], 0xDEADBEEFu);
        EXPECT_EQ(dst[y * w + 19], 0xDEADBEEFu);
    }
    for (int x = 0; x < w; ++x) EXPECT_EQ(dst[6 * w + x], 0xDEADBEEFu);
}

TEST(Pixels, ZoomBlendDoublesColumnsAndScalesUnderTransparency) {
    const int W = 1024, H = 600;
    std::vector<uint32_t> dst(size_t(W) * H, 0xFF808080);
    uint32_t src[2] = {0xFF0000FF, 0x00FFFFFF};  // opaque blue, transparent
    // Two source pixels with x zoom 2 and y zoom 1 cover only columns 10 to 13 of row 20.
    ZoomBlend(dst.data(), W, src, 10, 20, 2.0f, 1.0f, 2, 1);
    // opaque: (s*255 + d*0)>>8 = s*255>>8
    EXPECT_EQ(dst[20 * W + 10], 0xFE0000FEu);
    EXPECT_EQ(dst[20 * W + 11], 0xFE0000FEu);
    // transparent source still scales the destination by 255/256
    EXPECT_EQ(dst[20 * W + 12], 0xFE7F7F7Fu);  // alpha too: 255*255>>8
    EXPECT_EQ(dst[20 * W + 13], 0xFE7F7F7Fu);
    EXPECT_EQ(dst[20 * W + 14], 0xFF808080u);
    EXPECT_EQ(dst[21 * W + 10], 0xFF808080u);
    // Off the left and top edges: only the visible part is written, nothing outside the buffer.
    std::vector<uint32_t> big(4 * 4, 0xFFFFFFFF);
    // A 4x4 white source at -6,-6 with zoom 3 spans -6 to 5 on both axes, so only rows and columns
    // 0 to 5 are written, each byte 255*255>>8 = 254.
    ZoomBlend(dst.data(), W, big.data(), -6, -6, 3.0f, 3.0f, 4, 4);
    EXPECT_EQ(dst[0], 0xFEFEFEFEu);
    EXPECT_EQ(dst[5 * W + 5], 0xFEFEFEFEu);
    EXPECT_EQ(dst[6 * W + 6], 0xFF808080u);
}

// The rim colour lands with alpha 0x80 on the four side neighbours of the single opaque pixel,
// while corners stay clear and the opaque pixel is kept.
TEST(Pixels, TextRimCrossFadeAverage) {
    uint32_t img[9] = {0, 0, 0, 0, 0xFF123456, 0, 0, 0, 0};
    TextRim(0x00ABCDEF, img, 3, 3, 12);
    EXPECT_EQ(img[1], 0x80ABCDEFu);
    EXPECT_EQ(img[3], 0x80ABCDEFu);
    EXPECT_EQ(img[5], 0x80ABCDEFu);
    EXPECT_EQ(img[7], 0x80ABCDEFu);
    EXPECT_EQ(img[0], 0u);
    EXPECT_EQ(img[4], 0xFF123456u);

    uint32_t a[3] = {0x00000000, 0xFF000000, 0xC8000064}, b[3] = {0x80FF0000, 0x00FFFFFF, 0x64000000}, out[3];
    // Three pixels in one row at level 64: A weighs 64 and B weighs 255-64 = 191, as the notes'
    // arithmetic shows.
    CrossFade(out, 12, a, 12, b, 12, 3, 1, 64);
    EXPECT_EQ(out[0], 0x5FFF0000u);  // A clear: B with alpha 128*191>>8
    EXPECT_EQ(out[1], 0x3F000000u);  // B clear: A with alpha 255*64>>8
    EXPECT_EQ(out[2], 0x7C000019u);  // both: alpha (200*64 + 100*191)>>8, blue 100*64>>8

    uint32_t blk[16];
    for (int i = 0; i < 16; ++i) blk[i] = 0x11000000u | uint32_t(i * 16);
    // Blue values 0, 16, ..., 240 sum to 1920, a mean of 120 over 16 pixels; only blk[0] receives
    // it and blk[1] keeps its own 0x10.
    Average4x4(blk, 4, 4, 16);
    EXPECT_EQ(blk[0], 0x11000000u | (16 * 120 / 16));
    EXPECT_EQ(blk[1], 0x11000010u);
}

TEST(Pixels, LeadBytes) {
    for (int c : {0x81, 0xA0, 0xC0, 0xDF, 0xFC}) EXPECT_TRUE(IsLeadByte(uint8_t(c))) << c;
    for (int c : {0x80, 0xA1, 0xBF, 0xFD, 0x41}) EXPECT_FALSE(IsLeadByte(uint8_t(c))) << c;
}

TEST(Unpack, LiteralsReferencesAndLimits) {
    const uint8_t lit[] = {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    uint8_t out[16] = {};
    EXPECT_EQ(Unpack(out, sizeof out, lit, sizeof lit), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), "abcdefgh");
    // One literal then a reference to it (ring position 4078, length 3 + 2): "xxxxxx".
    const uint8_t ref[] = {0x01, 'x', uint8_t(4078 & 255), uint8_t(((4078 >> 4) & 0xF0) | 2)};
    EXPECT_EQ(Unpack(out, sizeof out, ref, sizeof ref), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "xxxxxx");
    // The destination size stops the stream.
    EXPECT_EQ(Unpack(out, 4, lit, sizeof lit), 4u);
    // A reference cut in half ends the stream without reading past it.
    const uint8_t half[] = {0x00, 0x10};
    // Flag 0 announces a reference, but only one of its two bytes follows, so nothing is written
    // and the count is 0.
    EXPECT_EQ(Unpack(out, sizeof out, half, sizeof half), 0u);
}

TEST(Unpack, PackerRoundTrips) {
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> inputs = {{}, std::vector<uint8_t>(5000, 0), {1, 2, 3}};
    std::vector<uint8_t> mixed;
    // In each 97-byte stretch the first 50 bytes follow i/7, each value repeating seven times to
    // give the packer matches, and the other 47 are random.
    for (int i = 0; i < 20000; ++i) mixed.push_back(uint8_t(i % 97 < 50 ? (i / 7) & 255 : rng()));
    inputs.push_back(mixed);
    for (const auto& in : inputs) {
        std::vector<uint8_t> packed = tools::PackLzss(in.data(), in.size()), out;
        ASSERT_TRUE(UnpackPacked(packed.data(), packed.size(), &out));
        EXPECT_EQ(out, in);
    }
    // A declared size beyond what the stream can yield does not allocate it.
    std::vector<uint8_t> lie = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 'a'}, out;
    ASSERT_TRUE(UnpackPacked(lie.data(), lie.size(), &out));
    EXPECT_LT(out.size(), 100u);
    EXPECT_EQ(out[0], 'a');
}
