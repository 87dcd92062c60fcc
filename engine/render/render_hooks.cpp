#include "engine/render/render_hooks.h"

#include "engine/common/engine.h"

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

int LayerSlot(int kind) {
    if (RenderHooks().layerSlot) return RenderHooks().layerSlot(kind);
    static const int slots[8] = {0, 16, 12, 14, 18, 2, 4, 6};
    return kind >= 0 && kind < 8 ? slots[kind] : 0;
}

bool BackgroundOff() { return Runtime().backgroundOff; }

void SetCaptureMode(bool on) {
    g_capture = on;
    g_counter = 0;
}
bool CaptureMode() { return g_capture; }
int CaptureCounter() { return g_counter; }
void AdvanceCaptureCounter() { ++g_counter; }

DrawFit& Fit() {
    static DrawFit fit;
    return fit;
}

}  // namespace lumeno::render
