// Surfaces, sprites and the display device in the software mode (and the accelerated path over an
// offscreen software renderer, compared with the software frame).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/common/input.h"
#include "engine/resources/archive.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/pixels.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

namespace fs = std::filesystem;
using lumeno::Engine;

namespace {

// A game folder in a temporary directory with the sprite pool and the display device.
class Scene : public ::testing::Test {
protected:
    // Each test gets a headless host, a per-process temporary game folder made the working
    // directory so names like cg\\a.BMP resolve there, an error sink that records only numbers,
    // software rendering with the vector unit on, and every engine sprite slot pointing at a
    // pool-owned sprite. The flag hook answers from a local table of 2048 zeros that tests set
    // directly.
    void SetUp() override {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        lumeno::platform::InitHost(opt);
        dir = fs::temp_directory_path() / ("lumeno_render_" + std::to_string(::getpid()));
        fs::create_directories(dir / "cg");
        old = fs::current_path();
        fs::current_path(dir);
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { errors.push_back(n); });
        Engine().renderMode = lumeno::RenderMode::Software;
        Engine().hasVectorUnit = true;
        lumeno::Settings().Display.DrawWait = 4;
        for (int i = 0; i < lumeno::kSpriteCount; ++i) {
            pool.push_back(std::make_unique<Sprite>());
            // The engine's sprite table holds plain pointers; the pool owns the sprites and must
            // outlive every use through the table.
            Engine().sprites[i] = pool.back().get();
        }
        flags.assign(2048, 0);
        lumeno::render::RenderHooks().flag = [this](int n) { return flags[n]; };
    }
    // Engine pointers to sprites and the display are cleared before the objects they point at are
    // destroyed, and the working directory is restored before the folder is removed.
    void TearDown() override {
        for (auto& s : Engine().sprites) s = nullptr;
        pool.clear();
        Engine().display = nullptr;
        dib.reset();
        lumeno::render::RenderHooks() = {};
        lumeno::SetSystemErrorSink(nullptr);
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(lumeno::pack::WriteWholeFile((dir / name).string(), bytes));
    }
    // Each call replaces any previous device, creates it with flag 1 by default, and registers it
    // with the engine so drawing and presenting go through it.
    DisplayDevice& Dib(bool forceGdi = true) {
        dib = std::make_unique<DisplayDevice>();
        EXPECT_TRUE(dib->Create(nullptr, forceGdi ? 1 : 0));
        Engine().display = dib.get();
        return *dib;
    }
    uint32_t Pixel(int x, int y) { return dib->GetBackBuffer()->GetBits(0)[y * 1024 + x]; }
    Sprite& S(int i) { return *pool[i]; }

    fs::path dir, old;
    std::vector<int> errors;
    std::vector<std::unique_ptr<Sprite>> pool;
    std::vector<uint8_t> flags;
    std::unique_ptr<DisplayDevice> dib;
};

std::vector<uint32_t> Solid(int n, uint32_t c) { return std::vector<uint32_t>(size_t(n), c); }

}  // namespace

TEST_F(Scene, BmpKinds) {
    // 24-bit, width 3 (row stride 12), rows stored bottom-up
    std::vector<uint32_t> px = {0xFF010203, 0xFF040506, 0xFF070809, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF112233};
    Write("cg/a.BMP", lumeno::tools::WriteBmp24(3, 2, px));
    Surface bmp;
    ASSERT_TRUE(bmp.LoadImage("cg\\a.BMP", 0));
    EXPECT_EQ(bmp.GetWidth(), 3);
    EXPECT_EQ(bmp.GetHeight(), 2);
    EXPECT_EQ(bmp.HasAlpha(), 1);
    // The bottom-up file rows come back top-down in the order given, each pixel opaque.
    EXPECT_EQ(std::vector<uint32_t>(bmp.GetBits(0), bmp.GetBits(0) + 6), px);

    // 8-bit, plain and RLE8 (runs, literals, odd literal padding), same picture
    std::vector<uint8_t> idx;
    // The first 6 of every 11 indices are 2, giving runs for RLE8, and the rest cycle through i %
    // 5, giving literals of varying length.
    for (int i = 0; i < 7 * 5; ++i) idx.push_back(uint8_t(i % 11 < 6 ? 2 : i % 5));
    std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    for (bool rle : {false, true}) {
        Write("cg/p.bmp", lumeno::tools::WriteBmp8(7, 5, idx, pal, rle));
        ASSERT_TRUE(bmp.LoadBmp("cg\\p.bmp", 0)) << rle;
        for (int i = 0; i < 35; ++i) ASSERT_EQ(bmp.GetBits(0)[i], 0xFF000000u | pal[idx[i]]) << i << " rle " << rle;
    }
    // a packed BMP
    auto plain = lumeno::tools::WriteBmp24(3, 2, px);
    Write("cg/k.bmp", lumeno::tools::PackLzss(plain.data(), plain.size()));
    ASSERT_TRUE(bmp.LoadBmp("cg\\k.bmp", 0));
    EXPECT_EQ(bmp.GetBits(0)[5], 0xFF112233u);
    EXPECT_TRUE(errors.empty());

    // 16-bit: 619 and one opaque black frame; missing: 564
    Write("cg/s.bmp", lumeno::tools::WriteBmpHeaderOnly(4, 4, 16));
    EXPECT_FALSE(bmp.LoadBmp("cg\\s.bmp", 0));
    // A refused 16-bit file records 619 yet leaves the surface ready with one opaque black 4x4
    // frame; the missing file then adds 564.
    EXPECT_TRUE(bmp.IsReady());
    EXPECT_EQ(bmp.GetBits(0)[15], 0xFF000000u);
    EXPECT_FALSE(bmp.LoadBmp("cg\\none.bmp", 0));
    EXPECT_EQ(errors, (std::vector<int>{619, 564}));
}

TEST_F(Scene, ArchivePicturesAreUnscrambledLooseOnesNot) {
    std::vector<uint32_t> disk = Solid(4, 0xFF0000FF), arc = Solid(4, 0xFF00FF00);
    auto arcBytes = lumeno::tools::WriteBmp24(2, 2, arc);
    // Only the archive copy has its head scrambled, so a correct load proves archive entries are
    // unscrambled while the loose disk file is read as it stands.
    lumeno::ScrambleHead(arcBytes.data(), arcBytes.size(), lumeno::BmpHeadKey());
    auto psd = lumeno::tools::WritePsd(2, 2, {{0, 0, 2, 2, Solid(4, 0x80FFFFFF), "l"}, {0, 0, 1, 1, Solid(1, 0xFF000000), "m"}}, {});
    lumeno::ScrambleHead(psd.data(), psd.size(), lumeno::PsdHeadKey());
    std::vector<lumeno::pack::ArchiveInput> entries = {{"both.bmp", arcBytes}, {"only.bmp", arcBytes}, {"lay.psd", psd}};
    ASSERT_TRUE(lumeno::pack::WriteArchive((dir / "cg.dat").string(), entries, lumeno::ArchiveKey()));
    Archive cg;
    ASSERT_TRUE(cg.Open("cg.dat", true));
    // The archive is set only for the loads and cleared right after, so the engine keeps no
    // pointer to the local Archive.
    Engine().cgArc = &cg;
    Write("cg/both.bmp", lumeno::tools::WriteBmp24(2, 2, disk));
    Surface a, b, c;
    ASSERT_TRUE(a.LoadBmp("cg\\both.bmp", 0));
    ASSERT_TRUE(b.LoadBmp("cg\\only.bmp", 0));
    ASSERT_TRUE(c.LoadImage("cg\\lay.psd", 0));
    Engine().cgArc = nullptr;
    // both.bmp exists on disk and in the archive and the disk copy's blue wins; only.bmp comes
    // from the archive as green.
    EXPECT_EQ(a.GetBits(0)[0], 0xFF0000FFu);
    EXPECT_EQ(b.GetBits(0)[0], 0xFF00FF00u);
    EXPECT_EQ(c.GetFrameCount(), 2);
    EXPECT_EQ(c.GetBits(0)[3], 0x80FFFFFFu);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Scene, OpaqueBoundsPerFrame) {
    std::vector<lumeno::tools::PsdLayer> layers = {{5, 3, 4, 2, Solid(8, 0xFF102030), "a"},
                                                   {0, 0, 2, 2, Solid(4, 0x00FFFFFF), "clear"}};
    Write("cg/b.bmp.psd", lumeno::tools::WritePsd(16, 10, layers, {}));
    Surface bmp;
    ASSERT_TRUE(bmp.LoadImage("cg\\b.bmp.psd", 0));
    // The opaque layer reports its own 4x2 rectangle at 5,3; the fully transparent layer has no
    // opaque pixel and reports the whole 16x10 canvas.
    EXPECT_EQ(bmp.GetFrameCount(), 2);
    EXPECT_EQ((std::vector<int>{bmp.GetFrameX(0), bmp.GetFrameY(0), bmp.GetFrameW(0), bmp.GetFrameH(0)}),
              (std::vector<int>{5, 3, 4, 2}));
    EXPECT_EQ((std::vector<int>{bmp.GetFrameX(1), bmp.GetFrameY(1), bmp.GetFrameW(1), bmp.GetFrameH(1)}),
              (std::vector<int>{0, 0, 16, 10}));
    // SaveBmp writes the frame back as a 24-bit file that loads again
    ASSERT_TRUE(bmp.SaveBmp("out.bmp", 0));
    Surface again;
    ASSERT_TRUE(again.LoadBmp("out.bmp", 0));
    EXPECT_EQ(again.GetBits(0)[3 * 16 + 5], 0xFF102030u);
    // Outside the layer the 24-bit file stored black, and with no alpha in the file it loads back
    // opaque.
    EXPECT_EQ(again.GetBits(0)[0], 0xFF000000u);
}

TEST_F(Scene, SpriteSettersAndEmptySlot) {
    Sprite& s = S(1);
    // A fresh sprite sits at 1024, 600 with frame -1 and answers no hit.
    EXPECT_EQ(s.GetX(), 1024);
    EXPECT_EQ(s.GetY(), 600);
    EXPECT_EQ(s.GetFrame(), -1);
    EXPECT_FALSE(s.HitTest(0, 0));
    s.SetAlpha(300);
    EXPECT_EQ(s.GetAlpha(), 255);
    s.SetAlpha(-5);
    EXPECT_EQ(s.GetAlpha(), 0);
    s.SetBrightness(999);
    EXPECT_EQ(s.GetBrightness(), 255);
    s.SetMosaic(999);
    EXPECT_EQ(s.GetMosaic(), 255);
    ASSERT_TRUE(s.CreateBox(10, 10, 5, 1, 0));
    s.SetFrame(7);
    // With 5 as CreateBox's third argument the frames run 0 to 4, so SetFrame clamps 7 to 4 and -3
    // to 0; the boxes below pass 4 and cycle 0 to 3.
    EXPECT_EQ(s.GetFrame(), 4);
    s.SetFrame(-3);
    EXPECT_EQ(s.GetFrame(), 0);
    s.SetRotation(30);  // software mode: no rotation
    EXPECT_EQ(s.GetRotation(), 0);
    s.SetScrollMode(2);
    EXPECT_EQ(s.GetScrollMode(), 0);
    // Clear keeps position, alpha and brightness but drops the rest
    s.SetPosition(7, 8);
    s.SetAlpha(100);
    s.SetZoom(2, 2);
    s.Clear();
    EXPECT_EQ(s.GetAlpha(), 100);
    EXPECT_FALSE(s.IsLoaded());
    // After Clear the home point is back to 0, and a new box starts at zoom 1 although zoom 2 was
    // set before.
    EXPECT_EQ(s.GetHomeX(), 0);
    EXPECT_TRUE(s.CreateBox(1, 1, 1, 0, 0));
    EXPECT_EQ(s.GetZoomX(), 1.0f);
    for (int c : {0x81, 0xA0, 0xC0, 0xDF, 0xFC}) EXPECT_TRUE(Sprite::IsLeadByte(uint8_t(c)));
    for (int c : {0x80, 0xA1, 0xBF, 0xFD}) EXPECT_FALSE(Sprite::IsLeadByte(uint8_t(c)));
}

TEST_F(Scene, SpriteMotionFadeAndFrameTables) {
    Dib();
    Sprite& s = S(40);
    ASSERT_TRUE(s.CreateBox(4, 4, 4, 1, 0));
    // motion stops exactly on the target
    s.SetMoveTarget(11, 0);
    // Velocity 2*65536 moves 2 pixels per draw: 2 up to 10, then the step to 12 would pass 11, so
    // the sprite stops on it and velocity becomes 0.
    s.SetVelocity(2 * 65536, 0);
    std::vector<int> xs;
    for (int i = 0; i < 7; ++i) {
        s.Draw(0, 0, 1);
        xs.push_back(s.GetX());
    }
    EXPECT_EQ(xs, (std::vector<int>{2, 4, 6, 8, 10, 11, 11}));
    EXPECT_EQ(s.GetVelocityX(), 0);
    // fade -16 from 255 reaches 0 on the 16th frame
    s.FadeTo(0, -16);
    // 255 minus 15 steps of 16 is 15; the sixteenth step would go below 0, so alpha stops at 0 and
    // the step clears.
    for (int i = 0; i < 15; ++i) s.Draw(0, 0, 1);
    EXPECT_EQ(s.GetAlpha(), 15);
    s.Draw(0, 0, 1);
    EXPECT_EQ(s.GetAlpha(), 0);
    EXPECT_EQ(s.GetAlphaStep(), 0);

    struct Anim {
        const char* what;
        bool playOnce, pingPong;
        int delay;
        std::vector<int> frames;  // frame shown at each draw
    } anims[] = {
        {"loop", false, false, 1, {0, 1, 2, 3, 0, 1}},
        {"play once, delay 3", true, false, 3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
        {"ping-pong", false, true, 1, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
    };
    // Each run recreates the box so frame 0 starts fresh, and the frame is recorded before each
    // draw. Delay 3 shows each frame for three draws, play once then holds frame 3, and ping-pong
    // turns at both ends without showing the end frame twice.
    for (const auto& a : anims) {
        ASSERT_TRUE(s.CreateBox(4, 4, 4, 1, 0));
        s.SetPlayOnce(a.playOnce);
        s.SetPingPong(a.pingPong);
        s.SetFrameDelay(a.delay);
        std::vector<int> seen;
        for (size_t i = 0; i < a.frames.size(); ++i) {
            seen.push_back(s.GetFrame());
            s.Draw(0, 0, 1);
        }
        EXPECT_EQ(seen, a.frames) << a.what;
    }
    // off screen to the left: neither drawn nor frame-stepped
    ASSERT_TRUE(s.CreateBox(4, 4, 4, 1, 0));
    // At -4 the 4-wide box is wholly off the left edge and its frame does not advance; at -3 one
    // column shows and the frame steps to 1.
    s.SetPosition(-4, 0);
    s.Draw(0, 0, 1);
    EXPECT_EQ(s.GetFrame(), 0);
    s.SetPosition(-3, 0);
    s.Draw(0, 0, 1);
    EXPECT_EQ(s.GetFrame(), 1);
}

TEST_F(Scene, LoadPictureAndHitTest) {
    std::vector<uint32_t> px(8 * 8, 0x00000000);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) px[y * 8 + x] = 0xFF00FF00;
    Write("cg/h.psd", lumeno::tools::WritePsd(8, 8, {{0, 0, 8, 8, px, "a"}, {0, 0, 8, 8, px, "b"}}, {}));
    Sprite& s = S(50);
    ASSERT_TRUE(s.LoadPicture("cg\\h.psd", 0));
    s.SetPosition(100, 50);
    // Hit testing follows the pixel's alpha at the sprite-relative point: 103,53 maps to 3,3
    // inside the green square, while 100,50 maps to the clear corner 0,0.
    EXPECT_TRUE(s.HitTest(103, 53));
    EXPECT_FALSE(s.HitTest(100, 50));  // transparent pixel inside the picture
    EXPECT_FALSE(s.HitTest(99, 53));
    s.SetVisible(0);
    EXPECT_FALSE(s.HitTest(103, 53));
    // the same path again: the file is not read (it is gone), the sprite shows at 0,0 with alpha 255
    fs::remove(dir / "cg/h.psd");
    s.SetAlpha(10);
    // The name differs only in case and the file is gone, so this success comes from the picture
    // already held; the load also resets position, alpha and visibility.
    ASSERT_TRUE(s.LoadPicture("CG\\H.PSD", 0));
    EXPECT_EQ(s.IsVisible(), 1);
    EXPECT_EQ(s.GetX(), 0);
    EXPECT_EQ(s.GetAlpha(), 255);
    // altered pixels force a reload, which now fails: 439 and an empty sprite
    s.AdjustRgb(10, 10, 10);
    // After AdjustRgb the held pixels no longer match the file, so the same name reads the file
    // again, which now fails with 439 and leaves no picture.
    EXPECT_FALSE(s.LoadPicture("cg\\h.psd", 0));
    EXPECT_FALSE(s.IsLoaded());
    EXPECT_EQ(errors, (std::vector<int>{290, 439}));
}

TEST_F(Scene, SoftwareDrawChoices) {
    Dib();
    // 1.5x zoom from the bottom centre keeps the bottom edge in place
    Sprite& z = S(40);
    std::vector<uint32_t> px = Solid(20 * 20, 0xFFFF0000);
    Write("cg/z.psd", lumeno::tools::WritePsd(20, 20, {{0, 0, 20, 20, px, "a"}, {0, 0, 1, 1, Solid(1, 0), "b"}}, {}));
    ASSERT_TRUE(z.LoadPicture("cg\\z.psd", 0));
    z.SetPosition(100, 100);
    // Zoom mode 1 anchors the bottom centre: the 20x20 box at 100,100 grows to 30x30, its bottom
    // row stays 119, its top becomes 120-30 = 90, and around centre x 110 it spans 95 to 124.
    z.SetZoom(1.5f, 1.5f);
    z.SetZoomMode(1);
    dib->PresentFrame(1, 1, 1);
    EXPECT_NE(Pixel(110, 119), 0u);
    EXPECT_EQ(Pixel(110, 120), 0u);
    EXPECT_NE(Pixel(110, 90), 0u);  // grown upwards by half its height
    EXPECT_EQ(Pixel(110, 89), 0u);
    EXPECT_NE(Pixel(95, 110), 0u);  // and sideways around its centre
    EXPECT_EQ(Pixel(94, 110), 0u);
    z.Clear();
    // alpha 128 on a picture with alpha ignores brightness
    Sprite& f = S(41);
    ASSERT_TRUE(f.LoadPicture("cg\\z.psd", 0));
    f.SetAlpha(128);
    f.SetBrightness(10);
    dib->PresentFrame(1, 1, 1);
    EXPECT_EQ(Pixel(5, 5), 0x7F7E0000u);  // e = 127: red 255*127>>8, brightness not applied
}

TEST_F(Scene, PanLetterboxAndPacing) {
    DisplayDevice& d = Dib();
    // pan: 30, 60, 90, 100; backgrounds at a third
    Sprite& bg = S(0);
    Sprite& ch = S(12);
    ASSERT_TRUE(bg.CreateBox(1, 1, 1, 1, 0));
    ASSERT_TRUE(ch.CreateBox(1, 1, 1, 1, 0));
    // bg in slot 0 moves a third as far as the pan: pans 30, 60, 90, 100 put it at 10, 20, 30 and
    // 33 (truncated), while ch follows the pan in full.
    bg.SetPosition(0, 10);
    ch.SetPosition(0, 20);
    d.SetPan(0);
    d.SetPanTarget(100);
    d.SetPanStep(30);
    std::vector<int> pans, bgx, chx;
    for (int i = 0; i < 4; ++i) {
        d.PresentFrame(1, 1, 1);
        pans.push_back(d.GetPan());
        for (int x = 0; x < 1024; ++x) {
            if (Pixel(x, 10)) bgx.push_back(x);
            if (Pixel(x, 20)) chx.push_back(x);
        }
    }
    EXPECT_EQ(pans, (std::vector<int>{30, 60, 90, 100}));
    EXPECT_EQ(bgx, (std::vector<int>{10, 20, 30, 33}));
    EXPECT_EQ(chx, (std::vector<int>{30, 60, 90, 100}));
    EXPECT_EQ(d.GetPanStep(), 0);
    d.SetPanTarget(-7);
    d.SetPanStep(-50);
    d.PresentFrame(1, 1, 1);
    d.PresentFrame(1, 1, 1);
    d.PresentFrame(1, 1, 1);
    // Going down by 50 from 100 gives 50, then 0, then -50, which is clamped to the target -7.
    EXPECT_EQ(d.GetPan(), -7);
    EXPECT_EQ(d.GetPanStep(), 0);

    // letterbox: rows 0-47 and 552-599 black; none without a top value
    d.SetPan(0);
    ASSERT_TRUE(bg.CreateBox(1024, 600, 1, 1, 0));
    bg.GetBitmap()->Fill(0xFF808080u, 0);
    flags[2035] = 6;
    flags[2036] = 69;
    // With flags 2035 and 2036 set, rows 0 to 47 and 552 to 599 come out black over the
    // full-screen grey box; with 2035 at 0 the bottom row shows grey again.
    d.PresentFrame(1, 1, 1);
    EXPECT_EQ(Pixel(0, 47), 0u);
    EXPECT_EQ(Pixel(0, 48), 0xFF808080u);
    EXPECT_EQ(Pixel(0, 551), 0xFF808080u);
    EXPECT_EQ(Pixel(0, 552), 0u);
    flags[2035] = 0;
    d.PresentFrame(1, 1, 1);
    EXPECT_EQ(Pixel(0, 599), 0xFF808080u);
    // darkening by F2021 and the second level F2034 (200 = -56: darken by 112)
    flags[2021] = 100;
    d.PresentFrame(1, 1, 1);
    // Flag 2021 at 100 darkens like Brighten with -100: 128*155>>8 = 77 (0x4D), and alpha
    // 255*255>>8 = 254.
    EXPECT_EQ(Pixel(0, 0), 0xFE4D4D4Du);
    flags[2021] = 0;
    flags[2034] = 200;
    d.PresentFrame(1, 1, 1);
    // 200 read as -56 darkens by 112: 128*(255-112)>>8 = 128*143>>8 = 71 (0x47).
    EXPECT_EQ(Pixel(0, 0), 0xFE474747u);
    flags[2034] = 0;

    // pacing at 30 per second on the virtual clock: an early frame without waiting is skipped
    lumeno::Settings().Display.DrawWait = 2;
    bg.GetBitmap()->Fill(0xFF111111u, 0);
    lumeno::platform::SleepMs(100);
    d.PresentFrame(1, 1, 1);
    uint32_t t0 = lumeno::platform::TimeGetTime();
    bg.GetBitmap()->Fill(0xFF222222u, 0);
    lumeno::platform::SleepMs(10);
    // Only 10 ms of the 33 allowed at 30 per second have passed and the second argument 0 forbids
    // waiting, so the frame is skipped yet still reported as handled.
    EXPECT_EQ(d.PresentFrame(1, 0, 1), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFF111111u);  // nothing drawn
    EXPECT_EQ(d.PresentFrame(1, 1, 1), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFF222222u);
    // The next frame may wait, so it sleeps until 1000/30 = 33 ms after t0 and then draws.
    EXPECT_EQ(lumeno::platform::TimeGetTime() - t0, 33u);
    // suspended: handled, nothing composed
    d.Suspend(1);
    bg.GetBitmap()->Fill(0xFF333333u, 0);
    EXPECT_EQ(d.PresentFrame(1, 1, 1), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFF222222u);
    d.Suspend(0);
}

// Capture mode writes frames as numbered 24-bit BMPs in the working folder; each file is 54 header
// bytes plus 1024*600*3, since 3072-byte rows need no padding.
TEST_F(Scene, CaptureModeNamesFrames) {
    DisplayDevice& d = Dib();
    lumeno::Settings().Display.DrawWait = 3;
    lumeno::render::SetCaptureMode(true);
    uint32_t t0 = lumeno::platform::TimeGetTime();
    for (int i = 0; i < 62; ++i) d.PresentFrame(1, 1, 0);
    lumeno::render::SetCaptureMode(false);
    // The 62 presents with DrawWait 3 leave the virtual clock unchanged, so capture skips pacing.
    EXPECT_EQ(lumeno::platform::TimeGetTime(), t0);  // no pacing sleeps
    EXPECT_TRUE(fs::exists(dir / "0000_00.bmp"));
    EXPECT_TRUE(fs::exists(dir / "0000_29.bmp"));
    EXPECT_TRUE(fs::exists(dir / "0001_00.bmp"));
    EXPECT_FALSE(fs::exists(dir / "0001_01.bmp"));
    EXPECT_EQ(fs::file_size(dir / "0000_00.bmp"), 54u + 1024 * 600 * 3);
}

// Step on key: a frame waits, pumping, until a decide press arrives, and consumes it.
TEST_F(Scene, StepOnKeyWaitsForDecide) {
    DisplayDevice& d = Dib();
    lumeno::Settings().Display.DrawWait = 0;
    int pumps = 0;
    // The pump hook raises the decide input only on its third call, so the count shows how long
    // the frame waited.
    lumeno::render::RenderHooks().pump = [&] {
        if (++pumps == 3) lumeno::InputEvents |= lumeno::InDecide;
        return true;
    };
    // the wait needs an interpreter; rendering only tests that one exists
    alignas(16) static char fakeScript[1];
    // Only the pointer's presence is checked; it is reset right after the call so nothing later
    // can use it.
    Engine().script = reinterpret_cast<Interpreter*>(fakeScript);
    lumeno::InputEvents = 0;
    EXPECT_EQ(d.PresentFrame(1, 1, 1), 1);
    Engine().script = nullptr;
    EXPECT_EQ(pumps, 3);
    EXPECT_EQ(lumeno::InputEvents & lumeno::InDecide, 0u);
    // without an interpreter the frame does not wait at all
    pumps = 0;
    EXPECT_EQ(d.PresentFrame(1, 1, 1), 1);
    EXPECT_EQ(pumps, 0);
}
