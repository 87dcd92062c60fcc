/*
 * Keeps a picture of one or more equal frames as pixel memory per frame and, in the accelerated
 * mode, as one texture per frame mirrored from that memory. Create sizes the buffers and textures.
 * The BMP and layered loaders call it, fill the frame memory, and upload each frame when textures
 * exist. Lock and Unlock bound the times that memory may be written: in the accelerated mode a
 * lock first reads a render target back, and the unlock uploads again. Every change bumps a
 * process-wide generation number, which the display device compares with the one it last composed.
 */
#include "engine/render/surface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "engine/common/engine.h"
#include "engine/render/display_device.h"
#include "engine/render/pixels.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "platform/bmp.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/gpu.h"

using lumeno::platform::Sj;
namespace gpu = lumeno::platform::gpu;

namespace {
// Tag passed with each SystemError report raised in this file.
const char* kTag = "SCRIPT";
// A surface larger than this is a damaged header, not a picture.
constexpr uint64_t kMaxSurfaceBytes = 1ull << 30;

// Read only in Create, so a surface keeps the mode it was made in until it is released and made
// again.
bool AcceleratedMode() { return lumeno::Engine().renderMode == lumeno::RenderMode::Accelerated; }

// Little-endian readers for BMP header fields that work on any host byte order; for example, the
// bytes 36 0C 00 00 give 0x0C36, which is 3126.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
}  // namespace

namespace {
// Shared by all surfaces, so each Touch hands out a number never used before, even by a surface
// that has since been destroyed.
uint64_t g_surfaceGeneration = 0;  // one count for every surface of the process
}  // namespace

Surface::Surface() { Touch(); }

void Surface::Touch() { generation = ++g_surfaceGeneration; }
Surface::~Surface() { Release(); }

// Destroys the textures in reverse order and resets the size, flags, counts and buffers. The frame
// rectangles and loaded keep their old values.
void Surface::Release() {
    for (size_t i = textures.size(); i-- > 0;) gpu::DestroyTexture(textures[i]);
    textures.clear();
    pixels.clear();
    locked.clear();
    width = height = 0;
    ready = false;
    accelerated = false;
    renderTarget = 0;
    hasAlpha = 0;
    frameCount = 0;
    writeLocks = 0;
    Touch();
}

// Makes frame f's texture at the surface size. A render target starts cleared to 0 because its
// memory copy is not uploaded; any other texture takes the frame's memory. On failure a message
// box is shown, the slot stays null and false is returned.
bool Surface::MakeTexture(int f) {
    Touch();
    textures[f] = gpu::CreateTexture(width, height, renderTarget != 0);
    if (!textures[f]) {
        char text[128];
        std::snprintf(text, sizeof text, Sj("テクスチャ作成失敗\n%s"), Sj("不明 : 0x80004005"));
        lumeno::platform::MessageBox(text, Sj("エラー"), lumeno::platform::MsgButtons::Ok,
                                     lumeno::platform::MsgIcon::Error);
        return false;
    }
    if (renderTarget) {
        gpu::SetTarget(textures[f]);
        gpu::Clear(0);
        gpu::SetTarget(nullptr);
    } else {
        gpu::UpdateTexture(textures[f], pixels[f].data(), width * 4);
    }
    return true;
}

bool Surface::Create(int w, int h, int frames, uint8_t fillOpaque, uint8_t target) {
    Release();
    // Frame counts are clamped to 1..kMaxFrames, so 0 gives one frame and 500 gives 200.
    frames = std::clamp(frames, 1, kMaxFrames);
    // Rejects empty sizes and anything over 1 GiB of pixels. For example, 8192x8192 with 4 frames
    // is 8192*8192*4*4 = 2^30 bytes exactly and passes, while 5 frames does not.
    if (w <= 0 || h <= 0 || uint64_t(w) * uint64_t(h) * 4 * uint64_t(frames) > kMaxSurfaceBytes)
        return lumeno::SystemError(kTag, 199, Sj("ビットマップが作成できません"), "");
    accelerated = AcceleratedMode();
    if (accelerated && !gpu::Ready()) return false;
    width = w;
    height = h;
    // Only accelerated surfaces can be render targets; the software mode ignores target.
    renderTarget = accelerated ? target : 0;
    try {
        pixels.resize(size_t(frames));
        // made at their size, so zero without a pass of ours (see ZeroedVector)
        for (auto& p : pixels) p = lumeno::ZeroedVector<uint32_t>(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        Release();
        return lumeno::SystemError(kTag, 199, Sj("ビットマップが作成できません"), "");
    }
    // locked starts all zero, so GetBits returns null for accelerated frames until they are
    // locked.
    locked.assign(size_t(frames), 0);
    textures.assign(accelerated ? size_t(frames) : 0, nullptr);
    frameCount = frames;
    for (int i = 0; i < frames; ++i) {
        frameX[i] = frameY[i] = 0;
        frameW[i] = w;
        frameH[i] = h;
    }
    // fillOpaque paints only software frames opaque black. Accelerated frames stay zero, and
    // MakeTexture fills their textures from that memory or clears them.
    if (!accelerated && fillOpaque) {
        for (auto& p : pixels) std::fill(p.begin(), p.end(), 0xFF000000u);
        hasAlpha = 1;
    }
    ready = true;
    Touch();
    // ready is set before the textures are made, and it is withdrawn only if the very first
    // texture fails.
    if (accelerated)
        for (int i = 0; i < frames; ++i)
            if (!MakeTexture(i)) {
                // Frames made so far stay; the caller sees the rest through a null texture.
                if (i == 0) ready = false;
                break;
            }
    return true;
}

// An accelerated surface counts as ready only if frame 0 has a texture. Without one, the getters
// below report width, height and frame count as 0.
bool Surface::IsReady() const { return ready && !pixels.empty() && (!accelerated || (!textures.empty() && textures[0])); }
int Surface::GetWidth() const { return IsReady() ? width : 0; }
int Surface::GetHeight() const { return IsReady() ? height : 0; }
int Surface::GetFrameCount() const { return IsReady() ? frameCount : 0; }

uint32_t* Surface::GetBits(int f) const {
    if (!Valid(f) || !ready) return nullptr;
    // A render target's texture can be drawn on without the memory copy changing, so accelerated
    // memory is handed out only between Lock, which reads it back, and Unlock.
    if (accelerated && !locked[f]) return nullptr;
    return const_cast<uint32_t*>(pixels[f].data());
}

void* Surface::GetTexture(int f) const { return accelerated && size_t(f) < textures.size() && f >= 0 ? textures[f] : nullptr; }

// Fills the memory copy and then mirrors the colour: a render target is cleared on the GPU, and
// any other texture is uploaded from memory.
bool Surface::Fill(uint32_t argb, int f) {
    if (!Valid(f) || !ready) return false;
    std::fill(pixels[f].begin(), pixels[f].end(), argb);
    Touch();
    if (accelerated) {
        if (renderTarget) {
            gpu::SetTarget(textures[f]);
            gpu::Clear(argb);
            gpu::SetTarget(nullptr);
        } else {
            Upload(f);
        }
    }
    return true;
}

int Surface::Lock(int f, int* pitch, uint32_t** px, int flags) {
    // pitch is written even when the lock fails, so callers always get width * 4.
    if (pitch) *pitch = width * 4;
    if (!Valid(f) || !ready || (accelerated && !textures[f])) {
        if (px) *px = nullptr;
        return -1;
    }
    if (accelerated) {
        // A render target's pixels are read back into memory before they are handed out; a failed
        // read fails the lock.
        if (renderTarget && !gpu::ReadTexture(textures[f], pixels[f].data(), width * 4)) {
            if (px) *px = nullptr;
            return -1;
        }
        locked[f] = 1;
    }
    // A writable lock counts in writeLocks so that IsWriteLocked reports the surface as still
    // changing. A read-only lock leaves the generation alone.
    if (!(flags & kReadOnly)) {
        ++writeLocks;
        Touch();
    }
    if (px) *px = pixels[f].data();
    return 0;
}

int Surface::Unlock(int f) {
    // Each unlock drops one write lock, if there is one, and bumps the generation again so the
    // final pixels count as new.
    if (writeLocks > 0) {
        --writeLocks;
        Touch();
    }
    // Software frames need no upload. Accelerated frames are unmarked and their memory is pushed
    // to the texture, after read-only locks too.
    if (!accelerated) return 0;
    if (!Valid(f) || !textures[f]) return -1;
    locked[f] = 0;
    return Upload(f) ? 0 : -1;
}

bool Surface::Upload(int f) {
    // The generation moves even when there is nothing to upload.
    Touch();
    if (!accelerated || !Valid(f) || !textures[f]) return false;
    return gpu::UpdateTexture(textures[f], pixels[f].data(), width * 4);
}

// Each texture is destroyed and made again. Render targets come back cleared, since MakeTexture
// does not upload into them, while other textures are refilled from memory. One failure does not
// stop the rest, and it makes the result false.
bool Surface::RestoreTextures() {
    if (!accelerated) return true;
    bool ok = true;
    for (size_t i = 0; i < textures.size(); ++i) {
        gpu::DestroyTexture(textures[i]);
        textures[i] = nullptr;
        ok &= MakeTexture(int(i));
    }
    return ok;
}

// The loader is chosen by extension alone, ignoring case: a.BMP goes to LoadBmp, while a.psd, or
// any name shorter than four characters, goes to LoadPsd.
bool Surface::LoadImage(const char* path, uint8_t flag) {
    std::string p = path ? path : "";
    if (p.size() >= 4) {
        std::string ext = p.substr(p.size() - 4);
        for (auto& c : ext) c = char(std::tolower(uint8_t(c)));
        if (ext == ".bmp") return LoadBmp(path, flag);
    }
    return LoadPsd(path, flag);
}

bool Surface::LoadBmp(const char* path, uint8_t flag) {
    Release();
    std::vector<uint8_t> bytes;
    // A read that finds no source, or that returns no bytes, is reported through SystemError.
    if (lumeno::ReadPictureFile(path ? path : "", lumeno::BmpHeadKey(), &bytes) == lumeno::PictureSource::None ||
        bytes.empty())
        return lumeno::SystemError(kTag, 564, Sj("メモリが足りない、またはファイルが開けない"), path);
    return LoadBmpMemory(bytes.data(), bytes.size(), path);
}

bool Surface::LoadBmpMemory(const uint8_t* data, size_t size, const char* path) {
    Release();
    std::vector<uint8_t> unpacked;
    // Data that does not start with BM is taken as packed and unpacked; the result is checked for
    // BM again below.
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        if (!lumeno::UnpackPacked(data, size, &unpacked) || unpacked.empty())
            return lumeno::SystemError(kTag, 564, Sj("メモリが足りない、またはファイルが開けない"), path);
        data = unpacked.data();
        size = unpacked.size();
    }
    // A picture whose headers are cut short or damaged cannot be shown.
    auto unsupported = [&] { return lumeno::SystemError(kTag, 619, Sj("サポートされない色数"), path); };
    // 54 bytes is the 14-byte file header plus a 40-byte info header, the smallest layout this
    // reader accepts.
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return unsupported();
    uint32_t pixelOffset = Le32(data + 10);
    uint32_t infoSize = Le32(data + 14);
    int32_t w = int32_t(Le32(data + 18));
    int32_t hRaw = int32_t(Le32(data + 22));
    uint16_t bits = Le16(data + 28);
    uint32_t compression = Le32(data + 30);
    uint32_t colorsUsed = Le32(data + 46);
    // A negative height marks rows stored top to bottom; otherwise the first row in the file is
    // the bottom row.
    bool topDown = hRaw < 0;
    int64_t h64 = topDown ? -int64_t(hRaw) : hRaw;
    if (w <= 0 || h64 <= 0 || w > LayeredImage::kMaxSide || h64 > LayeredImage::kMaxSide || infoSize < 40) return unsupported();
    int h = int(h64);
    // The rows of an unpacked picture must all be in the file; a packed one must at least be able
    // to reach them. Either way no memory is taken for a size the data cannot fill.
    const uint64_t rowBytes = bits == 24 ? (uint64_t(w) * 3 + 3) / 4 * 4 : (uint64_t(w) + 3) / 4 * 4;
    const uint64_t dataBytes = size > pixelOffset ? size - pixelOffset : 0;
    // Worked example for 24 bits with w = 10 and h = 3: rowBytes is 32, which is 30 rounded up to
    // a multiple of 4. The last row needs only 30 bytes, so at least 2*32 + 30 = 94 data bytes are
    // required.
    if (compression == 0 && (bits == 8 || bits == 24) && dataBytes < rowBytes * uint64_t(h - 1) + uint64_t(w) * bits / 8)
        return lumeno::SystemError(kTag, 564, Sj("メモリが足りない、またはファイルが開けない"), path);
    if (!LayeredImage::DataCanFill(dataBytes, uint64_t(w), uint64_t(h), 1))
        return lumeno::SystemError(kTag, 564, Sj("メモリが足りない、またはファイルが開けない"), path);
    // No render target is asked for. In the software mode, rows the file does not supply stay
    // opaque black.
    if (!Create(w, h, 1, 1, 0)) return false;
    uint32_t* dst = pixels[0].data();
    // Maps a file row to a picture row: bottom-up with h = 3 sends file row 0 to row 2.
    auto rowOf = [&](int64_t fileRow) { return topDown ? fileRow : h - 1 - fileRow; };

    if (bits == 24 && compression == 0) {
        size_t stride = ((size_t(w) * 3 + 3) / 4) * 4;
        for (int64_t r = 0; r < h; ++r) {
            size_t at = size_t(pixelOffset) + size_t(r) * stride;
            if (pixelOffset > size || at + size_t(w) * 3 > size) break;  // rows beyond the data stay black
            lumeno::ExpandBgr24(dst + rowOf(r) * w, data + at, w, 1, 0);
        }
    } else if (bits == 8 && (compression == 0 || compression == 1)) {
        // Palette entries default to opaque black. Up to colorsUsed colours (0 or more than 256
        // meaning 256) are read from just after the info header, each masked to RGB with alpha
        // forced to 255, stopping at the end of the data.
        uint32_t palette[256];
        std::fill_n(palette, 256, 0xFF000000u);
        uint64_t palAt = 14 + uint64_t(infoSize);
        uint32_t entries = colorsUsed == 0 || colorsUsed > 256 ? 256 : colorsUsed;
        for (uint32_t i = 0; i < entries && palAt + i * 4 + 4 <= size; ++i)
            palette[i] = 0xFF000000u | (Le32(data + palAt + i * 4) & 0xFFFFFFu);
        if (compression == 0) {
            size_t stride = ((size_t(w) + 3) / 4) * 4;
            for (int64_t r = 0; r < h; ++r) {
                size_t at = size_t(pixelOffset) + size_t(r) * stride;
                if (pixelOffset > size || at + size_t(w) > size) break;
                uint32_t* row = dst + rowOf(r) * w;
                for (int x = 0; x < w; ++x) row[x] = palette[data[at + x]];
            }
        } else {
            size_t p = pixelOffset;
            int64_t x = 0, r = 0;
            auto put = [&](uint8_t index) {
                // Pixels past the right edge or below the last row are dropped, but x still
                // advances, so a long run never writes outside the frame.
                if (x < w && r < h) dst[rowOf(r) * w + x] = palette[index];
                ++x;
            };
            // Run-length pairs: a count above 0 repeats the value. A count of 0 is an escape:
            // value 0 ends the row, 1 ends the picture, 2 moves right and down by the next two
            // bytes, and 3..255 copies that many literal indices padded to an even length.
            while (p + 1 < size && r < h) {
                uint8_t count = data[p], value = data[p + 1];
                p += 2;
                if (count > 0) {
                    for (int k = 0; k < count; ++k) put(value);
                } else if (value == 0) {
                    x = 0;
                    ++r;
                } else if (value == 1) {
                    break;
                } else if (value == 2) {
                    if (p + 1 >= size) break;
                    x += data[p];
                    r += data[p + 1];
                    p += 2;
                } else {
                    for (int k = 0; k < value && p < size; ++k) put(data[p++]);
                    if (value & 1) ++p;
                }
            }
        }
    } else {
        // The surface stays as made: one opaque black frame (its size was checked against the data).
        return unsupported();
    }
    frameCount = 1;
    hasAlpha = 1;
    Touch();
    // The single frame is uploaded only after the whole picture is decoded.
    if (accelerated) Upload(0);
    return true;
}

bool Surface::LoadPsd(const char* path, uint8_t keepPresenting) {
    Release();
    LayeredImage psd;
    if (!psd.Load(path)) return false;
    int frames = std::min(psd.GetLayerCount(), kMaxFrames);  // more layers than a surface holds are cut
    if (!Create(psd.GetWidth(), psd.GetHeight(), frames, 0, 0)) return false;
    for (int i = 0; i < frames; ++i) {
        // In the accelerated mode with keepPresenting set, the display presents a frame before
        // each layer is decoded.
        if (accelerated && keepPresenting && lumeno::Engine().display) lumeno::Engine().display->PresentFrame(1, 0, 0);
        uint8_t alpha = 0;
        if (!psd.DecodeLayer(reinterpret_cast<uint8_t*>(pixels[i].data()), i, width * 4, &alpha)) {
            Release();  // the merged image could not be read: keep no surface for it
            return false;
        }
        Touch();
        if (accelerated) Upload(i);
    }
    hasAlpha = 1;
    frameCount = frames;
    // Opaque bounds are computed, and loaded is set, only in the software mode; accelerated frames
    // keep the full-size rectangles from Create.
    if (!accelerated) {
        ComputeOpaqueBounds();
        loaded = 1;
    }
    Touch();
    return true;
}

// For each frame, finds the smallest rectangle that holds every pixel with nonzero alpha, scanning
// each row from both ends. For example, a 10x10 frame whose only visible pixels are (2,3) and
// (5,7) gets x 2, y 3, width 4 and height 5.
bool Surface::ComputeOpaqueBounds() {
    if (!IsReady()) return false;
    Touch();
    for (int f = 0; f < frameCount; ++f) {
        const uint32_t* p = pixels[f].data();
        int minX = width, minY = height, maxX = -1, maxY = -1;
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = p + size_t(y) * width;
            int first = -1, last = -1;
            for (int x = 0; x < width; ++x)
                if (row[x] >> 24) {
                    first = x;
                    break;
                }
            if (first < 0) continue;
            for (int x = width - 1; x >= first; --x)
                if (row[x] >> 24) {
                    last = x;
                    break;
                }
            minX = std::min(minX, first);
            maxX = std::max(maxX, last);
            minY = std::min(minY, y);
            // Rows are scanned in order, so the latest row with a hit is the bottom edge.
            maxY = y;
        }
        // A frame with no visible pixel keeps the whole surface as its rectangle.
        if (maxX < 0) {
            frameX[f] = frameY[f] = 0;
            frameW[f] = width;
            frameH[f] = height;
        } else {
            frameX[f] = minX;
            frameY[f] = minY;
            frameW[f] = maxX - minX + 1;
            frameH[f] = maxY - minY + 1;
        }
    }
    return true;
}

bool Surface::SaveBmp(const char* path, int f) {
    uint32_t* px = nullptr;
    int pitch = 0;
    // The lock is read-only, so saving does not count as a write.
    if (Lock(f, &pitch, &px, kReadOnly) != 0 || !px) return false;
    std::vector<uint8_t> out = lumeno::platform::EncodeBmp24(px, width, height, pitch);
    Unlock(f);
    if (FILE* file = std::fopen(lumeno::platform::MapPath(path ? path : "").c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    }
    return true;
}
