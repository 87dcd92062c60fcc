// A real window on a virtual X display shows the demo's first picture exactly as the software
// composition makes it: the test runs itself under xvfb-run, presents through the display device in
// both modes and compares a screenshot of the screen with the composed frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/video.h"
#include "tests/support/machine_tools.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;
using lumeno::Engine;

namespace {

std::string SelfPath() {
    return lumeno::platform::ExecutablePath();
}

// The demo's background, made by the picture tool and unscrambled for loading as a loose file.
bool MakeDemoBackground(const fs::path& dir) {
    fs::path tool = fs::path(LUMENO_BIN_DIR) / "lumeno-psd";
    if (!fs::exists(tool)) return false;
    fs::create_directories(dir / "cg");
    if (std::system(("'" + tool.string() + "' demo '" + (dir / "cg").string() + "'").c_str()) != 0) return false;
    std::vector<uint8_t> bytes;
    if (!lumeno::pack::ReadWholeFile((dir / "cg/bg01.psd").string(), &bytes)) return false;
    lumeno::ScrambleHead(bytes.data(), bytes.size(), lumeno::PsdHeadKey());
    return lumeno::pack::WriteWholeFile((dir / "cg/bg01.psd").string(), bytes);
}

// Runs in the child on the virtual display: shows the picture, photographs the screen, compares.
int ShowAndCompare(bool forceGdi) {
    lumeno::platform::HostOptions opt;
    lumeno::platform::InitHost(opt);
    lumeno::SetSystemErrorSink([](int n, const std::string&) { std::fprintf(stderr, "error %d\n", n); });
    lumeno::Settings().Display.DrawWait = 4;
    if (!lumeno::platform::CreateMainWindow(1024, 600, "render window test")) return 10;
    std::vector<std::unique_ptr<Sprite>> pool;
    for (int i = 0; i < lumeno::kSpriteCount; ++i) {
        pool.push_back(std::make_unique<Sprite>());
        Engine().sprites[i] = pool.back().get();
    }
    auto dib = std::make_unique<DisplayDevice>();
    if (!dib->Create(lumeno::platform::NativeRenderer(), forceGdi ? 1 : 0)) return 11;
    Engine().display = dib.get();
    std::fprintf(stderr, "mode: %s\n", Engine().renderMode == lumeno::RenderMode::Accelerated ? "accelerated" : "software");
    if (!pool[0]->LoadPicture("cg\\bg01.psd", 0)) return 12;
    // What the software composition shows for an opaque background at 0,0: the decoded picture.
    std::vector<uint32_t> frame(1024 * 600);
    LayeredImage psd;
    uint8_t alpha = 0;
    if (!psd.Load("cg\\bg01.psd") || psd.GetWidth() != 1024 || psd.GetHeight() != 600 ||
        !psd.DecodeLayer(reinterpret_cast<uint8_t*>(frame.data()), 0, 1024 * 4, &alpha))
        return 13;
    auto want = [&](int x, int y) { return frame[size_t(y) * 1024 + x] & 0xFFFFFFu; };
    // The window manager and the X server show the window when they get to it: present and photograph
    // again until the picture is on the screen (a slow machine takes longer, never a wrong picture).
    int result = 16;
    for (int attempt = 0; attempt < 100 && result != 0; ++attempt) {
        lumeno::platform::Event ev;
        while (lumeno::platform::PollEvent(&ev)) {
        }
        dib->PresentFrame(1, 1, 0);
        if (std::system("xwd -root -silent | convert xwd:- -depth 8 rgb:shot.rgb") != 0) return 14;
        std::vector<uint8_t> raw;
        if (!lumeno::pack::ReadWholeFile("shot.rgb", &raw) || raw.size() != size_t(1280) * 800 * 3) return 15;
        auto at = [&](int x, int y) {
            const uint8_t* p = &raw[(size_t(y) * 1280 + x) * 3];
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        };
        int ox = -1, oy = -1;
        for (int y = 0; y + 600 <= 800 && ox < 0; ++y)
            for (int x = 0; x + 1024 <= 1280; ++x)
                if (at(x, y) == want(0, 0) && at(x + 1023, y) == want(1023, 0) &&
                    at(x + 512, y + 599) == want(512, 599) && at(x + 1023, y + 599) == want(1023, 599)) {
                    ox = x, oy = y;
                    break;
                }
        int differing = -1;
        if (ox >= 0) {
            differing = 0;
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 1024; ++x) differing += at(ox + x, oy + y) != want(x, y);
            std::fprintf(stderr, "attempt %d: picture at %d,%d, %d pixels differ\n", attempt, ox, oy, differing);
        }
        result = ox < 0 ? 16 : differing == 0 ? 0 : 17;
        if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& s : Engine().sprites) s = nullptr;
    pool.clear();
    Engine().display = nullptr;
    dib.reset();
    lumeno::platform::DestroyMainWindow();
    return result;
}

}  // namespace

TEST(Window, DemoPictureOnScreenMatchesComposedFrame) {
    if (const char* child = std::getenv("LUMENO_WINDOW_CHILD")) {
        // the child's own run: nothing to assert here, the result is the exit code
        std::exit(ShowAndCompare(std::string(child) == "software"));
    }
    using lumeno::testing::HaveTool;
    LUMENO_NEED_TOOL(HaveTool("xvfb-run") && HaveTool("xwd") && HaveTool("convert"),
                     "a virtual X display with screenshots (xvfb-run, xwd, ImageMagick)");
    fs::path dir = fs::temp_directory_path() / ("lumeno_window_" + std::to_string(lumeno::platform::ProcessId()));
    fs::create_directories(dir);
    ASSERT_TRUE(MakeDemoBackground(dir)) << "lumeno-psd is built with this test program";
    // The display libraries keep a buffer of their own until exit; leak checks (sanitizer builds) skip it.
    std::ofstream(dir / "lsan.supp") << "leak:libdbus\n";
    for (const char* mode : {"software", "accelerated"}) {
        std::string cmd = "cd '" + dir.string() + "' && LSAN_OPTIONS=suppressions=lsan.supp LUMENO_WINDOW_CHILD=" + mode +
                          " " + lumeno::testing::VirtualDisplayRun("1280x800x24") + "'" + SelfPath() +
                          "' --gtest_filter=Window.DemoPictureOnScreenMatchesComposedFrame";
        int rc = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 0) << mode << " mode (child exit codes: 10+ set-up, 16 not on screen, 17 differs)";
    }
    fs::remove_all(dir);
}
