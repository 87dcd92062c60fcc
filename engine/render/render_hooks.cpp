/*
 * Holds rendering's process-wide state: the hook table the shell fills in, the capture switch with
 * its frame counter and limits, and the draw fit. Each lives in a function-local static, built on
 * first use and shared by every caller.
 */
#include "engine/render/render_hooks.h"

#include "engine/common/engine.h"
#include "engine/render/sprite_slots.h"

namespace lumeno::render {
namespace {
bool g_capture = false;
int g_counter = 0;
}  // namespace

Hooks& RenderHooks() {
    static Hooks hooks;
    return hooks;
}

uint8_t Flag(int n) { return RenderHooks().flag ? RenderHooks().flag(n) : 0; }

// Without a hook, a kind outside 0..7 (for example -1 or 8) falls back to the background slot.
int LayerSlot(int kind) {
    if (RenderHooks().layerSlot) return RenderHooks().layerSlot(kind);
    return kind >= 0 && kind < 8 ? slot::kPositionSlots[kind] : slot::kBackground;
}

bool BackgroundOff() { return Runtime().backgroundOff; }

void SetCaptureMode(bool on) {
    g_capture = on;
    g_counter = 0;
}
bool CaptureMode() { return g_capture; }
CaptureLimits& CaptureLimit() {
    static CaptureLimits limits;
    return limits;
}
int CaptureCounter() { return g_counter; }
void AdvanceCaptureCounter() { ++g_counter; }

DrawFit& Fit() {
    static DrawFit fit;
    return fit;
}

}  // namespace lumeno::render
