// Dialogs in a real window. The options dialog: the program plays a green scene under a virtual X display
// (xvfb-run, no window manager), the "O" key opens the dialog, and photographs of the screen show
// the dialog's window (its title bar and opaque dark body) over the scene, the scene still round it,
// and that Escape closes it.
// Photographs are retried until the picture is there, so no frame timing is assumed.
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

#include "platform/encoding.h"
#include "platform/file.h"
#include "tests/support/engine_run.h"
#include "tests/support/machine_tools.h"
#include "tests/support/posix.h"
#include "tools/lib/bmp_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScreenW = 1280, kScreenH = 800;
constexpr uint32_t kGreen = 0x20A040;

struct Shot {
    std::vector<uint8_t> rgb;
    int r(int x, int y) const { return rgb[(size_t(y) * kScreenW + x) * 3]; }
    int g(int x, int y) const { return rgb[(size_t(y) * kScreenW + x) * 3 + 1]; }
    int b(int x, int y) const { return rgb[(size_t(y) * kScreenW + x) * 3 + 2]; }
    bool near(int x, int y, uint32_t rgb24, int tolerance) const {
        return std::abs(r(x, y) - int(rgb24 >> 16 & 0xFF)) <= tolerance &&
               std::abs(g(x, y) - int(rgb24 >> 8 & 0xFF)) <= tolerance && std::abs(b(x, y) - int(rgb24 & 0xFF)) <= tolerance;
    }
};

bool Photograph(Shot* shot) {
    if (std::system("xwd -root -silent | convert xwd:- -depth 8 rgb:shot.rgb") != 0) return false;
    std::ifstream f("shot.rgb", std::ios::binary);
    shot->rgb.assign(std::istreambuf_iterator<char>(f), {});
    return shot->rgb.size() == size_t(kScreenW) * kScreenH * 3;
}

// The scene's green picture: how many pixels show it, and the top-left corner of their box.
int FindScene(const Shot& s, int* ox, int* oy) {
    int n = 0, left = kScreenW, top = kScreenH;
    for (int y = 0; y < kScreenH; ++y)
        for (int x = 0; x < kScreenW; ++x)
            if (s.near(x, y, kGreen, 2)) {
                ++n;
                left = std::min(left, x);
                top = std::min(top, y);
            }
    *ox = left, *oy = top;
    return n;
}

// The dialog (600 x 560, centred on the 1024 x 600 client area at ox, oy): its title bar in the UI's
// active title colour across most of its width, its body dark (the UI's window colour over the
// scene), and the scene left and right of it untouched.
bool DialogShown(const Shot& s, int ox, int oy, std::string* why) {
    const int left = ox + 212, top = oy + 20;
    int title = 0;
    for (int x = left + 10; x < left + 590; ++x) title += s.near(x, top + 8, 0x294A7A, 12);
    int dark = 0, body = 0;
    for (int y = top + 60; y < top + 540; y += 3)
        for (int x = left + 10; x < left + 590; x += 3) {
            ++body;
            dark += s.r(x, y) < 48 && s.g(x, y) < 48 && s.b(x, y) < 48;
        }
    int scene = 0, sides = 0;
    for (int y = oy + 40; y < oy + 560; y += 4)
        for (int x : {ox + 20, ox + 150, ox + 870, ox + 1000}) {
            ++sides;
            scene += s.near(x, y, kGreen, 2);
        }
    *why = "title bar " + std::to_string(title) + "/580, dark body " + std::to_string(dark) + "/" +
           std::to_string(body) + ", scene beside it " + std::to_string(scene) + "/" + std::to_string(sides);
    return title > 400 && dark > body / 2 && scene > sides * 9 / 10;
}

// Body points of the dialog where the green scene tints the dark panel: none when the panel is
// opaque.
int SceneThroughTheBody(const Shot& s, int ox, int oy, int* dark) {
    const int left = ox + 212, top = oy + 20;
    int tinted = 0;
    *dark = 0;
    for (int y = top + 60; y < top + 540; y += 3)
        for (int x = left + 10; x < left + 590; x += 3)
            if (s.r(x, y) < 48 && s.g(x, y) < 48 && s.b(x, y) < 48) {
                ++*dark;
                tinted += s.g(x, y) > s.r(x, y) + 4 && s.g(x, y) > s.b(x, y) + 2;
            }
    return tinted;
}

void Xdotool(const std::string& args) { std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

// The engine on the game, in a child process with a runtime folder of its own.
pid_t StartEngine(const fs::path& game) {
    const fs::path rt = game / "run";
    fs::create_directories(rt);
    const std::string engine = std::string(LUMENO_BIN_DIR) + "/lumeno";
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // what the engine says goes to a file beside the game, for the failure message
        if (FILE* log = std::freopen((game / "engine.log").c_str(), "w", stderr)) (void)log;
        execl(engine.c_str(), engine.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The child's run on the virtual display; its exit code is the result.
int Child(const fs::path& game) {
    const pid_t pid = StartEngine(game);
    auto finish = [pid](int code) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return code;
    };
    using Clock = std::chrono::steady_clock;
    Shot shot;
    int ox = 0, oy = 0;
    // the scene first (a sanitizer build takes a while to start)
    bool scene = false;
    int status = 0;
    for (auto end = Clock::now() + std::chrono::seconds(90); !scene && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the engine ended before its scene was seen (wait status %d)\n", status);
            return 16;
        }
        scene = Photograph(&shot) && FindScene(shot, &ox, &oy) > 1024 * 500;
    }
    if (!scene) {
        std::system("convert -size 1280x800 -depth 8 rgb:shot.rgb last_shot.png");
        return finish(11);
    }
    std::string why;
    if (DialogShown(shot, ox, oy, &why)) {
        std::fprintf(stderr, "the check sees a dialog in the plain scene: %s\n", why.c_str());
        return finish(12);
    }
    // the pointer over the window gives it the keys (no window manager hands out the focus)
    Xdotool("mousemove " + std::to_string(ox + 40) + " " + std::to_string(oy + 40));
    bool shown = false;
    auto nextKey = Clock::now();
    for (auto end = Clock::now() + std::chrono::seconds(60); !shown && Clock::now() < end;) {
        if (Clock::now() >= nextKey) {
            // pressed again until the dialog is seen: a press before the page wait listens is lost
            Xdotool("key o");
            nextKey = Clock::now() + std::chrono::seconds(4);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shown = Photograph(&shot) && DialogShown(shot, ox, oy, &why);
    }
    std::fprintf(stderr, "window at %d,%d; %s\n", ox, oy, why.c_str());
    if (!shown) {
        std::system("convert -size 1280x800 -depth 8 rgb:shot.rgb last_shot.png");
        return finish(13);
    }
    int dark = 0;
    if (const int tinted = SceneThroughTheBody(shot, ox, oy, &dark); tinted > dark / 50) {
        std::fprintf(stderr, "the scene shows through the dialog at %d of %d dark points\n", tinted, dark);
        std::system("convert -size 1280x800 -depth 8 rgb:shot.rgb last_shot.png");
        return finish(15);
    }
    // Escape closes the dialog as its OK button does (the form has no cancel)
    bool gone = false;
    nextKey = Clock::now();
    for (auto end = Clock::now() + std::chrono::seconds(30); !gone && Clock::now() < end;) {
        if (Clock::now() >= nextKey) {
            Xdotool("key Escape");
            nextKey = Clock::now() + std::chrono::seconds(4);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gone = Photograph(&shot) && !DialogShown(shot, ox, oy, &why);
    }
    if (!gone) std::system("convert -size 1280x800 -depth 8 rgb:shot.rgb last_shot.png");
    return finish(gone ? 0 : 14);
}

// The middle of the client area: how many sampled points show the scene's green, of how many.
int GreenInTheMiddle(const Shot& s, int ox, int oy, int* of) {
    int green = 0;
    *of = 0;
    for (int y = oy + 200; y < oy + 400; y += 8)
        for (int x = ox + 400; x < ox + 624; x += 8) {
            ++*of;
            green += s.near(x, y, kGreen, 2);
        }
    return green;
}

// The script runs off its end: the error form covers the middle of the scene; Return (its close
// button's key) closes it, and the scene is seen there again although the ended script presents
// nothing more.
int ErrorFormChild(const fs::path& game) {
    const pid_t pid = StartEngine(game);
    auto finish = [pid](int code) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return code;
    };
    using Clock = std::chrono::steady_clock;
    Shot shot;
    int ox = 0, oy = 0, of = 0;
    bool form = false;
    for (auto end = Clock::now() + std::chrono::seconds(90); !form && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        form = Photograph(&shot) && FindScene(shot, &ox, &oy) > 1024 * 200 && GreenInTheMiddle(shot, ox, oy, &of) < of / 4;
    }
    if (!form) return finish(21);
    Xdotool("mousemove " + std::to_string(ox + 40) + " " + std::to_string(oy + 40));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Xdotool("key Return");
    bool gone = false;
    for (auto end = Clock::now() + std::chrono::seconds(20); !gone && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gone = Photograph(&shot) && GreenInTheMiddle(shot, ox, oy, &of) > of * 9 / 10;
    }
    if (!gone) std::system("convert -size 1280x800 -depth 8 rgb:shot.rgb last_shot.png");
    return finish(gone ? 0 : 22);
}

}  // namespace

TEST(OptionsDialogWindow, TheScriptErrorFormClosesOnItsKeyAtAnEndedScript) {
    if (const char* child = std::getenv("LUMENO_ERROR_FORM_CHILD")) std::exit(ErrorFormChild(child));
    using lumeno::testing::HaveTool;
    LUMENO_NEED_TOOL(HaveTool("xvfb-run") && HaveTool("xwd") && HaveTool("convert") && HaveTool("xdotool"),
                     "a virtual X display with screenshots (xvfb-run, xwd, ImageMagick, xdotool)");
    lumeno::testing::GameFiles files;
    files.loose.push_back({"scr/_Open.scr", lumeno::testing::ScriptFile(";\nbg1 green\n")});
    auto bmp = lumeno::tools::WriteBmp24(1024, 600, std::vector<uint32_t>(1024 * 600, 0xFF000000u | kGreen));
    files.loose.push_back({"cg/green.bmp", bmp});
    const std::string ini = "[Display]\r\nWindow=1\r\n";
    files.loose.push_back({"lumeno.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    fs::path game = lumeno::testing::MakeGame("error_form_window", files);
    std::ofstream(game / "lsan.supp") << "leak:libdbus\nleak:libX11\nleak:libfontconfig\n";
    const std::string cmd = "cd '" + game.string() + "' && LSAN_OPTIONS=suppressions=lsan.supp " +
                            "LUMENO_ERROR_FORM_CHILD='" + game.string() + "' SDL_AUDIODRIVER=dummy " +
                            lumeno::testing::VirtualDisplayRun("1280x800x24") + "'" + lumeno::platform::ExecutablePath() +
                            "' --gtest_filter=OptionsDialogWindow.TheScriptErrorForm*";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "child exit codes: 21 no error form over the scene, 22 the form still there "
                                     "after Return (the last photograph: "
                                  << (game / "last_shot.png") << ")";
    if (WEXITSTATUS(rc) == 0) fs::remove_all(game);
}

TEST(OptionsDialogWindow, TheOKeyDrawsTheDialogOverTheSceneInARealWindow) {
    if (const char* child = std::getenv("LUMENO_OPTIONS_WINDOW_CHILD")) std::exit(Child(child));
    using lumeno::testing::HaveTool;
    LUMENO_NEED_TOOL(HaveTool("xvfb-run") && HaveTool("xwd") && HaveTool("convert") && HaveTool("xdotool"),
                     "a virtual X display with screenshots (xvfb-run, xwd, ImageMagick, xdotool)");
    lumeno::testing::GameFiles files;
    files.loose.push_back({"scr/_Open.scr", lumeno::testing::ScriptFile(
                                                ";\nbg1 green\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\n"
                                                "こんにちは。\nret\n")});
    auto bmp = lumeno::tools::WriteBmp24(1024, 600, std::vector<uint32_t>(1024 * 600, 0xFF000000u | kGreen));
    files.loose.push_back({"cg/green.bmp", bmp});
    // in a window, whatever the settings' default
    const std::string ini = "[Display]\r\nWindow=1\r\n";
    files.loose.push_back({"lumeno.ini", std::vector<uint8_t>(ini.begin(), ini.end())});
    fs::path game = lumeno::testing::MakeGame("options_window", files);
    // The display libraries keep a buffer of their own until exit; leak checks (sanitizer builds) skip it.
    std::ofstream(game / "lsan.supp") << "leak:libdbus\nleak:libX11\n";
    const std::string cmd = "cd '" + game.string() + "' && LSAN_OPTIONS=suppressions=lsan.supp " +
                            "LUMENO_OPTIONS_WINDOW_CHILD='" + game.string() + "' SDL_AUDIODRIVER=dummy " +
                            lumeno::testing::VirtualDisplayRun("1280x800x24") + "'" + lumeno::platform::ExecutablePath() +
                            "' --gtest_filter=OptionsDialogWindow.TheOKeyDrawsTheDialogOverTheSceneInARealWindow";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0) << "child exit codes: 11 no scene on the screen, 12 the check sees a dialog in the "
                                     "plain scene, 13 no dialog after the O key, 14 the dialog still "
                                     "shown after Escape, 15 the scene shows through the dialog, 16 the engine ended "
                                     "early (the last photograph: "
                                  << (game / "last_shot.png") << "; the engine's messages:\n"
                                  << lumeno::testing::ReadText(game / "engine.log") << ")";
    if (WEXITSTATUS(rc) == 0) fs::remove_all(game);
}
