/*
 * Restores every layer position's sprite from the state record's layer records, mapping each
 * position to its current slot. Each slot is cleared, and so is the slot above it. The slot is
 * then refilled with rain or with its picture and all of the picture's recorded motion and display
 * settings.
 */
#include "engine/scene/scene_rebuild.h"

#include "engine/render/sprite.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_state.h"
#include "engine/script/interpreter.h"

namespace lumeno::scene {

void RebuildScene(Interpreter& cs, bool brightnessAndAlpha) {
    if (!cs.state) return;
    GameState& s = *cs.state;
    // Position 1 may sit in either slot; the other one is stale after a load.
    Unload(10);
    Unload(16);
    for (int i = 0; i < kPositions; ++i) {
        LayerRecord r(s, i);
        const int slot = SlotOfIndex(s, i);
        Sprite* sp = SpriteAt(slot);
        if (!sp) continue;
        sp->Clear();
        // The slot above is the one a cross-fade parks the old picture in, so it is emptied as
        // well.
        Unload(slot + 1);
        // A rain layer takes the place of a picture: rain is created and nothing else is applied.
        if (r.RainDrops() != 0) {
            sp->CreateRain(r.RainDrops(), r.RainAngle(), r.RainSpeed(), static_cast<uint32_t>(r.RainColour()));
            continue;
        }
        if (!r.HasImage()) continue;
        if (i == 0 && Runtime().backgroundOff) continue;
        // If the picture fails to load, the slot stays cleared and the remaining settings are
        // skipped.
        if (!LoadPictureInto(cs, slot, r.Image(), r.ScrollMode() == 2, false)) continue;
        if (i == 0) {
            SetToneFromBackground(s, r.Image());
        } else {
            ApplyTint(s, slot);
        }
        sp->SetHasAlpha(1);
        sp->SetPosition(r.X(), r.Y());
        // With brightnessAndAlpha false, the layer comes back fully opaque and at full brightness,
        // whatever was recorded.
        sp->SetAlpha(brightnessAndAlpha ? r.Alpha() : 255);
        sp->SetBrightness(brightnessAndAlpha ? r.Brightness() : 255);
        sp->SetVelocity(r.VelocityX(), r.VelocityY());
        sp->SetScrollMode(r.ScrollMode());
        sp->SetRotation(r.Angle());
        sp->SetZoom(r.ZoomX(), r.ZoomY());
        sp->SetZoomMode(r.ZoomMode());
        sp->SetRotationCentreMode(r.RotationCentreMode());
        ApplyLoop(sp, r.LoopMode(), r.LoopInterval());
        // The orbit motion and radius are set only for a nonzero step, but the orbit angle is
        // always applied.
        if (r.OrbitStep() != 0) {
            sp->SetOrbit(r.OrbitStep(), r.OrbitTilt());
            sp->SetOrbitRadius(r.OrbitRadiusX(), r.OrbitRadiusY());
        }
        sp->SetOrbitAngle(r.OrbitAngle());
    }
}

}  // namespace lumeno::scene
