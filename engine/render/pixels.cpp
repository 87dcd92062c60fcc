/*
 * Pixel routines for 32-bit 0xAARRGGBB buffers: three alpha blends (plain, faded and dimmed),
 * copies, fills, colour adjustments, mosaic, zoom, cross-fade and mask copies, and CPU detection.
 * Each of the three main blends has a per-pixel rule (OverPx, FadedPx, DimmedPx) used by the
 * reference loops and by row tails. SSE2 and AVX2 row kernels apply the same rule to four or eight
 * pixels at a time. Each public blend chooses AVX2 or SSE2 per call on x86 and the reference loop
 * elsewhere. Pitches are in pixels unless a parameter name says bytes.
 */
#include "engine/render/pixels.h"

#include "platform/encoding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/common/engine.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Gates every SSE2/AVX2 path and the cpuid code. Without it, only the scalar code is built.
#define LUMENO_X86 1
#endif

namespace lumeno {

// Engine flag read by CopyMono. The blend dispatch instead asks the CPU through HaveAvx2.
bool HasVectorUnit() { return Engine().hasVectorUnit; }

namespace {

// Channel at bit shift sh: 0 blue, 8 green, 16 red, 24 alpha.
inline uint32_t Ch(uint32_t p, int sh) { return (p >> sh) & 255; }

// Alpha 0 keeps the destination and 255 copies the source exactly. Otherwise the result is opaque
// and each channel is (s * a + d * (255 - a)) >> 8. With a = 128, s = 255 and d = 0 that gives
// 127.
inline uint32_t OverPx(uint32_t d, uint32_t s) {
    uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) out |= ((Ch(s, sh) * a + Ch(d, sh) * (255 - a)) >> 8) << sh;
    return out;
}

// Faded: alpha keeps the larger of the destination's and the effective one, so that areas covered by
// opaque layers stay opaque in work boxes composed from layers.
inline uint32_t FadedPx(uint32_t d, uint32_t s, uint32_t g) {
    // The fade scales the source alpha: a = 255 with g = 128 gives e = 127. A result of 0 leaves
    // the pixel untouched.
    uint32_t e = ((s >> 24) * g) >> 8;
    if (e == 0) return d;
    uint32_t out = std::max(d >> 24, e) << 24;
    for (int sh = 0; sh < 24; sh += 8) out |= ((Ch(s, sh) * e + Ch(d, sh) * (255 - e)) >> 8) << sh;
    return out;
}

// The source colour is scaled by b / 256 before the normal blend, so b = 128 turns a channel of
// 200 into 100. The result is always opaque.
inline uint32_t DimmedPx(uint32_t d, uint32_t s, uint32_t b) {
    uint32_t a = s >> 24;
    if (a == 0) return d;
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t sc = (Ch(s, sh) * b) >> 8;
        out |= ((sc * a + Ch(d, sh) * (255 - a)) >> 8) << sh;
    }
    return out;
}

#ifdef LUMENO_X86
// Four pixels of BlendOver.
inline __m128i Over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
    // Broadcasts word 3 of each pixel, its alpha, to all four of that pixel's 16-bit words. The
    // low half then holds pixel 0's alpha and the high half pixel 1's.
    __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
    __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
    __m128i rlo = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))), 8);
    __m128i rhi = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))), 8);
    // The blended alpha byte is overwritten with 0xFF, as in OverPx.
    __m128i r = _mm_or_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(int(0xFF000000u)));
    __m128i a32 = _mm_srli_epi32(s, 24);
    __m128i isOpaque = _mm_cmpeq_epi32(a32, _mm_set1_epi32(255));
    __m128i isClear = _mm_cmpeq_epi32(a32, zero);
    // Pixels with alpha 255 take the source and pixels with alpha 0 keep the destination, so each
    // lane gives exactly what OverPx gives.
    r = _mm_or_si128(_mm_and_si128(isOpaque, s), _mm_andnot_si128(isOpaque, r));
    return _mm_or_si128(_mm_and_si128(isClear, d), _mm_andnot_si128(isClear, r));
}

// Groups of four that are all clear are skipped without reading the destination. Groups that are
// all opaque are stored straight from the source. Only mixed groups go through Over4.
void BlendOverRowSse2(uint32_t* d, const uint32_t* s, int w) {
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= w; x += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        __m128i a = _mm_and_si128(sv, alphaMask);
        // movemask gives 0xFFFF only when all 16 bytes compared equal, that is, when all four
        // pixels match.
        int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(a, zero));
        if (clear == 0xFFFF) continue;
        int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(a, alphaMask));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), sv);
            continue;
        }
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), Over4(sv, dv));
    }
    // The last zero to three pixels use the scalar rule.
    for (; x < w; ++x) d[x] = OverPx(d[x], s[x]);
}

// AVX2 unpack and pack each work inside their own 128-bit half, so pixel order is kept with no
// extra shuffle. With 32 mask bytes, an all-true mask reads as -1.
__attribute__((target("avx2"))) void BlendOverRowAvx2(uint32_t* d, const uint32_t* s, int w) {
    int x = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i c255 = _mm256_set1_epi16(255);
    for (; x + 8 <= w; x += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        __m256i a = _mm256_and_si256(sv, alphaMask);
        __m256i isClear = _mm256_cmpeq_epi32(a, zero);
        if (_mm256_movemask_epi8(isClear) == -1) continue;
        __m256i isOpaque = _mm256_cmpeq_epi32(a, alphaMask);
        if (_mm256_movemask_epi8(isOpaque) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), sv);
            continue;
        }
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
        __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
        __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
        __m256i rlo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(slo, alo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, alo))), 8);
        __m256i rhi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ahi))), 8);
        __m256i r = _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), alphaMask);
        // blendv takes its second operand where a mask byte's top bit is set: opaque pixels first,
        // then clear pixels, as in OverPx.
        r = _mm256_blendv_epi8(r, sv, isOpaque);
        r = _mm256_blendv_epi8(r, dv, isClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), r);
    }
    // Fewer than eight pixels remain, and the SSE2 row handles them, including its own scalar
    // tail.
    if (x < w) BlendOverRowSse2(d + x, s + x, w - x);
}

// Alpha sits in the low 16 bits of each 32-bit lane and the high word is 0. The 16-bit multiply is
// exact while alpha * g stays below 65536, which holds for a fade up to 257.
void FadedRowSse2(uint32_t* d, const uint32_t* s, int w, int g) {
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i gv = _mm_set1_epi16(int16_t(g));
    for (; x + 4 <= w; x += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        // e = (alpha * g) >> 8 for each pixel, the same as FadedPx.
        __m128i e32 = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(sv, 24), gv), 8);
        __m128i isClear = _mm_cmpeq_epi32(e32, zero);
        if (_mm_movemask_epi8(isClear) == 0xFFFF) continue;
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        // e in every 16-bit lane of its pixel
        __m128i e16 = _mm_or_si128(e32, _mm_slli_epi32(e32, 16));
        // Duplicates pixels 0 and 1 (low) and pixels 2 and 3 (high), so each pixel's four words
        // all hold its own e.
        __m128i elo = _mm_unpacklo_epi32(e16, e16), ehi = _mm_unpackhi_epi32(e16, e16);
        __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        __m128i rlo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(slo, elo), _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, elo))), 8);
        __m128i rhi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(shi, ehi), _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ehi))), 8);
        // The packed alpha byte is dropped and replaced by the larger of the destination alpha and
        // e, as FadedPx does.
        __m128i r = _mm_and_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(0x00FFFFFF));
        __m128i alpha = _mm_max_epi16(_mm_srli_epi32(dv, 24), e32);
        r = _mm_or_si128(r, _mm_slli_epi32(alpha, 24));
        // Pixels whose effective alpha is 0 keep the destination unchanged.
        r = _mm_or_si128(_mm_and_si128(isClear, dv), _mm_andnot_si128(isClear, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), r);
    }
    for (; x < w; ++x) d[x] = FadedPx(d[x], s[x], uint32_t(g));
}

// b is used in 16-bit lanes, so channel * b must stay below 65536, which holds for b up to 257.
void DimmedRowSse2(uint32_t* d, const uint32_t* s, int w, int b) {
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi16(255);
    const __m128i bv = _mm_set1_epi16(int16_t(b));
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    for (; x + 4 <= w; x += 4) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        __m128i isClear = _mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), zero);
        if (_mm_movemask_epi8(isClear) == 0xFFFF) continue;
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
        __m128i slo = _mm_unpacklo_epi8(sv, zero), shi = _mm_unpackhi_epi8(sv, zero);
        __m128i dlo = _mm_unpacklo_epi8(dv, zero), dhi = _mm_unpackhi_epi8(dv, zero);
        // Alpha is taken before the colour words are scaled, because the next two lines scale the
        // alpha word as well. That scaled alpha is overwritten with 0xFF later.
        __m128i alo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF);
        __m128i ahi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF);
        slo = _mm_srli_epi16(_mm_mullo_epi16(slo, bv), 8);
        shi = _mm_srli_epi16(_mm_mullo_epi16(shi, bv), 8);
        __m128i rlo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(c255, alo))), 8);
        __m128i rhi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(c255, ahi))), 8);
        __m128i r = _mm_or_si128(_mm_packus_epi16(rlo, rhi), alphaMask);
        r = _mm_or_si128(_mm_and_si128(isClear, dv), _mm_andnot_si128(isClear, r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), r);
    }
    for (; x < w; ++x) d[x] = DimmedPx(d[x], s[x], uint32_t(b));
}

// Same steps as FadedRowSse2, eight pixels at a time. The remainder goes to the SSE2 row.
__attribute__((target("avx2"))) void FadedRowAvx2(uint32_t* d, const uint32_t* s, int w, int g) {
    int x = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i gv = _mm256_set1_epi16(int16_t(g));
    for (; x + 8 <= w; x += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        __m256i e32 = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(sv, 24), gv), 8);
        __m256i isClear = _mm256_cmpeq_epi32(e32, zero);
        if (_mm256_movemask_epi8(isClear) == -1) continue;
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        __m256i e16 = _mm256_or_si256(e32, _mm256_slli_epi32(e32, 16));
        __m256i elo = _mm256_unpacklo_epi32(e16, e16), ehi = _mm256_unpackhi_epi32(e16, e16);
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
        __m256i rlo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(slo, elo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, elo))), 8);
        __m256i rhi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(shi, ehi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ehi))), 8);
        __m256i r = _mm256_and_si256(_mm256_packus_epi16(rlo, rhi), _mm256_set1_epi32(0x00FFFFFF));
        __m256i alpha = _mm256_max_epi16(_mm256_srli_epi32(dv, 24), e32);
        r = _mm256_or_si256(r, _mm256_slli_epi32(alpha, 24));
        r = _mm256_blendv_epi8(r, dv, isClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), r);
    }
    if (x < w) FadedRowSse2(d + x, s + x, w - x, g);
}

// Same steps as DimmedRowSse2, eight pixels at a time. The remainder goes to the SSE2 row.
__attribute__((target("avx2"))) void DimmedRowAvx2(uint32_t* d, const uint32_t* s, int w, int b) {
    int x = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i bv = _mm256_set1_epi16(int16_t(b));
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    for (; x + 8 <= w; x += 8) {
        __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
        __m256i isClear = _mm256_cmpeq_epi32(_mm256_and_si256(sv, alphaMask), zero);
        if (_mm256_movemask_epi8(isClear) == -1) continue;
        __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        __m256i slo = _mm256_unpacklo_epi8(sv, zero), shi = _mm256_unpackhi_epi8(sv, zero);
        __m256i dlo = _mm256_unpacklo_epi8(dv, zero), dhi = _mm256_unpackhi_epi8(dv, zero);
        __m256i alo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF);
        __m256i ahi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF);
        slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, bv), 8);
        shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, bv), 8);
        __m256i rlo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(slo, alo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(c255, alo))), 8);
        __m256i rhi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(c255, ahi))), 8);
        __m256i r = _mm256_or_si256(_mm256_packus_epi16(rlo, rhi), alphaMask);
        r = _mm256_blendv_epi8(r, dv, isClear);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), r);
    }
    if (x < w) DimmedRowSse2(d + x, s + x, w - x, b);
}

// The CPU is queried once, and the static keeps the answer for every later call.
bool HaveAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

namespace reference {
// Straight per-pixel loops over the scalar rules, used off x86. Indices are computed in 64 bits so
// that large surfaces do not overflow int.
void BlendOver(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dst[int64_t(y) * dstPitch + x] = OverPx(dst[int64_t(y) * dstPitch + x], src[int64_t(y) * srcPitch + x]);
}
void BlendOverFaded(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int fade) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t& d = dst[int64_t(y) * dstPitch + x];
            d = FadedPx(d, src[int64_t(y) * srcPitch + x], uint32_t(fade));
        }
}
void BlendOverDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int b) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t& d = dst[int64_t(y) * dstPitch + x];
            d = DimmedPx(d, src[int64_t(y) * srcPitch + x], uint32_t(b));
        }
}
}  // namespace reference

// Same value in every pixel of width x rows. Rows are stepped by pitchBytes.
void FillPixels(uint32_t* dst, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width, int rows, int pitchBytes) {
    uint32_t v = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    for (int y = 0; y < rows; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + int64_t(y) * pitchBytes);
        std::fill(row, row + width, v);
    }
}

// Each pixel's alpha is kept and its colour replaced. count covers one packed run of pixels.
void SetRgbKeepAlpha(uint32_t* px, uint8_t r, uint8_t g, uint8_t b, int count) {
    uint32_t rgb = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    for (int i = 0; i < count; ++i) px[i] = (px[i] & 0xFF000000u) | rgb;
}

// Works on width * height packed pixels with no pitch. Levels below -255 are held at -255. Each
// colour channel is multiplied by (255 + min(level, 0)) >> 8, so level -100 turns 200 into 121.
// Alpha is multiplied by k, bits 8 to 15 of the level. That is 255 for any level from -255 to -1.
void Brighten(uint32_t* px, int width, int height, int level) {
    if (level < -255) level = -255;
    uint32_t v = uint32_t(255 + std::min(level, 0));
    uint32_t k = uint32_t((level >> 8) & 255);
    int64_t n = int64_t(width) * height;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t p = px[i];
        uint32_t out = ((Ch(p, 24) * k) >> 8) << 24;
        for (int sh = 0; sh < 24; sh += 8) out |= ((Ch(p, sh) * v) >> 8) << sh;
        px[i] = out;
    }
}

// The AVX2 test is made once per call, and every row then uses the same kernel.
void BlendOver(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
#ifdef LUMENO_X86
    bool avx2 = HaveAvx2();
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        if (avx2)
            BlendOverRowAvx2(d, s, width);
        else
            BlendOverRowSse2(d, s, width);
    }
#else
    reference::BlendOver(dst, dstPitch, src, width, height, srcPitch);
#endif
}

// Chooses the faded row kernel once, then runs it row by row.
void BlendOverFaded(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int fade) {
#ifdef LUMENO_X86
    auto row = HaveAvx2() ? FadedRowAvx2 : FadedRowSse2;
    for (int y = 0; y < height; ++y) row(dst + int64_t(y) * dstPitch, src + int64_t(y) * srcPitch, width, fade);
#else
    reference::BlendOverFaded(dst, dstPitch, src, width, height, srcPitch, fade);
#endif
}

// Chooses the dimmed row kernel once, then runs it row by row.
void BlendOverDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                     int brightness) {
#ifdef LUMENO_X86
    auto row = HaveAvx2() ? DimmedRowAvx2 : DimmedRowSse2;
    for (int y = 0; y < height; ++y) row(dst + int64_t(y) * dstPitch, src + int64_t(y) * srcPitch, width, brightness);
#else
    reference::BlendOverDimmed(dst, dstPitch, src, width, height, srcPitch, brightness);
#endif
}

// k is 255 minus the brightness clamped to 0..255, and it is subtracted from each colour channel,
// stopping at 0. Alpha is always set to opaque. Brightness 200 gives k = 55, so a channel of 100
// becomes 45 and a channel of 30 becomes 0.
void CopyDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int brightness) {
    uint32_t k = uint32_t(255 - std::clamp(brightness, 0, 255));
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        int x = 0;
#ifdef LUMENO_X86
        // saturating subtraction of (255 - b) from each colour byte; alpha set opaque
        const __m128i kv = _mm_set1_epi32(int(k * 0x010101u));
        const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= width; x += 4) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_subs_epu8(v, kv), alphaMask));
        }
#endif
        // The scalar tail gives the same result as the saturating subtraction.
        for (; x < width; ++x) {
            uint32_t p = s[x], out = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                uint32_t c = Ch(p, sh);
                out |= (c > k ? c - k : 0) << sh;
            }
            d[x] = out;
        }
    }
}

// Unlike OverPx, this keeps the destination's alpha, and alpha 255 still goes through the formula.
// A source channel of 200 at alpha 255 over 0 gives 199.
void BlendOverScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t a = s[x] >> 24;
            if (a == 0) continue;
            uint32_t out = d[x] & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) out |= ((Ch(s[x], sh) * a + Ch(d[x], sh) * (255 - a)) >> 8) << sh;
            d[x] = out;
        }
    }
}

// Effective alpha (a * fade) >> 8 is computed as in FadedPx. The destination alpha is kept, not
// raised to e.
void BlendOverFadedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                          int fade) {
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t e = ((s[x] >> 24) * uint32_t(fade)) >> 8;
            if (e == 0) continue;
            uint32_t out = d[x] & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) out |= ((Ch(s[x], sh) * e + Ch(d[x], sh) * (255 - e)) >> 8) << sh;
            d[x] = out;
        }
    }
}

// A different rule from DimmedPx: the pixel is blended first, then 255 - brightness is subtracted
// from each channel and the result clamped to 0..255. Brightness is not clamped here. Destination
// alpha is kept.
void BlendOverDimmedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                           int brightness) {
    int k = 255 - brightness;
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t a = s[x] >> 24;
            if (a == 0) continue;
            uint32_t out = d[x] & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                int c = int((Ch(s[x], sh) * a + Ch(d[x], sh) * (255 - a)) >> 8) - k;
                out |= uint32_t(std::clamp(c, 0, 255)) << sh;
            }
            d[x] = out;
        }
    }
}

// Same subtraction as CopyDimmed, but the destination alpha is kept instead of being set opaque.
void CopyDimmedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                      int brightness) {
    uint32_t k = uint32_t(255 - std::clamp(brightness, 0, 255));
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t out = d[x] & 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8) {
                uint32_t c = Ch(s[x], sh);
                out |= (c > k ? c - k : 0) << sh;
            }
            d[x] = out;
        }
    }
}

// Weights 29 for blue, 150 for green and 76 for red add up to 255, so white gives 254. The grey
// has no alpha bits, so the destination alpha becomes 0.
void CopyMonoVector(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t grey = (29 * Ch(s[x], 0) + 150 * Ch(s[x], 8) + 76 * Ch(s[x], 16)) >> 8;
            d[x] = grey * 0x010101u;
        }
    }
}

// Repeats the green channel into all three channels. Alpha becomes 0.
void CopyMonoScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    for (int y = 0; y < height; ++y) {
        uint32_t* d = dst + int64_t(y) * dstPitch;
        const uint32_t* s = src + int64_t(y) * srcPitch;
        for (int x = 0; x < width; ++x) d[x] = Ch(s[x], 8) * 0x010101u;
    }
}

// The engine's vector flag decides between the weighted grey and the green-only grey.
void CopyMono(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    if (HasVectorUnit())
        CopyMonoVector(dst, dstPitch, src, width, height, srcPitch);
    else
        CopyMonoScalar(dst, dstPitch, src, width, height, srcPitch);
}

// Copies width pixels per row, with both pitches in pixels.
void CopyRows(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch) {
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + int64_t(y) * dstPitch, src + int64_t(y) * srcPitch, size_t(width) * 4);
}

// Block size is k held to 2..16 and rounded down to even, so 7 gives 6. Blocks are aligned to
// multiples of n from the buffer origin. Each block's top-left source pixel fills the part of the
// block inside the clip, even when that pixel lies outside the clip. Only blocks wholly inside
// width x height are filled, so any remainder strip at the right or bottom is left unchanged.
void MosaicCopy(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int k,
                int clipLeft, int clipTop, int clipRight, int clipBottom) {
    int n = std::clamp(k, 2, 16) & ~1;
    const int x0 = std::max(clipLeft, 0), y0 = std::max(clipTop, 0);
    for (int by = y0 / n * n; by + n <= height && by < clipBottom; by += n)
        for (int bx = x0 / n * n; bx + n <= width && bx < clipRight; bx += n) {
            uint32_t v = src[int64_t(by) * srcPitch + bx];
            const int left = std::max(bx, x0), right = std::min(bx + n, clipRight);
            for (int y = std::max(by, y0); y < std::min(by + n, clipBottom); ++y)
                std::fill(dst + int64_t(y) * dstPitch + left, dst + int64_t(y) * dstPitch + right, v);
        }
}

// Draws a w x h source scaled to W = w * zx by H = h * zy destination pixels at (px, py). For w =
// 100 and zx = 2, W is 200, and column 51 reads source column 25. A zero zoom or an empty source
// draws nothing.
void ZoomBlend(uint32_t* dst, int dstPitch, const uint32_t* src, float px, float py, float zx, float zy, float w,
               float h, int dstWidth, int dstHeight, int clipLeft, int clipTop, int clipRight, int clipBottom) {
    if (zx == 0 || zy == 0 || w <= 0 || h <= 0) return;
    int W = int(w * zx), H = int(h * zy);
    float ix = 1.0f / zx, iy = 1.0f / zy;
    int64_t srcCount = int64_t(w) * int64_t(h);
    if (srcCount <= 0) return;
    // Column j lands on x = px + j and row i on y = py + i (whole numbers, exact in float).
    const int right = std::min(dstWidth, clipRight), bottom = std::min(dstHeight, clipBottom);
    // jFirst is the first column that is both on screen and at or right of clipLeft, held between
    // j0 and W.
    int j0 = px >= 0 ? 0 : int(-px);
    const int jFirst = int(std::clamp<int64_t>(int64_t(clipLeft) - int64_t(px), j0, std::max(W, j0)));
    for (int i = 0; i < H;) {
        // Rows above the top jump straight to i = -py, the first row on screen. The next > i guard
        // keeps the loop moving when that cast would not.
        if (i + py < 0) {
            int next = int(i - py);
            i = next > i ? next : i + 1;
            continue;
        }
        if (i + py >= float(bottom)) break;
        if (i + py < float(clipTop)) {
            ++i;
            continue;
        }
        // Source row offset: destination row i reads source row floor(i / zy), times w pixels.
        int64_t rowOff = int64_t(float(int(float(i) * iy)) * w);
        // Destination index with dstPitch in pixels, starting at column jFirst.
        int64_t di = int64_t((float(i) + py) * float(dstPitch) + px) + jFirst;
        for (int j = jFirst; j < W && j + px < float(right); ++j, ++di) {
            int64_t si = int64_t(float(rowOff) + ix * float(j));
            if (si < 0) continue;
            if (si >= srcCount) si = srcCount - 1;  // float rounding at the far edge
            uint32_t s = src[si], d = dst[di], a = s >> 24, out = 0;
            // All four channels, alpha included, are blended by the source alpha. An opaque source
            // over alpha 0 gives alpha (255 * 255) >> 8 = 254.
            for (int sh = 0; sh < 32; sh += 8) out |= ((Ch(s, sh) * a + Ch(d, sh) * (255 - a)) >> 8) << sh;
            dst[di] = out;
        }
        ++i;
    }
}

// t is the weight of a, held to 0..255, and b takes the rest. Where only one input is clear, the
// other keeps its colour and has its alpha scaled by its own weight. Where neither is clear, all
// four channels are mixed, so t = 0 gives b, with its channels scaled by 255 / 256.
void CrossFade(uint32_t* dst, int dstPitchBytes, const uint32_t* a, int aPitchBytes, const uint32_t* b,
               int bPitchBytes, int width, int height, int t) {
    uint32_t tt = uint32_t(std::clamp(t, 0, 255)), it = 255 - tt;
    for (int y = 0; y < height; ++y) {
        auto* d = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + int64_t(y) * dstPitchBytes);
        auto* pa = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(a) + int64_t(y) * aPitchBytes);
        auto* pb = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(b) + int64_t(y) * bPitchBytes);
        for (int x = 0; x < width; ++x) {
            uint32_t A = pa[x], B = pb[x];
            if ((A >> 24) == 0)
                d[x] = (B & 0xFFFFFFu) | (((B >> 24) * it) >> 8) << 24;
            else if ((B >> 24) == 0)
                d[x] = (A & 0xFFFFFFu) | (((A >> 24) * tt) >> 8) << 24;
            else {
                uint32_t out = 0;
                for (int sh = 0; sh < 32; sh += 8) out |= ((Ch(A, sh) * tt + Ch(B, sh) * it) >> 8) << sh;
                d[x] = out;
            }
        }
    }
}

// The mask's green channel is compared with the threshold: threshold 128 copies every pixel whose
// mask green is 128 or less. Other pixels keep the destination.
void MaskCopy(uint8_t threshold, const uint32_t* mask, const uint32_t* src, uint32_t* dst, int count) {
    for (int i = 0; i < count; ++i)
        if (threshold >= Ch(mask[i], 8)) dst[i] = src[i];
}

// Factor = 64 + pct * 64 / 100, applied as (channel * factor) >> 6. So 0 % keeps the channel, 100
// % doubles it (capped at 255) and -100 % clears it. Factors wrap modulo 256, so 300 % gives 0.
// Alpha is kept.
void ScaleRgb(uint32_t* px, int redPct, int greenPct, int bluePct, int count) {
    auto factor = [](int pct) { return uint32_t((((64 + pct * 64 / 100) % 256) + 256) % 256); };
    uint32_t m[3] = {factor(bluePct), factor(greenPct), factor(redPct)};
    for (int i = 0; i < count; ++i) {
        uint32_t p = px[i], out = p & 0xFF000000u;
        for (int c = 0; c < 3; ++c) out |= std::min(255u, (Ch(p, c * 8) * m[c]) >> 6) << (c * 8);
        px[i] = out;
    }
}

// Inputs are in 0..1. The hue comes out in 0..360 and is 0 for greys. The three branches reduce to
// (g - b) / d, 2 + (b - r) / d and 4 + (r - g) / d.
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v) {
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *v = mx;
    *s = mx == 0 ? 0 : (mx - mn) / mx;
    double d = mx - mn;
    double hue = 0;
    if (d != 0) {
        if (mx == r)
            hue = (mx - b) / d - (mx - g) / d;
        else if (mx == g)
            hue = 2 + (mx - r) / d - (mx - b) / d;
        else
            hue = 4 + (mx - g) / d - (mx - r) / d;
        hue *= 60;
        if (hue < 0) hue += 360;
    }
    *h = hue;
}

// k picks the hue sixth. Any value other than 1 to 5, including 6 for h = 360, falls to the
// red-to-yellow case.
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b) {
    double k = std::floor(h / 60), f = h / 60 - k;
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (int(k)) {
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    case 5: *r = v, *g = p, *b = q; break;
    default: *r = v, *g = t, *b = p; break;
    }
}

// The hue is truncated to whole degrees before shifting. Saturation and value are multiplied by (1
// + pct / 100) and held to 0..1, so +50 turns 0.6 into 0.9. Alpha is kept.
void AdjustHsvPixels(uint32_t* px, int hueShift, int satPct, int valPct, int count) {
    for (int i = 0; i < count; ++i) {
        uint32_t p = px[i];
        double h, s, v;
        RgbToHsv(Ch(p, 16) / 255.0, Ch(p, 8) / 255.0, Ch(p, 0) / 255.0, &h, &s, &v);
        int hh = (hueShift + int(h)) % 360;  // shifts beyond a full turn wrap as well
        if (hh < 0) hh += 360;
        s = std::clamp(s + s * satPct / 100.0, 0.0, 1.0);
        v = std::clamp(v + v * valPct / 100.0, 0.0, 1.0);
        double r, g, b;
        HsvToRgb(hh, s, v, &r, &g, &b);
        px[i] = (p & 0xFF000000u) | uint32_t(r * 255) << 16 | uint32_t(g * 255) << 8 | uint32_t(b * 255);
    }
}

// Each fully opaque interior pixel sets its upper, left and lower neighbours to the rim value
// whatever they hold. The right neighbour is set only if it is empty. The colour is ORed in whole,
// without masking.
void TextRim(uint32_t colour, uint32_t* px, int width, int height, int pitchBytes, bool backgroundOff) {
    uint32_t e = colour | (backgroundOff ? 0xFE000000u : 0x80000000u);
    auto at = [&](int x, int y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + int64_t(y) * pitchBytes)[x];
    };
    for (int y = 1; y < height - 1; ++y)
        for (int x = 1; x < width - 1; ++x) {
            if ((at(x, y) >> 24) != 255) continue;
            at(x, y - 1) = e;
            at(x - 1, y) = e;
            if (at(x + 1, y) == 0) at(x + 1, y) = e;
            at(x, y + 1) = e;
        }
}

// Each whole 4 x 4 block's three channel means are written into its top-left pixel only, whose
// alpha is kept. Sums of 16 channels are divided by 16 with >> 4. The other pixels, and any
// partial block at the right or bottom, are left unchanged.
void Average4x4(uint32_t* px, int width, int height, int pitchBytes) {
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + int64_t(y) * pitchBytes); };
    for (int y = 0; y + 4 <= height; y += 4)
        for (int x = 0; x + 4 <= width; x += 4) {
            uint32_t sum[3] = {};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    for (int c = 0; c < 3; ++c) sum[c] += Ch(row(y + dy)[x + dx], c * 8);
            uint32_t& p = row(y)[x];
            p = (p & 0xFF000000u) | (sum[2] >> 4) << 16 | (sum[1] >> 4) << 8 | (sum[0] >> 4);
        }
}

// Copies exactly 600 rows of 1024 pixels, with both pitches in bytes.
void CopyScreen(uint32_t* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes) {
    for (int y = 0; y < 600; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(dst) + int64_t(y) * dstPitchBytes,
                    reinterpret_cast<const uint8_t*>(src) + int64_t(y) * srcPitchBytes, 1024 * 4);
}

// srcLastRow points at the last row in memory, and each following output row steps one stride
// back, which turns a bottom-up image upright. Bytes come in blue, green, red order, and every
// output pixel is opaque. Output rows are packed width pixels apart.
void ExpandBgr24(uint32_t* dst, const uint8_t* srcLastRow, int width, int rows, int srcStride) {
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = srcLastRow - int64_t(y) * srcStride;
        uint32_t* d = dst + int64_t(y) * width;
        for (int x = 0; x < width; ++x)
            d[x] = 0xFF000000u | uint32_t(s[x * 3 + 2]) << 16 | uint32_t(s[x * 3 + 1]) << 8 | s[x * 3];
    }
}

// Thin wrapper over the platform's multibyte lead test.
bool IsLeadByte(uint8_t c) { return platform::IsMultiByteLead(c); }

// The record is zeroed first, so off x86 or without cpuid every field reads 0. The leaf 0 vendor
// string is assembled from EBX, EDX and ECX in that order. Leaf 1 EAX supplies stepping, model,
// family and type in 4-bit fields, and EDX bit 23 is the MMX flag.
void DetectCpu(CpuRecord* rec) {
    std::memset(rec, 0, sizeof *rec);
#ifdef LUMENO_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return;
    rec->hasCpuid = 1;
    std::memcpy(rec->vendor, &b, 4);
    std::memcpy(rec->vendor + 4, &d, 4);
    std::memcpy(rec->vendor + 8, &c, 4);
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        rec->type = int32_t((a >> 12) & 15);
        rec->family = int32_t((a >> 8) & 15);
        rec->model = int32_t((a >> 4) & 15);
        rec->stepping = int32_t(a & 15);
        rec->mmx = uint8_t((d >> 23) & 1);
    }
#endif
}

}  // namespace lumeno
