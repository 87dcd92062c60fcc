// The main form's window/full-screen switch on the headless display (a 1920x1080 desktop listing
// 1920x1080, 1600x900, 1280x1024, 1280x720 at 60 and 50 Hz, 1024x768): the mode list, the default
// mode, and toggling back and forth — by the player and by the focus hooks — always ending on the
// window's own picture.
#include <gtest/gtest.h>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/shell/main_form.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/video.h"
#include "tests/support/engine_fixture.h"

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
    TMainForm form({});
    Engine().renderMode = RenderModeKind::Direct3D;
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
    Engine().renderMode = RenderModeKind::Gdi;
    d.Refresh = -1;
    d.FullType = 0;
    form.ChooseDefaultMode();
    EXPECT_EQ(d.Refresh, 0);
    EXPECT_EQ(d.FullType, 0);
}

TEST_F(DisplaySwitch, FullScreenAndBackTwiceEndsOnTheWindowedPictureEachTime) {
    TMainForm form({});
    Engine().renderMode = RenderModeKind::Direct3D;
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

TEST_F(DisplaySwitch, FullScreenFitFollowsDrawingPathAndFallsBackToTheDesktop) {
    TMainForm form({});
    form.BuildModeList();
    auto& d = Settings().Display;
    d.Refresh = 0;
    d.FullType = 2;
    // the software path: centred, unscaled
    Engine().renderMode = RenderModeKind::Gdi;
    form.SwitchDisplay(false, true);
    ExpectFullScreen(Now(), 1600, 900, pf::ComputeFit(1600, 900, 0, true));
    EXPECT_EQ(pf::CurrentFit().left, 288);
    EXPECT_EQ(pf::CurrentFit().top, 150);
    form.SwitchDisplay(true, true);
    ExpectWindowPicture(Now());

    // a chosen mode this display does not list: the desktop's own size, no mode change
    Engine().renderMode = RenderModeKind::Direct3D;
    d.Refresh = 7;
    form.SwitchDisplay(false, true);
    ExpectFullScreen(Now(), 1920, 1080, pf::ComputeFit(1920, 1080, 2, false));
    EXPECT_FALSE(pf::DisplayModeChanged());
    form.SwitchDisplay(true, true);
    ExpectWindowPicture(Now());
}
