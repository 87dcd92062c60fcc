// The main form's window/full-screen switch on the headless display (a 1920x1080 desktop listing
// 1920x1080, 1600x900, 1280x1024, 1280x720 at 60 and 50 Hz, 1024x768): the mode list, the default
// mode, and toggling back and forth — by the player and by the focus hooks — always ending on the
// window's own picture.
#include <gtest/gtest.h>

#include <functional>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/shell/input.h"
#include "engine/shell/main_window.h"
#include "platform/headless/input_script.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/video.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/engine_run.h"
#include "tools/lib/bmp_writer.h"

using namespace lumeno;
namespace pf = lumeno::platform;

namespace {

struct Screen {
    bool full;
    pf::DisplayFit fit;
    int w, h;
    pf::Rect rect;
};

Screen Now() {
    Screen s{pf::IsFullscreen(), pf::CurrentFit(), 0, 0, pf::GetFitRect()};
    pf::CurrentScreen(&s.w, &s.h);
    return s;
}

void ExpectWindowPicture(const Screen& s) {
    EXPECT_FALSE(s.full);
    EXPECT_FALSE(s.fit.hasRect);
    EXPECT_EQ(s.w, 1024);
    EXPECT_EQ(s.h, 600);
    EXPECT_EQ(s.rect.x, 0);
    EXPECT_EQ(s.rect.y, 0);
    EXPECT_EQ(s.rect.w, 1024);
    EXPECT_EQ(s.rect.h, 600);
}

void ExpectFullScreen(const Screen& s, int w, int h, const pf::DisplayFit& fit) {
    EXPECT_TRUE(s.full);
    EXPECT_EQ(s.w, w);
    EXPECT_EQ(s.h, h);
    EXPECT_EQ(s.fit, fit) << s.fit.left << "," << s.fit.top << "," << s.fit.right << "," << s.fit.bottom;
}

class DisplaySwitch : public ::testing::Test {
protected:
    void SetUp() override {
        lumeno::testing::StartHeadlessHost();
        Settings() = SettingsStore();
    }
    void TearDown() override { pf::LeaveFullscreen(); }
};

}  // namespace

TEST_F(DisplaySwitch, ModeListAndDefaultModeFromTheDisplay) {
    MainWindow form({});
    Engine().renderMode = RenderMode::Accelerated;
    form.BuildModeList();
    std::vector<std::string> lines;
    for (const std::string& l : DisplayModes().lines) lines.push_back(pf::ToUtf8(l));
    EXPECT_EQ(lines, (std::vector<std::string>{"1600 × 900 :  60Hz", "1280 × 720 :  60Hz", "1280 × 720 :  50Hz",
                                               "1024 × 768 :  60Hz"}));
    EXPECT_EQ(DisplayModes().desktop.width, 1920);

    auto& d = Settings().Display;
    d.Refresh = -1;
    d.FullType = 0;
    form.ChooseDefaultMode();
    EXPECT_EQ(d.Refresh, 0);
    EXPECT_EQ(d.FullType, 1);
    // a mode already chosen stays
    d.Refresh = 2;
    d.FullType = 2;
    form.ChooseDefaultMode();
    EXPECT_EQ(d.Refresh, 2);
    EXPECT_EQ(d.FullType, 2);
    // the software path finds no 1024x600 mode here: entry 0, the rule untouched
    Engine().renderMode = RenderMode::Software;
    d.Refresh = -1;
    d.FullType = 0;
    form.ChooseDefaultMode();
    EXPECT_EQ(d.Refresh, 0);
    EXPECT_EQ(d.FullType, 0);
}

TEST_F(DisplaySwitch, FullScreenAndBackTwiceEndsOnTheWindowedPictureEachTime) {
    MainWindow form({});
    Engine().renderMode = RenderMode::Accelerated;
    form.BuildModeList();
    Settings().Display.Refresh = 0;  // 1600x900
    Settings().Display.FullType = 1;
    const pf::DisplayFit scaled = pf::ComputeFit(1600, 900, 1, false);
    ASSERT_EQ(scaled.left, 32);

    ExpectWindowPicture(Now());
    EXPECT_TRUE(form.WindowMenuChecked());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Engine().displayToggled = false;
        form.ToggleDisplay();
        ExpectFullScreen(Now(), 1600, 900, scaled);
        EXPECT_FALSE(form.WindowMenuChecked());
        EXPECT_TRUE(Engine().displayToggled);

        // another program takes the focus: a window meanwhile, full screen again when it comes back
        form.OnDeactivate();
        ExpectWindowPicture(Now());
        EXPECT_FALSE(form.WindowMenuChecked());
        form.OnActivate();
        ExpectFullScreen(Now(), 1600, 900, scaled);

        form.ToggleDisplay();
        ExpectWindowPicture(Now());
        EXPECT_TRUE(form.WindowMenuChecked());
        // focus changes in a window change nothing
        form.OnDeactivate();
        form.OnActivate();
        ExpectWindowPicture(Now());
    }
}

// The main menu's display items carry the player's choice: the popup's toggle moves the marks, the
// focus hooks (which switch the display for another program) do not.
TEST_F(DisplaySwitch, TheMainMenuDisplayMarksFollowThePopupToggleAndNotTheFocus) {
    MainWindow form({});
    Engine().renderMode = RenderMode::Accelerated;
    form.BuildModeList();
    Settings().Display.Refresh = 0;
    auto marks = [] {
        std::string m;
        for (const MenuItemState& it : MainMenuItems()) {
            if (it.name == "MnWindow" || it.name == "MnFull16") m += it.name + (it.checked ? "+ " : "- ");
            if (it.name == "MnFull16") EXPECT_EQ(it.caption, "全画面(&0)");
            if (it.name == "MnFull32") EXPECT_FALSE(it.visible);
        }
        return m;
    };
    auto popupToggle = [] {
        pf::ClearInputScript();
        ASSERT_TRUE(pf::AddInputLine("0 answer ウィンドウ⇔全画面"));
        OpenPopupMenu();
        pf::ClearInputScript();
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        bool full;
        const char* marks;
    } steps[] = {
        {"start, in a window", [] {}, false, "MnWindow+ MnFull16- "},
        {"the popup's toggle", popupToggle, true, "MnWindow- MnFull16+ "},
        {"focus lost: a window meanwhile", [&] { form.OnDeactivate(); }, false, "MnWindow- MnFull16+ "},
        {"focus back", [&] { form.OnActivate(); }, true, "MnWindow- MnFull16+ "},
        {"the popup's toggle again", popupToggle, false, "MnWindow+ MnFull16- "},
        {"the other toggle (Alt+Enter, the menu item)", [&] { form.ToggleDisplay(); }, true, "MnWindow- MnFull16+ "},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        st.act();
        EXPECT_EQ(pf::IsFullscreen(), st.full);
        EXPECT_EQ(marks(), st.marks);
    }
}

TEST_F(DisplaySwitch, FullScreenFitFollowsDrawingPathAndFallsBackToTheDesktop) {
    MainWindow form({});
    form.BuildModeList();
    auto& d = Settings().Display;
    d.Refresh = 0;
    d.FullType = 2;
    // the software path: centred, unscaled
    Engine().renderMode = RenderMode::Software;
    form.SwitchDisplay(false, true);
    ExpectFullScreen(Now(), 1600, 900, pf::ComputeFit(1600, 900, 0, true));
    EXPECT_EQ(pf::CurrentFit().left, 288);
    EXPECT_EQ(pf::CurrentFit().top, 150);
    form.SwitchDisplay(true, true);
    ExpectWindowPicture(Now());

    // a chosen mode this display does not list: the desktop's own size, no mode change
    Engine().renderMode = RenderMode::Accelerated;
    d.Refresh = 7;
    form.SwitchDisplay(false, true);
    ExpectFullScreen(Now(), 1920, 1080, pf::ComputeFit(1920, 1080, 2, false));
    EXPECT_FALSE(pf::DisplayModeChanged());
    form.SwitchDisplay(true, true);
    ExpectWindowPicture(Now());
}

namespace {

// A loose-file game that shows a green picture and a page, and waits there.
std::filesystem::path MakeWaitingGame(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path d = lumeno::testing::FreshDir(name);
    std::string text = "N";
    for (char c : pf::ToCp932(";\nbg1 green\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\nこんにちは。\nret\n")) {
        if (c == '\n') text += '\r';
        text += c;
    }
    lumeno::testing::WriteText(d / "scr" / "_Open.scr", text);
    std::vector<uint32_t> px(1024 * 600, 0xFF20A040u);
    auto bmp = lumeno::tools::WriteBmp24(1024, 600, px);
    lumeno::testing::WriteText(d / "cg" / "green.bmp", std::string(bmp.begin(), bmp.end()));
    return d;
}

// Alt+Enter at frame f.
std::string AltEnter(int f) {
    return std::to_string(f) + " key alt down\n" + std::to_string(f) + " key enter down\n" + std::to_string(f + 1) +
           " key enter up\n" + std::to_string(f + 1) + " key alt up\n";
}

std::string WindowSetting(const std::filesystem::path& game) {
    std::string ini = lumeno::testing::ReadText(game / "lumeno.ini");
    size_t at = ini.find("Window=");
    return at == std::string::npos ? "" : ini.substr(at, 8);
}

}  // namespace

// The whole program: Alt+Enter switches, the choice is what the settings keep, and the frames go on
// unchanged through the switches (drawing is suspended only while one runs).
TEST(DisplaySwitchProgram, AltEnterTogglesAndTheFramesGoOnUnchanged) {
    namespace fs = std::filesystem;
    fs::path game = MakeWaitingGame("display_toggle_twice");
    auto r = lumeno::testing::RunEngine(game,
                                        {"--frames", "90", "--seconds", "30", "--dump-frames", (game / "fr").string(),
                                         "--dump-every", "10", "EnterTestView"},
                                        AltEnter(30) + AltEnter(45) + AltEnter(60) + AltEnter(70));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(WindowSetting(game), "Window=1");
    // The scene below the debug frame-rate text (rows 30..599: the first rows of the bottom-up file).
    auto scene = [&](int f) {
        std::string b = lumeno::testing::ReadText(game / "fr" / ("frame0000" + std::to_string(f) + ".bmp"));
        return b.size() < 54 + 570 * 1024 * 3 ? std::string() : b.substr(54, 570 * 1024 * 3);
    };
    const std::string before = scene(20);
    ASSERT_FALSE(before.empty());
    for (int f : {40, 50, 60, 80, 90}) EXPECT_TRUE(scene(f) == before) << "frame " << f << " differs or is missing";

    // Once: full screen is what the settings keep, and the next run starts in it.
    game = MakeWaitingGame("display_toggle_once");
    r = lumeno::testing::RunEngine(game, {"--frames", "40", "--seconds", "30", "EnterTestView"}, AltEnter(20));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(WindowSetting(game), "Window=0");
    r = lumeno::testing::RunEngine(game, {"--frames", "40", "--seconds", "30", "EnterTestView"});
    EXPECT_EQ(WindowSetting(game), "Window=0");
    r = lumeno::testing::RunEngine(game, {"--frames", "40", "--seconds", "30", "EnterTestView"}, AltEnter(20));
    EXPECT_EQ(WindowSetting(game), "Window=1");
}
