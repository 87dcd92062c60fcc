#pragma once
// Software pixel routines on 0xAARRGGBB words (bytes B, G, R, A). The plain names are the "vector"
// formulas every x86-64 machine uses (SIMD where it pays); the ...Scalar variants are the older
// formulas used when HasVectorUnit is off. Rectangles are inside both buffers: callers clip.
#include <cstdint>

namespace lumeno {

bool HasVectorUnit();  // the process-wide switch (engine table)

void FillPixels(uint32_t* dst, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width, int rows, int pitchBytes);
void SetRgbKeepAlpha(uint32_t* px, uint8_t r, uint8_t g, uint8_t b, int count);
// Negative levels darken; 0..255 keep colours at c*255>>8 and clear alpha.
void Brighten(uint32_t* px, int width, int height, int level);

// Pitches in pixels.
void BlendOver(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void BlendOverFaded(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int fade);
void BlendOverDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                     int brightness);
void CopyDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int brightness);
void BlendOverScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void BlendOverFadedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                          int fade);
void BlendOverDimmedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                           int brightness);
void CopyDimmedScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch,
                      int brightness);
// Picks its variant from HasVectorUnit (weighted grey, or the green channel alone).
void CopyMono(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void CopyMonoVector(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void CopyMonoScalar(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void CopyRows(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);

// k 2..16, rounded down to an even block size; partial blocks at the right and bottom stay untouched.
// Only the pixels within [clipLeft, clipRight) x [clipTop, clipBottom) of dst are written (the blocks
// stay where the whole copy puts them).
void MosaicCopy(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int k,
                int clipLeft = 0, int clipTop = 0, int clipRight = 1 << 30, int clipBottom = 1 << 30);

// Nearest-neighbour scaling with source-alpha blending of every channel, into a dstWidth x dstHeight
// target (the scene by default). px and py are whole numbers. Only the target pixels within
// [clipLeft, clipRight) x [clipTop, clipBottom) are written, each as the whole draw writes it.
void ZoomBlend(uint32_t* dst, int dstPitch, const uint32_t* src, float px, float py, float zx, float zy, float w,
               float h, int dstWidth = 1024, int dstHeight = 600, int clipLeft = 0, int clipTop = 0,
               int clipRight = 1 << 30, int clipBottom = 1 << 30);

// Pitches in bytes.
void CrossFade(uint32_t* dst, int dstPitchBytes, const uint32_t* a, int aPitchBytes, const uint32_t* b,
               int bPitchBytes, int width, int height, int t);
// 1024 x 600 contiguous pixels: where threshold >= the mask's green byte, dst := src.
void MaskCopy(uint8_t threshold, const uint32_t* mask, const uint32_t* src, uint32_t* dst, int count = 1024 * 600);
void ScaleRgb(uint32_t* px, int redPct, int greenPct, int bluePct, int count);
void AdjustHsvPixels(uint32_t* px, int hueShift, int satPct, int valPct, int count);
void RgbToHsv(double r, double g, double b, double* h, double* s, double* v);
void HsvToRgb(double h, double s, double v, double* r, double* g, double* b);
void TextRim(uint32_t colour, uint32_t* px, int width, int height, int pitchBytes, bool backgroundOff = false);
void Average4x4(uint32_t* px, int width, int height, int pitchBytes);
void CopyScreen(uint32_t* dst, int dstPitchBytes, const uint32_t* src, int srcPitchBytes);
void ExpandBgr24(uint32_t* dst, const uint8_t* srcLastRow, int width, int rows, int srcStride);
bool IsLeadByte(uint8_t c);

#pragma pack(push, 1)
struct CpuRecord {
    uint8_t hasCpuid;
    char vendor[13];
    int32_t type, family, model, stepping;
    uint8_t mmx;
    uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(CpuRecord) == 34);
void DetectCpu(CpuRecord* rec);

// The plain (non-SIMD) code of the vector formulas, kept for checking the SIMD paths.
namespace reference {
void BlendOver(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch);
void BlendOverFaded(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int fade);
void BlendOverDimmed(uint32_t* dst, int dstPitch, const uint32_t* src, int width, int height, int srcPitch, int b);
}  // namespace reference

}  // namespace lumeno
