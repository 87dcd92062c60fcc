// The floor under the engine's start-up: a program that opens the game window through the same
// platform layer, presents one black 1024x600 frame and then keeps the window until --seconds have
// passed (or the window is closed). scripts/bench-startup runs it beside the engine and divides.
//   startup_reference --verbose --seconds S
#include <cstdio>
#include <vector>

#include "platform/events.h"
#include "platform/host.h"
#include "platform/video.h"

int main(int argc, char** argv) {
    using namespace lumeno::platform;
    HostOptions opt = ParseHostOptions(argc, argv);
    if (!opt.error.empty() || !InitHost(opt)) {
        std::fprintf(stderr, "startup_reference: %s\n", opt.error.c_str());
        return 2;
    }
    StartupMark("main");
    if (!CreateMainWindow(1024, 600, "startup reference")) return 2;
    StartupMark("window");
    std::vector<uint32_t> black(1024 * 600, 0xFF000000u);
    PresentPixels(black.data(), 1024 * 4);  // marks the first frame
    bool closed = false;
    while (!closed && !StopRequested()) {
        Event ev;
        while (PollEvent(&ev))
            if (ev.type == Event::Quit) closed = true;
        PresentUnchanged(black.data(), 1024 * 4);
        SleepMs(16);
    }
    DestroyMainWindow();
    return 0;
}
