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
