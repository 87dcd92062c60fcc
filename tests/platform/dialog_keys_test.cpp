// Keys in the dialogs of a window (SDL's dummy video driver): a key tapped faster than one frame,
// pressed and released before the dialog draws again, still answers the question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/testing/window_events.h"
#include "platform/ui_widgets.h"
#include "platform/video.h"

using namespace lumeno::platform;

TEST(DialogKeys, AQuickTapAnswersTheQuestion) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitHost(HostOptions{});
    ASSERT_TRUE(CreateMainWindow(1024, 600, "keys test"));
    struct Case {
        char key;
        int defaultButton;
        MsgResult want;
    } cases[] = {{'y', 1, MsgResult::Yes}, {'n', 0, MsgResult::No}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        PushKeyTap(c.key);
        // A lost key would leave the box up: it is closed instead, late enough that a slow machine's
        // first frames of the box never meet it.
        int guard = StartCloseGuard(30000);
        MsgResult got =
            MessageBox(Sj("よろしいですか？"), Sj("確認"), MsgButtons::YesNo, MsgIcon::Question, c.defaultButton);
        StopCloseGuard(guard);
        EXPECT_EQ(got, c.want);
    }
    DestroyMainWindow();
}

// A text dialog's character picker in a window, played by a pad: the presses of each pass move the
// cursor (the stick as the D-pad), pick through the dialog's rule (here: at most two two-byte
// characters), and Start takes the text; B on an empty edit leaves the dialog.
TEST(DialogKeys, APadPlaysTheTextDialogsCharacterPicker) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitHost(HostOptions{});
    ASSERT_TRUE(CreateMainWindow(1024, 600, "picker test"));
    TextDialog d;
    d.caption = Sj("名前の変更");
    d.okNeedsText = true;
    d.picker = {{Sj("ひらがな"), {Sj("あ"), Sj("い"), Sj("う")}}};
    auto rule = [](const std::string& t) { return t.substr(0, 4); };
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> moves;  // a button (axis -1), or an axis and its value
        bool ok;
        const char* text;
    } cases[] = {
        {"picks, the stick, a refused third, Start",
         {{PadA, 0}, {-1, 32767}, {-1, 0}, {PadA, 0}, {PadA, 0}, {PadStart, 0}},
         true,
         "あい"},
        {"B deletes, then leaves the empty edit", {{PadB, 0}, {PadB, 0}}, false, "う"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [button, value] : c.moves) {
            if (button >= 0) PushPadPress(button);
            else PushPadAxis(AxisLeftX, value);
        }
        std::string text = c.ok ? "" : Sj("う");
        const int guard = StartCloseGuard(30000);
        const bool ok = EditTextDialog(d, text, rule);
        StopCloseGuard(guard);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(text, Sj(c.text));
    }
    DestroyMainWindow();
}
