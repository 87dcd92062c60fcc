// A composed scene: the software frame against a stored hash, and the accelerated path (over an
// offscreen software renderer) against the software frame within a small tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/dirty_region.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "platform/bmp.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "platform/video.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

namespace fs = std::filesystem;
using lumeno::Engine;

namespace {

struct World {
    fs::path dir, old;
    std::vector<std::unique_ptr<Sprite>> pool;
    std::unique_ptr<DisplayDevice> dib;
    std::vector<int> errors;

    World() {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        lumeno::platform::InitHost(opt);
        dir = fs::temp_directory_path() / ("lumeno_frames_" + std::to_string(::getpid()));
        fs::create_directories(dir / "cg");
        old = fs::current_path();
        fs::current_path(dir);
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { errors.push_back(n); });
        lumeno::Settings().Display.DrawWait = 4;
        lumeno::Settings().Window.Red = 10;
        lumeno::Settings().Window.Green = 20;
        lumeno::Settings().Window.Blue = 90;
        lumeno::Settings().Window.Alpha = 128;
        Engine().hasVectorUnit = true;
        for (int i = 0; i < lumeno::kSpriteCount; ++i) {
            pool.push_back(std::make_unique<Sprite>());
            Engine().sprites[i] = pool.back().get();
        }
        WritePictures();
    }
    ~World() {
        for (auto& s : Engine().sprites) s = nullptr;
        pool.clear();
        Engine().display = nullptr;
        dib.reset();
        lumeno::platform::gpu::ReleaseOffscreenRenderer();
        Engine().renderMode = lumeno::RenderMode::Software;
        lumeno::SetSystemErrorSink(nullptr);
        fs::current_path(old);
        fs::remove_all(dir);
    }

    void WritePictures() {
        std::vector<uint32_t> bg(1024 * 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1024; ++x) bg[y * 1024 + x] = 0xFF000000u | uint32_t(x / 4) << 16 | uint32_t(y * 255 / 599) << 8 | 0x40;
        lumeno::pack::WriteWholeFile((dir / "cg/bg.bmp").string(), lumeno::tools::WriteBmp24(1024, 600, bg));
        // a character with soft edges and two expressions
        std::vector<uint32_t> body(200 * 300, 0);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x) {
                int dx = x - 100, dy = y - 150;
                int d2 = dx * dx * 4 + dy * dy;
                if (d2 < 140 * 140) body[y * 200 + x] = (d2 > 120 * 120 ? 0x80000000u : 0xFF000000u) | 0xE0B090u;
            }
        auto second = body;
        for (int y = 100; y < 120; ++y)
            for (int x = 80; x < 120; ++x) second[y * 200 + x] = 0xFF202020u;
        lumeno::pack::WriteWholeFile((dir / "cg/ch.psd").string(),
                                     lumeno::tools::WritePsd(200, 300, {{0, 0, 200, 300, body, "a"}, {0, 0, 200, 300, second, "b"}}, {}));
    }

    void Create(bool accelerated) {
        Engine().renderMode = lumeno::RenderMode::Software;
        if (accelerated) ASSERT_TRUE(lumeno::platform::gpu::UseOffscreenRenderer(1024, 600));
        dib = std::make_unique<DisplayDevice>();
        ASSERT_TRUE(dib->Create(nullptr, accelerated ? 0 : 1));
        Engine().display = dib.get();
        ASSERT_EQ(Engine().renderMode == lumeno::RenderMode::Accelerated, accelerated);
    }

    // Background, two characters (one dimmed, one in its second frame), a translucent window and an
    // opaque icon box.
    void Compose() {
        ASSERT_TRUE(pool[0]->LoadPicture("cg\\bg.bmp", 0));
        ASSERT_TRUE(pool[12]->LoadPicture("cg\\ch.psd", 0));
        pool[12]->SetPosition(100, 250);
        pool[12]->SetBrightness(160);
        ASSERT_TRUE(pool[14]->LoadPicture("cg\\ch.psd", 0));
        pool[14]->SetPosition(700, 260);
        pool[14]->SetFrame(1);
        pool[14]->SetAnimationStopped(1);
        ASSERT_TRUE(pool[30]->CreateMessageBox(40, 420, 944, 160));
        ASSERT_TRUE(pool[60]->CreateBox(32, 32, 1, 1, 0));
        pool[60]->SetPosition(950, 20);
        pool[60]->GetBitmap()->Fill(0xFFFFCC00u, 0);
        pool[60]->SetHasAlpha(0);
        ASSERT_EQ(dib->PresentFrame(0, 1, 0), 1);
    }
};

uint64_t Hash(const uint32_t* px, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        uint32_t v = px[i] & 0xFFFFFFu;  // the display never reads the alpha byte
        for (int b = 0; b < 3; ++b) {
            h ^= (v >> (8 * b)) & 255;
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::vector<uint32_t> SoftwareFrame() {
    World w;
    w.Create(false);
    w.Compose();
    const uint32_t* px = w.dib->GetBackBuffer()->GetBits(0);
    return std::vector<uint32_t>(px, px + 1024 * 600);
}

}  // namespace

TEST(Frames, SoftwareSceneMatchesStoredHash) {
    auto frame = SoftwareFrame();
    // spot checks that explain the hash: dimmed character, translucent window over the background
    EXPECT_EQ(frame[(250 + 150) * 1024 + 200], 0xFF8B6D59u);  // (c*160>>8)*255>>8
    uint32_t bg = 0xFF000000u | uint32_t(512 / 4) << 16 | uint32_t(500 * 255 / 599) << 8 | 0x40;
    uint32_t win = frame[500 * 1024 + 512];
    EXPECT_EQ((win >> 16) & 255, (10 * 128 + ((bg >> 16) & 255) * 127) >> 8);
    EXPECT_EQ(Hash(frame.data(), frame.size()), 0xab13420c6189887eull) << std::hex << Hash(frame.data(), frame.size());
}

TEST(Frames, AcceleratedSceneMatchesSoftwareFrame) {
    auto soft = SoftwareFrame();
    World w;
    w.Create(true);
    w.Compose();
    std::vector<uint32_t> acc(1024 * 600);
    ASSERT_TRUE(lumeno::platform::gpu::ReadOffscreen(acc.data(), 1024 * 4));
    int worst = 0;
    size_t off = 0;
    for (size_t i = 0; i < acc.size(); ++i)
        for (int sh = 0; sh < 24; sh += 8) {
            int d = std::abs(int((acc[i] >> sh) & 255) - int((soft[i] >> sh) & 255));
            if (d > worst) worst = d, off = i;
        }
    // Blending by division and by shifting differ by a few levels; pictures must not move or vanish.
    RecordProperty("worst_channel_difference", worst);
    EXPECT_LE(worst, 4) << "at " << off % 1024 << "," << off / 1024 << std::hex << " acc " << acc[off] << " soft "
                        << soft[off];
    EXPECT_TRUE(w.errors.empty());
}

namespace {
uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * 1024 + x] & 0xFFFFFFu; }
std::vector<uint32_t> Screen() {
    std::vector<uint32_t> px(1024 * 600);
    lumeno::platform::gpu::ReadOffscreen(px.data(), 1024 * 4);
    return px;
}
}  // namespace

// Rotation about the sprite centre, scroll tiling, the rain lines, and a lost renderer.
TEST(Frames, AcceleratedTransformsAndReset) {
    World w;
    w.Create(true);
    Sprite& bar = *w.pool[40];
    ASSERT_TRUE(bar.CreateBox(200, 20, 1, 0, 0));
    bar.GetBitmap()->Fill(0xFFFF0000u, 0);
    bar.SetPosition(412, 290);  // centred on 512, 300
    bar.SetZoomMode(2);
    bar.SetRotation(90);
    w.dib->PresentFrame(1, 1, 0);
    auto px = Screen();
    EXPECT_EQ(At(px, 512, 220), 0xFF0000u);  // now upright: 20 wide, 200 high
    EXPECT_EQ(At(px, 512, 380), 0xFF0000u);
    EXPECT_EQ(At(px, 440, 300), 0u);
    bar.Clear();

    // scroll mode 1: a 1024-wide strip moving left is drawn twice and covers the screen
    Sprite& strip = *w.pool[41];
    ASSERT_TRUE(strip.CreateBox(1024, 10, 1, 0, 0));
    strip.GetBitmap()->Fill(0xFF00FF00u, 0);
    strip.SetScrollMode(1);
    strip.SetVelocity(-300 * 65536, 0);
    strip.SetPosition(0, 100);
    for (int i = 0; i < 5; ++i) w.dib->PresentFrame(1, 1, 0);
    px = Screen();
    for (int x : {0, 200, 523, 800, 1023}) EXPECT_EQ(At(px, x, 105), 0x00FF00u) << x;
    EXPECT_LT(strip.GetX(), 0);
    EXPECT_GE(strip.GetX(), -1024);
    strip.Clear();

    // rain: white lines somewhere on the screen
    ASSERT_TRUE(w.pool[25]->CreateRain(200, 80, 2, 0xFFFFFFFFu));
    w.dib->PresentFrame(1, 1, 0);
    px = Screen();
    int white = 0;
    for (uint32_t p : px) white += (p & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_GT(white, 200 * 10);
    w.pool[25]->Clear();

    // a lost renderer: the frame is dropped, slot 18 cleared, and the next frame is whole again
    ASSERT_TRUE(w.pool[0]->LoadPicture("cg\\bg.bmp", 0));
    ASSERT_TRUE(w.pool[18]->CreateBox(4, 4, 1, 1, 0));
    w.dib->PresentFrame(1, 1, 0);
    auto before = Screen();
    w.dib->OnRenderReset();
    EXPECT_EQ(w.dib->PresentFrame(1, 1, 0), 0);
    EXPECT_FALSE(w.pool[18]->IsLoaded());
    EXPECT_EQ(w.dib->PresentFrame(1, 1, 0), 1);
    EXPECT_EQ(Screen(), before);
}

// The layer capture draws the layers into the work slot's render target and shows that instead.
TEST(Frames, AcceleratedLayerCapture) {
    World w;
    w.Create(true);
    ASSERT_TRUE(w.pool[0]->LoadPicture("cg\\bg.bmp", 0));
    ASSERT_TRUE(w.pool[16]->LoadPicture("cg\\ch.psd", 0));
    w.pool[16]->SetPosition(300, 200);
    w.pool[16]->SetAnimationStopped(1);
    w.dib->PresentFrame(1, 1, 0);
    auto before = Screen();
    w.dib->RequestCapture(1, 21);
    w.dib->PresentFrame(1, 1, 0);
    EXPECT_FALSE(w.pool[0]->IsVisible());
    EXPECT_FALSE(w.pool[16]->IsVisible());
    ASSERT_TRUE(w.pool[20]->GetBitmap() && w.pool[20]->GetBitmap()->IsRenderTarget());
    EXPECT_TRUE(w.pool[20]->IsVisible());
    // The same picture, now from the work slot: soft edges drawn into the target keep an alpha just
    // under opaque, so they come out a level or two darker.
    auto after = Screen();
    int worst = 0;
    size_t where = 0;
    for (size_t i = 0; i < after.size(); ++i)
        for (int sh = 0; sh < 24; sh += 8) {
            int d = std::abs(int((after[i] >> sh) & 255) - int((before[i] >> sh) & 255));
            if (d > worst) worst = d, where = i;
        }
    EXPECT_LE(worst, 4) << "at " << where % 1024 << "," << where / 1024 << std::hex << " " << after[where] << " vs "
                        << before[where];
    w.dib->RequestCapture(0, 21);
}

// ----- unchanged frames -----------------------------------------------------------------------------

namespace {

std::vector<uint32_t> ShownFrame(DisplayDevice& dib) {
    std::vector<uint32_t> px(1024 * 600);
    dib.ReadFrame(px.data(), 1024 * 4);
    return px;
}

}  // namespace

// A still scene keeps its frame pacing and frame count but hands no new picture to the window; a
// change, a repaint by someone else and a resume after a mode switch each present one again.
TEST(Frames, StillSceneIsNotPresentedAgain) {
    namespace pf = lumeno::platform;
    for (bool accelerated : {false, true}) {
        SCOPED_TRACE(accelerated ? "accelerated" : "software");
        World w;
        w.Create(accelerated);
        w.Compose();
        w.pool[12]->SetAnimationStopped(1);
        w.dib->PresentFrame(1, 1, 0);
        lumeno::Settings().Display.DrawWait = 3;  // 60 frames per second
        auto pictures = [&] { return accelerated ? pf::gpu::OffscreenPictures() : pf::PicturesShown(); };
        const auto first = ShownFrame(*w.dib);
        const uint64_t frames0 = pf::FrameNumber(), pictures0 = pictures();
        const uint32_t t0 = pf::TimeGetTime();
        while (pf::TimeGetTime() - t0 < 1000) ASSERT_EQ(w.dib->PresentFrame(1, 1, 0), 1);
        EXPECT_GE(pf::FrameNumber() - frames0, 60u);  // the paced frames still count
        EXPECT_LE(pf::FrameNumber() - frames0, 63u);
        EXPECT_EQ(pictures(), pictures0);
        EXPECT_EQ(ShownFrame(*w.dib), first);

        // one sprite moves: one new picture, the same as a composition from scratch
        w.pool[12]->SetPosition(140, 250);
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 1);
        const auto moved = ShownFrame(*w.dib);
        EXPECT_NE(moved, first);
        w.dib->Invalidate();
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(ShownFrame(*w.dib), moved);
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 2);

        // composed without presenting (a thumbnail): the next frame still has to show it
        w.pool[12]->SetPosition(100, 250);
        w.dib->PresentFrame(1, 1, 1);
        EXPECT_EQ(pictures(), pictures0 + 2);
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 3);
        EXPECT_EQ(ShownFrame(*w.dib), first);

        // the window was drawn by someone else (an expose, a movie frame), or the mode switched
        pf::RepresentLast();
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 4);
        w.dib->Suspend(1);
        w.dib->PresentFrame(1, 1, 0);
        w.dib->Suspend(0);
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 5);
        w.dib->PresentFrame(1, 1, 0);
        EXPECT_EQ(pictures(), pictures0 + 5);
        EXPECT_TRUE(w.errors.empty());
    }
}

// Every way a picture can change between frames is seen: each change below, made after a run of
// unchanged frames, must come out exactly as a composition from scratch, and visibly.
TEST(Frames, EveryChangeIsComposed) {
    struct Case {
        const char* name;
        std::function<void(World&)> change;
    };
    const std::vector<Case> cases = {
        {"pixels written under a lock",
         [](World& w) {
             Surface* bm = w.pool[60]->GetBitmap();
             int pitch = 0;
             uint32_t* px = nullptr;
             ASSERT_EQ(bm->Lock(0, &pitch, &px), 0);
             std::fill(px, px + 32 * 16, 0xFF0000FFu);
             bm->Unlock(0);
         }},
        {"surface filled", [](World& w) { w.pool[60]->GetBitmap()->Fill(0xFF00FF00u, 0); }},
        {"alpha", [](World& w) { w.pool[12]->SetAlpha(100); }},
        {"frame", [](World& w) { w.pool[14]->SetFrame(0); }},
        {"brightness", [](World& w) { w.pool[14]->SetBrightness(90); }},
        {"zoom", [](World& w) { w.pool[14]->SetZoom(1.5f, 1.5f); }},
        {"hidden", [](World& w) { w.pool[30]->SetVisible(0); }},
        {"another picture in the slot", [](World& w) { ASSERT_TRUE(w.pool[12]->LoadPicture("cg\\bg.bmp", 0)); }},
        {"slot cleared", [](World& w) { w.pool[0]->Clear(); }},
        {"pan", [](World& w) { w.dib->SetPan(40); }},
        {"darkening flag",
         [](World& w) {
             lumeno::render::RenderHooks().flag = [](int n) { return uint8_t(n == 2021 ? 90 : 0); };
         }},
    };
    for (bool accelerated : {false, true})
        for (const auto& c : cases) {
            if (accelerated && std::string(c.name) == "darkening flag") continue;  // a software-only step
            SCOPED_TRACE(std::string(accelerated ? "accelerated: " : "software: ") + c.name);
            World w;
            w.Create(accelerated);
            w.Compose();
            w.pool[12]->SetAnimationStopped(1);
            w.dib->PresentFrame(1, 1, 0);
            for (int i = 0; i < 3; ++i) w.dib->PresentFrame(1, 1, 0);
            const auto before = ShownFrame(*w.dib);
            c.change(w);
            w.dib->PresentFrame(1, 1, 0);
            const auto after = ShownFrame(*w.dib);
            w.dib->Invalidate();
            w.dib->PresentFrame(1, 1, 0);
            EXPECT_EQ(after, ShownFrame(*w.dib));
            EXPECT_NE(after, before);
            lumeno::render::RenderHooks().flag = nullptr;
        }
}

// Motion, fades and frame animations step on every frame, so such a scene is composed every frame.
TEST(Frames, AnimatedSpritesAreDrawnEveryFrame) {
    World w;
    w.Create(false);
    w.Compose();
    w.pool[12]->SetAnimationStopped(1);
    w.dib->PresentFrame(1, 1, 0);
    w.pool[12]->SetVelocity(2 * 65536, 0);
    w.pool[12]->SetMoveTarget(110, 250);
    const uint64_t pictures0 = lumeno::platform::PicturesShown();
    for (int i = 0; i < 5; ++i) w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(lumeno::platform::PicturesShown(), pictures0 + 5);
    EXPECT_EQ(w.pool[12]->GetX(), 110);
    w.dib->PresentFrame(1, 1, 0);  // the step that finds the target already reached
    const uint64_t settled = lumeno::platform::PicturesShown();
    for (int i = 0; i < 5; ++i) w.dib->PresentFrame(1, 1, 0);
    EXPECT_LE(lumeno::platform::PicturesShown(), settled + 1);
    // a two-frame picture left animating flips its frame every frame (the first frame after the
    // restart still shows the frame it stopped on)
    w.pool[14]->SetAnimationStopped(0);
    w.dib->PresentFrame(1, 1, 0);
    const uint64_t flipping = lumeno::platform::PicturesShown();
    for (int i = 0; i < 4; ++i) w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(lumeno::platform::PicturesShown(), flipping + 4);
}

// ----- changed rectangles ---------------------------------------------------------------------------

namespace {

using lumeno::render::ScreenRect;

std::vector<ScreenRect> Presented() {
    std::vector<ScreenRect> out;
    for (const auto& r : lumeno::platform::LastPresentedRects()) out.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    std::sort(out.begin(), out.end(), [](const ScreenRect& a, const ScreenRect& b) {
        return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
    });
    return out;
}

// A scene that changes in every way a frame can between frames, played twice: once as the display
// device composes it (only what changed), once composed whole every frame.
std::vector<std::vector<uint32_t>> PlayChanges(bool whole, int* partialFrames) {
    World w;
    w.Create(false);
    w.Compose();
    w.pool[12]->SetAnimationStopped(1);
    // the outgoing picture of a cross-fade above the background
    EXPECT_TRUE(w.pool[1]->LoadPicture("cg\\bg.bmp", 0));
    w.pool[1]->SetHasAlpha(1);
    w.pool[1]->SetVisible(0);
    // the message text above the window: glyphs typed into a transparent surface
    EXPECT_TRUE(w.pool[31]->CreateBox(900, 120, 1, 0, 0));
    w.pool[31]->SetHasAlpha(1);
    w.pool[31]->SetPosition(60, 440);
    // a picture half off the left edge, drawn as a mosaic (its blocks start at the screen's edge)
    EXPECT_TRUE(w.pool[16]->CreateBox(200, 200, 1, 1, 0));
    {
        Surface* bm = w.pool[16]->GetBitmap();
        int pitch = 0;
        uint32_t* px = nullptr;
        EXPECT_EQ(bm->Lock(0, &pitch, &px), 0);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) px[size_t(y) * (pitch / 4) + x] = 0xFF000000u | uint32_t(x * 7 ^ y * 13) * 0x10305u;
        bm->Unlock(0);
    }
    w.pool[16]->SetPosition(-77, 300);
    w.pool[16]->SetMosaic(5 << 4);
    w.dib->PresentFrame(1, 1, 0);
    *partialFrames = 0;
    std::vector<std::vector<uint32_t>> frames;
    for (int f = 0; f < 40; ++f) {
        switch (f) {
        case 1:  // a character walks right and stops
            w.pool[12]->SetMoveTarget(180, 250);
            w.pool[12]->SetVelocity(9 * 65536, 0);
            break;
        case 4:  // a character fades
            w.pool[14]->FadeTo(40, -30);
            break;
        case 9:  // a zoom that grows over the window
            w.pool[14]->SetZoomStep(0.05f, 0.05f);
            w.pool[14]->SetZoomTarget(1.3f, 1.3f);
            break;
        case 16:  // the background cross-fades
            w.pool[1]->SetVisible(1);
            w.pool[1]->SetAlpha(255);
            w.pool[1]->FadeTo(0, -64);
            break;
        case 22:  // the icon goes, another comes
            w.pool[60]->Clear();
            EXPECT_TRUE(w.pool[61]->CreateBox(24, 24, 1, 1, 0));
            w.pool[61]->GetBitmap()->Fill(0xFF30C030u, 0);
            w.pool[61]->SetPosition(1010, 590);  // partly off screen
            break;
        case 26: w.pool[16]->SetPosition(-70, 126); break;  // the mosaic moves
        case 30:  // letterbox bands and a darkened scene
            lumeno::render::RenderHooks().flag = [](int n) { return uint8_t(n == 2035 ? 6 : n == 2036 ? 69 : n == 2021 ? 70 : 0); };
            break;
        case 33: w.pool[12]->SetPosition(500, 100); break;  // over the darkened scene
        default: break;
        }
        if (f == 35) w.pool[61]->SetPosition(900, 580);  // in the lower band
        if (f >= 2 && f < 39) {
            // one more glyph typed, in a fresh place each frame; frames 36 to 38 write into a
            // surface held open across them
            Surface* text = w.pool[31]->GetBitmap();
            static int pitch = 0;
            static uint32_t* px = nullptr;
            if (f < 37) EXPECT_EQ(text->Lock(0, &pitch, &px), 0);
            const int gx = (f * 28) % 880, gy = (f * 28 / 880) * 32;
            for (int y = 2; y < 28; ++y)
                for (int x = 3; x < 22; ++x)
                    px[size_t(gy + y) * (pitch / 4) + gx + x] = (x + y) % 5 ? 0xFFFFFFFFu : 0x80000000u;
            if (f != 36 && f != 37) text->Unlock(0);
        }
        if (whole) w.dib->Invalidate();
        EXPECT_EQ(w.dib->PresentFrame(1, 1, 0), 1);
        if (Presented() != std::vector<ScreenRect>{{0, 0, 1024, 600}}) ++*partialFrames;
        frames.push_back(ShownFrame(*w.dib));
    }
    lumeno::render::RenderHooks().flag = nullptr;
    EXPECT_TRUE(w.errors.empty());
    return frames;
}

}  // namespace

// Composing only the changed rectangles gives, on every frame, the very picture a whole composition
// gives.
TEST(Frames, ChangedRectanglesComposeTheWholePicture) {
    int partial = 0, none = 0;
    const auto pieces = PlayChanges(false, &partial);
    const auto whole = PlayChanges(true, &none);
    EXPECT_EQ(none, 0);
    EXPECT_GE(partial, 20);  // most frames change only parts of the picture
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t f = 0; f < pieces.size(); ++f) {
        size_t bad = 0;
        while (bad < pieces[f].size() && pieces[f][bad] == whole[f][bad]) ++bad;
        EXPECT_EQ(bad, pieces[f].size()) << "frame " << f << " differs first at " << bad % 1024 << "," << bad / 1024;
    }
}

// One moved sprite: exactly its old and new rectangles are composed and handed to the window (one
// rectangle holding both when they lie close), and a headless dump still gets the whole picture.
TEST(Frames, MovedSpritePresentsOnlyItsRectangles) {
    namespace pf = lumeno::platform;
    World w;
    w.Create(false);
    w.Compose();
    w.pool[12]->SetAnimationStopped(1);
    for (int i = 0; i < 3; ++i) w.dib->PresentFrame(1, 1, 0);
    pf::HostOptions opt;
    opt.headless = true;
    opt.dumpDir = (w.dir / "dump").string();
    pf::InitHost(opt);

    w.pool[60]->SetPosition(100, 30);  // the 32x32 icon from 950,20
    w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(Presented(), (std::vector<ScreenRect>{{950, 20, 982, 52}, {100, 30, 132, 62}}));
    const auto moved = ShownFrame(*w.dib);
    std::ifstream dumped(w.dir / "dump" / "frame000001.bmp", std::ios::binary);
    const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(dumped), {}};
    EXPECT_EQ(bmp, pf::EncodeBmp24(moved.data(), 1024, 600, 1024 * 4));

    w.pool[60]->SetPosition(110, 40);
    w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(Presented(), (std::vector<ScreenRect>{{100, 30, 142, 72}}));

    // nothing else changed: the pieces make the same picture as a whole composition
    const auto pieces = ShownFrame(*w.dib);
    w.dib->Invalidate();
    w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(Presented(), (std::vector<ScreenRect>{{0, 0, 1024, 600}}));
    EXPECT_EQ(ShownFrame(*w.dib), pieces);

    // a window that lost its picture (an expose) takes the whole picture again
    w.pool[60]->SetPosition(500, 30);
    pf::RepresentLast();
    w.dib->PresentFrame(1, 1, 0);
    EXPECT_EQ(Presented(), (std::vector<ScreenRect>{{0, 0, 1024, 600}}));
    EXPECT_TRUE(w.errors.empty());
}

// How changed rectangles become pieces: near ones merge, far ones stay apart, few pieces at most,
// and a picture mostly changed is composed whole.
TEST(Frames, ChangedRectanglesMerge) {
    using lumeno::render::DirtyRegion;
    struct Case {
        const char* what;
        std::vector<ScreenRect> in;
        bool whole;
        std::vector<ScreenRect> out;
    };
    std::vector<ScreenRect> grid;  // 12 small rectangles far apart
    for (int i = 0; i < 12; ++i) grid.push_back({(i % 6) * 170, (i / 6) * 300, (i % 6) * 170 + 10, (i / 6) * 300 + 10});
    const Case cases[] = {
        {"far apart", {{0, 0, 32, 32}, {500, 500, 532, 532}}, false, {{0, 0, 32, 32}, {500, 500, 532, 532}}},
        {"close together", {{0, 0, 32, 32}, {40, 0, 72, 32}}, false, {{0, 0, 72, 32}}},
        // the bounding rectangle adds exactly 64 x 64 pixels, then one column more
        {"the merge slack apart", {{0, 0, 32, 32}, {160, 0, 192, 32}}, false, {{0, 0, 192, 32}}},
        {"past the merge slack", {{0, 0, 32, 32}, {161, 0, 193, 32}}, false, {{0, 0, 32, 32}, {161, 0, 193, 32}}},
        {"one inside another", {{10, 10, 20, 20}, {0, 0, 100, 100}}, false, {{0, 0, 100, 100}}},
        {"cut to the picture", {{-20, 590, 10, 620}, {2000, 0, 2100, 10}}, false, {{0, 590, 10, 600}}},
        {"over 60 percent", {{0, 0, 1024, 200}, {0, 300, 1024, 600}}, true, {}},
        {"just under 60 percent", {{0, 0, 1024, 360}}, false, {{0, 0, 1024, 360}}},
    };
    for (const auto& c : cases) {
        DirtyRegion d;
        for (const auto& r : c.in) d.Add(r);
        d.Finish();
        EXPECT_EQ(d.Whole(), c.whole) << c.what;
        EXPECT_EQ(d.Rects(), c.out) << c.what;
    }
    DirtyRegion many;
    for (const auto& r : grid) many.Add(r);
    many.Finish();
    ASSERT_FALSE(many.Whole());
    EXPECT_LE(many.Rects().size(), size_t(DirtyRegion::kMaxRects));
    for (const auto& r : grid) {
        bool held = false;
        for (const auto& piece : many.Rects()) held = held || lumeno::render::Intersect(piece, r) == r;
        EXPECT_TRUE(held) << r.left << "," << r.top;
    }
}
