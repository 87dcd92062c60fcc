/*
 * Gives the menu screens bounds-checked access to the engine's sprite and sound arrays, so a bad
 * slot yields null, false or -1 instead of an out-of-range access. On top of that it loads buttons
 * and backgrounds from the cg folder, hit-tests sprites, and fades the whole screen through a
 * black cover sprite while the frame loop keeps running. It also restarts the title music on
 * channel 0. SavedVisibility lets a screen hide a range of slots and later give their visibility
 * back. ShellCalls holds the one set of shell hooks for the program's run.
 */
#include "engine/flow/screen_parts.h"

#include <cstdio>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/title_menu.h"
#include "engine/render/surface.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/scene/layer_state.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"

namespace lumeno::flow {

Sprite* ScreenSprite(int slot) { return slot >= 0 && slot < kSpriteCount ? Engine().sprites[slot] : nullptr; }

SoundBuffer* Channel(int channel) { return channel >= 0 && channel < kSoundBufferCount ? Engine().sounds[channel] : nullptr; }

void ReleaseSlots(int first, int last) {
    for (int n = first; n <= last; ++n)
        if (Sprite* s = ScreenSprite(n)) s->Clear();
}

Sprite* LoadButton(int slot, const char* name, int x, int y) {
    Sprite* s = ScreenSprite(slot);
    if (!s) return nullptr;
    char path[96];
    std::snprintf(path, sizeof path, "cg\\%s.psd", name);
    if (!s->LoadPicture(path, 0)) return nullptr;
    s->SetPosition(x, y);
    s->SetAnimationStopped(1);
    s->SetFrame(0);
    return s;
}

void LoadBackground(Interpreter& cs, int slot, const char* name, bool bmpFirst) {
    if (Runtime().backgroundOff) return;
    Sprite* s = ScreenSprite(slot);
    if (!s) return;
    char first[96], second[96];
    std::snprintf(first, sizeof first, "cg\\%s.%s", name, bmpFirst ? "bmp" : "psd");
    std::snprintf(second, sizeof second, "cg\\%s.%s", name, bmpFirst ? "psd" : "bmp");
    // Only the first name is checked; the second is loaded without a check, so when neither exists
    // LoadPicture fails and the sprite is left unplaced.
    if (s->LoadPicture(cs.FileExists(first, true) ? first : second, 0)) s->SetPosition(0, 0);
}

bool Hit(int slot, int x, int y) {
    Sprite* s = ScreenSprite(slot);
    return s && s->IsLoaded() && s->IsVisible() && s->HitTest(x, y);
}

int VisibleFrame(int slot) {
    Sprite* s = ScreenSprite(slot);
    return s ? s->GetVisibleFrame() : -1;
}

void SetFrame(int slot, int frame) {
    if (Sprite* s = ScreenSprite(slot); s && s->IsLoaded()) s->SetFrame(frame);
}

bool FadeScreen(Interpreter& cs, bool out) {
    Sprite* c = ScreenSprite(slot::kCover);
    // With no cover sprite the fade is skipped, returning false only while closing.
    if (!c || Engine().closing) return !Engine().closing;
    // If the box cannot be made, the fade is skipped and counts as finished.
    if (!c->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0)) return true;
    c->GetBitmap()->Fill(0xFF000000u, 0);
    c->SetVisible(1);
    const int step = scene::EffectStep();
    bool going = true;
    // Alpha moves by EffectStep each frame; for a fade out with step 15 the loop shows 0, 15, ...,
    // 240, and the final 255 is set after the loop.
    for (int v = out ? 0 : 255; out ? v < 255 : v > 0; v += out ? step : -step) {
        c->SetAlpha(v);
        if (FrameIdle(cs, true, true)) {
            going = false;
            break;
        }
        // The decide is consumed so it does not also act on whatever screen comes next; holding
        // fast-forward ends the ramp without consuming anything.
        if (InputEvents & InDecide) {
            InputConsumeAll();
            break;
        }
        if (InputHeld & InFast) break;
    }
    // After a full or cut-short ramp the final alpha is set and one more frame is presented;
    // FrameIdle reporting true there makes the result false.
    if (going) {
        c->SetAlpha(out ? 255 : 0);
        going = !FrameIdle(cs, true, true);
    }
    // Cleared without presenting again: the next frame shows whatever the scene is then.
    c->Clear();
    return going;
}

void FadeOutChannel(int channel, int from) {
    if (SoundBuffer* b = Channel(channel); b && b->IsLoaded()) b->StartFade(from, -5);
}

void RestartTitleMusic() {
    const auto& vol = Settings().Volume;
    SoundBuffer* b = Channel(0);
    if (!b) return;
    // With no title music, channel 0 fades out from the current music volume.
    if (TitleMusic().empty()) {
        FadeOutChannel(0, vol.Bgm);
        return;
    }
    if (!b->LoadStream(TitleMusic().c_str())) return;
    b->SetVolume(vol.Bgm, true);
    if (vol.BgmOn) b->Play(true);
}

void SavedVisibility::SaveAndHide(int firstSlot, int lastSlot) {
    first = firstSlot;
    count = lastSlot - firstSlot + 1;
    // The count is capped at 400, the size of shown; slots past that are neither hidden nor
    // restored.
    for (int k = 0; k < count && k < 400; ++k) {
        Sprite* s = ScreenSprite(first + k);
        shown[k] = s ? s->IsVisible() : 0;
        if (s) s->SetVisible(0);
    }
}

void SavedVisibility::Restore() const {
    for (int k = 0; k < count && k < 400; ++k)
        if (Sprite* s = ScreenSprite(first + k)) s->SetVisible(shown[k]);
}

ScreenHooks& ShellCalls() {
    static ScreenHooks h;
    return h;
}

}  // namespace lumeno::flow
