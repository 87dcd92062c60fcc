// The close button of the game window, through the real event pump of a window on SDL's dummy video
// driver: one click is one close request, and the question it raises is not answered behind the
// player's back by the rest of the same click.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/testing/window_events.h"
#include "platform/ui.h"
#include "platform/video.h"

using namespace lumeno::platform;

namespace {

int CloseRequestsPending() {
    int n = 0;
    Event ev;
    while (PollEvent(&ev))
        if (ev.type == Event::Quit) ++n;
    return n;
}

}  // namespace

TEST(WindowClose, OneClickIsOneCloseRequestAndItsQuestionStaysUp) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InitHost(HostOptions{});
    ASSERT_TRUE(CreateMainWindow(1024, 600, "close test"));
    CloseRequestsPending();  // whatever the window's creation queued

    PushWindowCloseClick();
    EXPECT_EQ(CloseRequestsPending(), 1);

    // The close request shows its question (a modal box); the click's remaining events must neither
    // cancel that box nor raise a second question after it.
    PushWindowCloseClick();
    Event ev;
    ASSERT_TRUE(PollEvent(&ev));
    EXPECT_EQ(ev.type, Event::Quit);
    int passes = 0;
    EXPECT_TRUE(RunModal([&] { return ++passes < 3; }));  // closed by the player, not by the click
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(CloseRequestsPending(), 0);

    // A second click while the box is up is a new request: the box gives way and it is kept.
    int shown = 0;
    EXPECT_FALSE(RunModal([&] {
        if (++shown == 2) PushWindowCloseClick();
        return shown < 50;
    }));
    EXPECT_EQ(CloseRequestsPending(), 1);
    DestroyMainWindow();
}
