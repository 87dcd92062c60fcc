// The layer record view.
#include "engine/records/layer_record.h"

#include <cstring>

namespace lumeno {

std::string LayerRecord::Image() const {
    // Each position has a fixed 64-byte slot, and strnlen stops a full slot without a zero byte at
    // 64 characters.
    const char* p = reinterpret_cast<const char*>(s_.data() + state::kLayerImage + 64 * i_);
    return std::string(p, strnlen(p, 64));
}

void LayerRecord::SetImage(const std::string& name) { s_.PutText(state::kLayerImage + 64 * i_, 64, name.c_str()); }

// Puts the look back to its defaults: zoom 1.0 on both axes, loop interval 1 and orbit angle 90.
void LayerRecord::Reset() {
    SetX(0);
    SetY(0);
    SetBrightness(255);
    SetAlpha(255);
    SetScrollMode(0);
    SetVelocity(0, 0);
    SetAngle(0);
    SetZoom(1.0f, 1.0f);
    SetZoomMode(0);
    SetRotationCentreMode(0);
    SetLoopMode(0);
    SetLoopInterval(1);
    SetOrbit(0.0f, 0, 0, 0, 90.0f);
    SetRain(0, 0, 0, 0);
}

void LayerRecord::Start(const std::string& name, int x, int y, int vx, int vy, int scroll) {
    // Reset runs before the name and placement are written, so no look from the previous picture
    // carries over.
    Reset();
    SetImage(name);
    SetX(x);
    SetY(y);
    SetVelocity(vx, vy);
    SetScrollMode(static_cast<uint8_t>(scroll));
}

}  // namespace lumeno
