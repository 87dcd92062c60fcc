// Full screen and back in a real window on a virtual X display without a window manager: the test
// runs itself under xvfb-run (1600x900 desktop), presents a patterned picture, photographs the
// screen, and checks the scaled full-screen picture with its black borders, the mouse mapped through
// it, and that each return to the window shows exactly the first windowed picture again. A window
// resized by the player is scaled by the same rule and is the size it returns to.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/file.h"
#include "platform/host.h"
#include "platform/video.h"
#include "tests/support/machine_tools.h"

namespace fs = std::filesystem;
namespace pf = lumeno::platform;

namespace {

constexpr int kScreenW = 1600, kScreenH = 900;
constexpr char kTitle[] = "lumeno fullscreen test";

bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Never black, and different from its neighbours, so a shift or a wrong scale shows.
uint32_t Pattern(int x, int y) {
    return 0xFF404040u | uint32_t((x * 37 + y * 11) & 0xBF) << 16 | uint32_t(x & 0xBF) << 8 | uint32_t(y & 0xBF);
}

struct Shot {
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * kScreenW + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Presents the picture for a while (serving events; the last mouse position kept) and photographs the screen.
bool Photograph(const std::vector<uint32_t>& pic, Shot* shot, int* mouseX = nullptr, int* mouseY = nullptr) {
    for (int i = 0; i < 15; ++i) {
        pf::Event ev;
        while (pf::PollEvent(&ev))
            if (ev.type == pf::Event::MouseMove && mouseX) *mouseX = ev.x, *mouseY = ev.y;
        pf::PresentPixels(pic.data(), 1024 * 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (std::system("xwd -root -silent | convert xwd:- -depth 8 rgb:shot.rgb") != 0) return false;
    std::ifstream f("shot.rgb", std::ios::binary);
    shot->rgb.assign(std::istreambuf_iterator<char>(f), {});
    return shot->rgb.size() == size_t(kScreenW) * kScreenH * 3;
}

int Differing(const Shot& a, const Shot& b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    return n;
}

// The picture enlarged 1.5 times at (32, 0) with black bands left and right: every third screen pixel
// of the picture shows the picture's every second pixel.
int CheckScaledFullScreen(const Shot& s, const std::vector<uint32_t>& pic) {
    int wrong = 0;
    for (int y = 0; y < kScreenH; ++y)
        for (int x : {0, 16, 31, 1568, 1580, 1599}) wrong += s.at(x, y) != 0;
    for (int j = 0; j < 300; ++j)
        for (int i = 0; i < 512; ++i)
            wrong += s.at(32 + 3 * i, 3 * j) != (pic[size_t(2 * j) * 1024 + 2 * i] & 0xFFFFFF);
    return wrong;
}

void MouseTo(int x, int y) {
    std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str());
}

// Where the picture's top-left corner is on the screen, or false.
bool FindPicture(const Shot& s, const std::vector<uint32_t>& pic, int* ox, int* oy) {
    auto want = [&](int x, int y) { return pic[size_t(y) * 1024 + x] & 0xFFFFFF; };
    for (int y = 0; y + 600 <= kScreenH; ++y)
        for (int x = 0; x + 1024 <= kScreenW; ++x)
            if (s.at(x, y) == want(0, 0) && s.at(x + 1023, y) == want(1023, 0) && s.at(x, y + 599) == want(0, 599) &&
                s.at(x + 1023, y + 599) == want(1023, 599)) {
                *ox = x, *oy = y;
                return true;
            }
    return false;
}

// The child's run on the virtual display; the exit code is the result. With a window manager the
// window is wherever it put it, and the player's resize is left out (the manager has its own say).
int Child(bool managed) {
    pf::InitHost(pf::HostOptions{});
    pf::SetWindowResizable(true);
    pf::SetFitMode(1, false);
    if (!pf::CreateMainWindow(1024, 600, kTitle)) return 10;
    std::vector<uint32_t> pic(1024 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) pic[size_t(y) * 1024 + x] = Pattern(x, y);

    Shot window0, shot;
    if (!Photograph(pic, &window0)) return 11;
    // the window centred on the desktop, the picture 1:1 in it
    int ox = 288, oy = 150;
    if (managed && !FindPicture(window0, pic, &ox, &oy)) return 12;
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) wrong += window0.at(ox + x, oy + y) != (pic[size_t(y) * 1024 + x] & 0xFFFFFF);
    std::fprintf(stderr, "windowed: %d pixels differ from the picture\n", wrong);
    if (wrong) return 12;

    const pf::DisplayMode mode{1600, 900, 0, 32, 0};
    for (int round = 0; round < 2; ++round) {
        if (!pf::EnterFullscreen(&mode, pf::ComputeFit(1600, 900, 1, false))) return 13;
        int mx = -100, my = -100;
        MouseTo(800, 450);
        if (!Photograph(pic, &shot, &mx, &my)) return 11;
        wrong = CheckScaledFullScreen(shot, pic);
        std::fprintf(stderr, "round %d full screen: %d pixels wrong, mouse at %d,%d\n", round, wrong, mx, my);
        if (wrong) return 14;
        if (mx != 512 || my != 300) return 15;
        MouseTo(40, 10);
        Photograph(pic, &shot, &mx, &my);
        if (mx != 5 || my != 6) return 15;
        if (!pf::LeaveFullscreen()) return 16;
        MouseTo(0, 0);
        if (!Photograph(pic, &shot)) return 11;
        int differ = Differing(shot, window0);
        std::fprintf(stderr, "round %d back in the window: %d pixels differ\n", round, differ);
        if (differ) return 17;
    }
    if (managed) {
        pf::DestroyMainWindow();
        return 0;
    }

    // The player makes the window as large as the desktop: enlarged keeping the aspect ratio, the
    // mouse mapped back; full screen and back returns to that size.
    std::system((std::string("xdotool search --name '") + kTitle + "' windowmove 0 0 windowsize 1600 900").c_str());
    int mx = -100, my = -100;
    MouseTo(800, 450);
    if (!Photograph(pic, &shot, &mx, &my)) return 11;
    wrong = CheckScaledFullScreen(shot, pic);
    std::fprintf(stderr, "resized window: %d pixels wrong, mouse at %d,%d\n", wrong, mx, my);
    if (wrong) return 18;
    if (mx != 512 || my != 300) return 18;
    Shot resized = shot;
    pf::EnterFullscreen(&mode, pf::ComputeFit(1600, 900, 2, false));
    if (!Photograph(pic, &shot)) return 11;
    if (shot.at(0, 0) != (pic[0] & 0xFFFFFF) || shot.at(1599, 899) != (pic[size_t(599) * 1024 + 1023] & 0xFFFFFF))
        return 19;
    pf::LeaveFullscreen();
    if (!Photograph(pic, &shot)) return 11;
    int differ = Differing(shot, resized);
    std::fprintf(stderr, "back in the resized window: %d pixels differ\n", differ);
    pf::DestroyMainWindow();
    return differ == 0 ? 0 : 20;
}

}  // namespace

namespace {

// Runs this test's child under a virtual display of 1600x900, with openbox as window manager when asked.
void RunChild(bool managed) {
    fs::path dir = fs::temp_directory_path() / ("lumeno_fullscreen_" + std::to_string(pf::ProcessId()));
    fs::create_directories(dir);
    // The display libraries keep a buffer of their own until exit; leak checks (sanitizer builds) skip it.
    std::ofstream(dir / "lsan.supp") << "leak:libdbus\nleak:libX11\n";
    std::string self = "'" + pf::ExecutablePath() + "' --gtest_filter=" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string run = managed ? "sh -c \"openbox >/dev/null 2>&1 & sleep 1; " + self + "\"" : self;
    std::string cmd = "cd '" + dir.string() +
                      "' && LSAN_OPTIONS=suppressions=lsan.supp LUMENO_FULLSCREEN_CHILD=" + (managed ? "wm" : "bare") +
                      " SDL_AUDIODRIVER=dummy " + lumeno::testing::VirtualDisplayRun("1600x900x24") + run;
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "child exit codes: 10-11 set-up, 12 window picture, 13-15 full screen and mouse, "
                                     "16-17 back in the window, 18-20 resized window";
    fs::remove_all(dir);
}

bool HaveDisplayTools() { return Have("xvfb-run") && Have("xwd") && Have("convert") && Have("xdotool"); }

}  // namespace

TEST(FullscreenWindow, ScaledFullScreenAndBackTwiceWithoutWindowManager) {
    if (std::getenv("LUMENO_FULLSCREEN_CHILD")) std::exit(Child(false));  // the child's result is its exit code
    LUMENO_NEED_TOOL(HaveDisplayTools(), "the virtual X display tools (xvfb-run, xwd, convert, xdotool)");
    RunChild(false);
}

TEST(FullscreenWindow, ScaledFullScreenAndBackTwiceUnderWindowManager) {
    if (std::getenv("LUMENO_FULLSCREEN_CHILD")) std::exit(Child(true));
    LUMENO_NEED_TOOL(HaveDisplayTools() && Have("openbox"),
                     "the virtual X display tools (xvfb-run, xwd, convert, xdotool) or openbox");
    RunChild(true);
}
