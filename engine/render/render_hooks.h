#pragma once
// The three calls rendering makes into the layers above it, filled in by the shell at start-up.
// Every hook has a safe default, so the drawing code runs on its own in tests and tools.
#include <cstdint>
#include <functional>

class Sprite;
class Surface;

namespace lumeno::render {

struct Hooks {
    // Up to the frame driver, which sits above rendering: the step-on-key present waits for a
    // decide press and must keep pumping meanwhile. False when the game is ending.
    std::function<bool()> pump;
    // Up to the interpreter's state record: game-state flag Fn (darkening F2021, second level F2034,
    // letterbox F2035/F2036); default 0.
    std::function<uint8_t(int)> flag;
    // Up to the scene's layer records: layer kind 0..7 -> sprite slot (kind 1 follows the behind
    // mode: 10 or 16); default the fixed table.
    std::function<int(int)> layerSlot;
};

Hooks& RenderHooks();

uint8_t Flag(int n);
int LayerSlot(int kind);
bool BackgroundOff();

// Capture mode: numbered frame images "%04d_%02d.bmp", 30 per second of scene time. Switching the
// mode on or off resets the counter.
void SetCaptureMode(bool on);
bool CaptureMode();
int CaptureCounter();
// Capture mode writes about 1.8 MB per image into the game folder. It stops by itself, with one
// report, after `maxImages` images (9000: five minutes of scene time) or when the folder's disk has
// less than `reserveBytes` (1 GB) free.
struct CaptureLimits {
    int maxImages = 9000;
    uint64_t reserveBytes = uint64_t(1) << 30;
};
CaptureLimits& CaptureLimit();

// The full-screen draw scale and fit origin of the accelerated path (1.0 and 0,0 in a window).
struct DrawFit {
    float scaleX = 1.0f, scaleY = 1.0f;
    int originX = 0, originY = 0;
};
DrawFit& Fit();

}  // namespace lumeno::render
