// Keys in the dialogs of a window (SDL's dummy video driver): a key tapped faster than one frame,
// pressed and released before the dialog draws again, still answers the question.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/testing/window_events.h"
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
