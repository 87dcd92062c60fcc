#pragma once
// Surface: a surface of up to 200 equal frames of 0xAARRGGBB pixels. In the software mode each
// frame is plain memory; in the accelerated mode each frame is also a texture, and the memory copy
// is what a lock hands out (uploaded again on unlock), so lost textures can be rebuilt from it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/buffers.h"

class Surface {
public:
    static constexpr int kMaxFrames = 200;

    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Create(int width, int height, int frameCount, uint8_t fillOpaque, uint8_t renderTarget);
    void Release();
    bool IsReady() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetFrameCount() const;
    bool Fill(uint32_t argb, int frame);

    void SetHasAlpha(uint8_t v) {
        hasAlpha = v;
        Touch();
    }
    uint8_t HasAlpha() const { return hasAlpha; }
    int GetFrameX(int f) const { return Valid(f) ? frameX[f] : 0; }
    int GetFrameY(int f) const { return Valid(f) ? frameY[f] : 0; }
    int GetFrameW(int f) const { return Valid(f) ? frameW[f] : 0; }
    int GetFrameH(int f) const { return Valid(f) ? frameH[f] : 0; }
    void SetFrameX(int f, int v) { if (Valid(f)) frameX[f] = v, Touch(); }
    void SetFrameY(int f, int v) { if (Valid(f)) frameY[f] = v, Touch(); }
    void SetFrameW(int f, int v) { if (Valid(f)) frameW[f] = v, Touch(); }
    void SetFrameH(int f, int v) { if (Valid(f)) frameH[f] = v, Touch(); }

    // The frame's pixels (software frames always; accelerated frames while locked), else null.
    uint32_t* GetBits(int frame) const;
    // The frame's texture (accelerated mode), else null.
    void* GetTexture(int frame) const;
    bool IsRenderTarget() const { return renderTarget != 0; }
    bool IsAccelerated() const { return accelerated; }

    // 0 on success. Pitch in bytes. A lock without kReadOnly may change the pixels: the surface
    // counts as changing until it is unlocked, and once more after.
    static constexpr int kReadOnly = 0x10;
    int Lock(int frame, int* pitch, uint32_t** pixels, int flags = 0);
    int Unlock(int frame);

    // Changes whenever the surface's pixels, frame rectangles or alpha marker may have changed; a
    // number is never given twice, so a new surface at an old address still counts as new. The
    // display device compares it with the one it last composed.
    uint64_t Generation() const { return generation; }
    bool IsWriteLocked() const { return writeLocks > 0; }
    // Marks the pixels changed (after writing to GetBits without a lock).
    void Touch();

    bool LoadImage(const char* path, uint8_t flag);
    bool LoadBmp(const char* path, uint8_t flag);
    bool LoadPsd(const char* path, uint8_t keepPresenting);
    // BMP bytes already read (unscrambled); packed data is unpacked here.
    bool LoadBmpMemory(const uint8_t* data, size_t size, const char* path);
    bool ComputeOpaqueBounds();
    bool SaveBmp(const char* path, int frame);

    // Accelerated mode: makes the textures again from the memory copies (after a lost renderer).
    bool RestoreTextures();
    // Uploads a frame's memory copy to its texture (after writing to GetBits without a lock).
    bool Upload(int frame);

    uint8_t loaded = 0;

private:
    bool Valid(int f) const { return f >= 0 && f < kMaxFrames && size_t(f) < pixels.size(); }
    bool MakeTexture(int frame);

    int width = 0, height = 0;
    bool ready = false;
    bool accelerated = false;
    uint8_t renderTarget = 0;
    uint8_t hasAlpha = 0;
    int32_t frameX[kMaxFrames] = {}, frameY[kMaxFrames] = {}, frameW[kMaxFrames] = {}, frameH[kMaxFrames] = {};
    int32_t frameCount = 0;
    std::vector<lumeno::ZeroedVector<uint32_t>> pixels;  // one buffer per frame, made zero
    std::vector<void*> textures;
    std::vector<uint8_t> locked;
    uint64_t generation = 0;
    int writeLocks = 0;
};
