#pragma once
// The pieces of the standard software frame that the rendering benchmarks share: the 1024x600
// screen, seeded character-like pictures and noise, sprites filled from pixels, the sprite pool with
// its software display device, the message window with its text layer and ten icons, and the
// standard scene itself (background, three characters, the window) composed whole by the display
// device.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"

namespace lumeno::bench {

constexpr int W = 1024, H = 600;

// A character-like picture: transparent surroundings, an opaque body, soft edges.
inline std::vector<uint32_t> Character(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w * 0.35), dy = (y - h * 0.55) / (h * 0.5);
            double d = dx * dx + dy * dy;
            uint32_t a = d < 0.8 ? 255 : d < 1.0 ? uint32_t((1.0 - d) * 5 * 255) : 0;
            px[size_t(y) * w + x] = a << 24 | (rng() & 0xFFFFFF);
        }
    return px;
}

inline std::vector<uint32_t> Noise(int n, uint32_t alphaOr, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (auto& p : v) p = rng() | alphaOr;
    return v;
}

// A still sprite of w x h pixels at (x, y).
inline void Box(Sprite& s, int w, int h, const std::vector<uint32_t>& px, bool alpha, int x, int y) {
    s.CreateBox(w, h, 1, 0, 0);
    std::memcpy(s.GetBitmap()->GetBits(0), px.data(), px.size() * 4);
    s.SetHasAlpha(alpha);
    if (alpha) s.GetBitmap()->ComputeOpaqueBounds();
    s.SetPosition(x, y);
    s.SetAnimationStopped(1);
}

// The engine's sprite slots filled with empty sprites and a software display device (the host must
// be up); both are taken out of the engine again on destruction.
struct FrameDevice {
    std::vector<std::unique_ptr<Sprite>> pool;
    std::unique_ptr<DisplayDevice> dib;

    FrameDevice() {
        lumeno::Engine().renderMode = lumeno::RenderMode::Software;
        lumeno::Settings().Display.DrawWait = 4;
        for (int i = 0; i < lumeno::kSpriteCount; ++i) {
            pool.push_back(std::make_unique<Sprite>());
            lumeno::Engine().sprites[i] = pool.back().get();
        }
        dib = std::make_unique<DisplayDevice>();
        dib->Create(nullptr, 1);
        lumeno::Engine().display = dib.get();
    }
    ~FrameDevice() { Detach(); }
    FrameDevice(const FrameDevice&) = delete;
    FrameDevice& operator=(const FrameDevice&) = delete;

    void Detach() {
        for (auto& s : lumeno::Engine().sprites) s = nullptr;
        lumeno::Engine().display = nullptr;
    }
};

// Bytes that composing some sprites reads and writes.
struct FrameBytes {
    int64_t read = 0, written = 0;
};

// The translucent message window over the lower third (slot 30), its text layer of glyph-like
// strokes (slot 31) and ten icons (slots 40 to 49).
inline FrameBytes AddMessageWindow(std::vector<std::unique_ptr<Sprite>>& pool) {
    FrameBytes bytes;
    Box(*pool[30], W, 200, std::vector<uint32_t>(W * 200, 0xFF203060u), true, 0, 400);
    pool[30]->SetAlpha(160);
    bytes.read += 2 * int64_t(W) * 200 * 4;
    bytes.written += int64_t(W) * 200 * 4;
    std::vector<uint32_t> text(W * 200, 0);
    for (int y = 20; y < 180; ++y)
        for (int x = 40; x < 980; ++x)
            if ((x / 3 + y / 5) % 4 == 0) text[size_t(y) * W + x] = 0xFFFFFFFFu;
    Box(*pool[31], W, 200, text, true, 0, 400);
    int64_t tb = int64_t(pool[31]->GetBitmap()->GetFrameW(0)) * pool[31]->GetBitmap()->GetFrameH(0) * 4;
    bytes.read += 2 * tb;
    bytes.written += tb;
    for (int i = 0; i < 10; ++i) {
        Box(*pool[40 + i], 32, 32, Character(32, 32, 40 + i), true, 600 + 36 * i, 560);
        bytes.read += 2 * 32 * 32 * 4;
        bytes.written += 32 * 32 * 4;
    }
    return bytes;
}

// The standard scene: a noisy opaque background (slot 0), three characters of 400x600 (slots 10,
// 12, 14) and the message window with its text and icons. Compose() makes the display device compose
// the whole frame through its own path, as it does after an expose or a scene change; a present that
// finds nothing changed would compose nothing, so the reference would time nothing.
struct StandardScene : FrameDevice {
    FrameBytes bytes;  // what composing the frame reads and writes, by the pictures' sizes

    StandardScene() {
        const int64_t frame = int64_t(W) * H * 4;
        bytes.written += frame;  // clearing the back buffer
        Box(*pool[0], W, H, Noise(W * H, 0xFF000000u, 5), false, 0, 0);
        bytes.read += frame;
        bytes.written += frame;
        for (int i = 0; i < 3; ++i) {
            Sprite& s = *pool[size_t(10 + 2 * i)];
            Box(s, 400, 600, Character(400, 600, 10 + i), true, 312 * i, 0);
            const int64_t b = int64_t(s.GetBitmap()->GetFrameW(0)) * s.GetBitmap()->GetFrameH(0) * 4;
            bytes.read += 2 * b;  // source and destination
            bytes.written += b;
        }
        FrameBytes window = AddMessageWindow(pool);
        bytes.read += window.read;
        bytes.written += window.written;
        CheckComposes();
    }

    void Compose() {
        dib->Invalidate();
        dib->PresentFrame(1, 1, 1);
    }

    // The reference must do the work it stands for: every layer has to reach the back buffer.
    void CheckComposes() {
        uint32_t* px = dib->GetBackBuffer()->GetBits(0);
        std::fill_n(px, size_t(W) * H, 0u);
        Compose();
        const uint32_t ch = pool[12]->GetBitmap()->GetBits(0)[size_t(300) * 400 + 200];
        const bool background = (px[size_t(100) * W + 1000] & 0xFFFFFF) != 0;
        const bool character = (px[size_t(300) * W + 512] & 0xFFFFFF) == (ch & 0xFFFFFF) && (ch >> 24) == 255;
        const uint32_t under = pool[0]->GetBitmap()->GetBits(0)[size_t(450) * W + 10];
        const bool window = (px[size_t(450) * W + 10] & 0xFFFFFF) != (under & 0xFFFFFF);
        if (!background || !character || !window) {
            std::fprintf(stderr, "standard frame: the display device did not compose the scene (background %d, character %d, window %d)\n",
                         background, character, window);
            std::abort();
        }
    }
};

}  // namespace lumeno::bench
