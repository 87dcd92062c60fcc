// A composed scene: the software frame against a stored hash, and the accelerated path (over an
// offscreen software renderer) against the software frame within a small tolerance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/dib.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "platform/gpu.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

namespace fs = std::filesystem;
using lumeno::Engine;

namespace {

struct World {
    fs::path dir, old;
    std::vector<std::unique_ptr<CDIBSprite>> pool;
    std::unique_ptr<CDIB> dib;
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
        Engine().hasMmx = true;
        for (int i = 0; i < lumeno::kSpriteCount; ++i) {
            pool.push_back(std::make_unique<CDIBSprite>());
            Engine().sprites[i] = pool.back().get();
        }
        WritePictures();
    }
    ~World() {
        for (auto& s : Engine().sprites) s = nullptr;
        pool.clear();
        Engine().dib = nullptr;
        dib.reset();
        lumeno::platform::gpu::ReleaseOffscreenRenderer();
        Engine().renderMode = lumeno::RenderModeKind::Gdi;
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
        Engine().renderMode = lumeno::RenderModeKind::Gdi;
        if (accelerated) ASSERT_TRUE(lumeno::platform::gpu::UseOffscreenRenderer(1024, 600));
        dib = std::make_unique<CDIB>();
        ASSERT_TRUE(dib->Create(nullptr, accelerated ? 0 : 1));
        Engine().dib = dib.get();
        ASSERT_EQ(Engine().renderMode == lumeno::RenderModeKind::Direct3D, accelerated);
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
    CDIBSprite& bar = *w.pool[40];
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
    CDIBSprite& strip = *w.pool[41];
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
