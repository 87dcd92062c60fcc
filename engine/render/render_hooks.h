#pragma once
// What rendering needs from the layers above it (the interpreter's pump and flags, the text renderer,
// the layer-kind table), filled in by the shell at start-up. Every hook has a safe default.
#include <cstdint>
#include <functional>

class CDIBSprite;
class CDIBitmap;

namespace lumeno::render {

struct Hooks {
    // The idle pump (messages, sound servicing); false when the game is ending.
    std::function<bool()> pump;
    // Game-state flag Fn (darkening F2021, second level F2034, letterbox F2035/F2036); default 0.
    std::function<uint8_t(int)> flag;
    // Layer kind 0..7 -> sprite slot (kind 1 follows the behind mode: 10 or 16).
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

// The full-screen draw scale and fit origin of the accelerated path (1.0 and 0,0 in a window).
struct DrawFit {
    float scaleX = 1.0f, scaleY = 1.0f;
    int originX = 0, originY = 0;
};
DrawFit& Fit();

}  // namespace lumeno::render
