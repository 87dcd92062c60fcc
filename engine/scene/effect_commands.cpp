// Screen effects: shakes, flashes, whole-screen fades, mosaics, mono, zooms, rotations, orbits, rain,
// the mask wipe, the sky animation and the recorded-only effect bytes. Shakes, flashes, fades,
// mosaics, mono, the whole-scene zoom, the wipe and the sky are never recorded.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/ascii.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_parts.h"
#include "engine/scene/layer_state.h"
#include "engine/text/message.h"
#include "engine/scene/transition.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/host.h"

namespace lumeno::scene {

namespace {

using parts::Place;
using parts::ReadPlace;

constexpr double kPi = 3.14159265358979323846;

LayerRecord Rec(Interpreter& cs, int i) { return LayerRecord(*cs.state, i); }
int Slot(Interpreter& cs, int index) { return SlotOfIndex(*cs.state, index); }
bool GoOn() { return !Engine().closing; }

// A word with a dot is parsed as a decimal by strtod, e.g. "1.5"; any other word goes to
// cs.Evaluate, so variables and integer expressions are accepted.
double ReadReal(Interpreter& cs) {
    std::string w = cs.ReadParam();
    if (w.find('.') != std::string::npos) return std::strtod(w.c_str(), nullptr);
    return cs.Evaluate(w.c_str());
}

// The cut-short test without the click (zooms are not ended by a click).
bool HeldOrSkipping() {
    // Ctrl held, skip mode, or auto mode with the effect-skip setting on.
    return (InputHeld & InFast) || skipMode() || (autoMode() && Settings().Skip.Effect);
}

// ---- shakes -----------------------------------------------------------------------------------

void SetShift(int x, int y) {
    // With no display device the shift is skipped.
    if (DisplayDevice* dib = Engine().display) {
        dib->SetShiftX(x);
        dib->SetShiftY(y);
    }
}

// One shaken frame; false when the shake must stop (closing, title, cut short).
bool ShiftFrame(Interpreter& cs, int x, int y) {
    SetShift(x, y);
    if (!PresentFrame(cs)) return false;
    return !cs.CutShort();
}

bool Shake(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string word = cs.ReadParam();
    int d;
    // The divisor sets the swing: SHAKE_1 divides by 2, SHAKE_2 by 4.
    if (word == "SHAKE_1") d = 2;
    else if (word == "SHAKE_2") d = 4;
    else {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    if (cs.recordOnly) return true;
    int frame = 1;
    // Twenty frames whose shift is the square of n / d, with the sign alternating and starting
    // positive. With SHAKE_1 that is +100, -81, +81, -64 and so on down to 0; with SHAKE_2 it
    // starts at +25.
    for (int n = 20; n >= 1; --n, ++frame) {
        int a = n / d;
        if (!ShiftFrame(cs, 0, frame % 2 ? a * a : -a * a)) break;
    }
    // The screen is put back even when the shake was cut short.
    SetShift(0, 0);
    return GoOn();
}

bool ShakeCycle(Interpreter& cs, const CommandArgs& a) {
    // shake3 keeps the full amplitude on every step, while shake2 lets it fade out.
    const bool fixed = std::string(a.word) == "shake3";
    cs.SkipCommandWord();
    // The swing is the square of the steps left (over a divisor of at least 1): 46340 steps keep it
    // inside 32 bits, and a whole-scene shift never goes past a place.
    int steps = std::min(cs.ReadNumber(), 46340);
    int hold = std::max(1, cs.ReadNumber());
    int ax = ReadPlace(cs);
    int ay = ReadPlace(cs);
    if (cs.recordOnly) return true;
    // The divisor k makes the first fading swing about the requested amplitude. With steps 20 and
    // amp 100, k = 20 / 10 = 2, so the first swing is (20 / 2)^2 = 100, and it shrinks as `left`
    // falls. An amplitude of 0 or less gives k = 1.
    auto k = [&](int amp) {
        if (amp <= 0) return 1;
        int v = static_cast<int>(steps / std::sqrt(static_cast<double>(amp)));
        return v > 0 ? v : 1;
    };
    const int kx = k(ax), ky = k(ay);
    bool going = true;
    // Each step turns a quarter through up, left, down and right (kDir by phase % 4), and each
    // step is held for `hold` frames. An axis with amplitude 0 never moves.
    for (int left = steps, phase = 0; left > 0 && going; --left, ++phase) {
        int X = Place(ax == 0 ? 0 : fixed ? ax : (left / kx) * (left / kx));
        int Y = Place(ay == 0 ? 0 : fixed ? ay : (left / ky) * (left / ky));
        static const int kDir[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
        for (int f = 0; f < hold && going; ++f)
            going = ShiftFrame(cs, kDir[phase % 4][0] * X, kDir[phase % 4][1] * Y);
    }
    SetShift(0, 0);
    return GoOn();
}

bool Scroll(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    std::string word = cs.ReadParam();
    // All three accepted words lead to the same MoveVertically call.
    if (word != "UP" && word != "SCROLL_UP" && word != "SCROLL_DOWN") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    if (cs.recordOnly) return true;
    MoveVertically(cs, Slot(cs, index), 0, 5);
    return GoOn();
}

// ---- screen cover -----------------------------------------------------------------------------

Sprite* Cover() { return SpriteAt(slot::kCover); }

// Makes a scene-sized opaque box of the colour in the cover slot. Nothing happens when the slot
// has no sprite or the box cannot be made.
void ShowCover(uint32_t rgb) {
    Sprite* c = Cover();
    if (!c) return;
    if (!c->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0)) return;
    c->GetBitmap()->Fill(0xFF000000u | (rgb & 0xFFFFFFu), 0);
    c->SetAlpha(255);
    c->SetVisible(1);
}

bool Flash(Interpreter& cs, const CommandArgs& a) {
    // Taken from the command's fixed values: 0 for flash, and 1, 2 or 3 for flash1, flash2 and
    // flash3.
    const int kind = a.Num(1);
    cs.SkipCommandWord();
    if (kind == 0) {
        int r = cs.ReadNumber(), g = cs.ReadNumber(), b = cs.ReadNumber();
        if (cs.recordOnly) return true;
        // A value over 255 is held at 255. Any negative component removes the cover instead of
        // showing it.
        if (r >= 0 && g >= 0 && b >= 0)
            ShowCover((uint32_t(std::min(r, 255)) << 16) | (uint32_t(std::min(g, 255)) << 8) | uint32_t(std::min(b, 255)));
        else if (Cover())
            Cover()->Clear();
        return true;
    }
    // flash1 reads one wait word, flash2 three and flash3 five.
    const int count = kind == 1 ? 1 : kind == 2 ? 3 : 5;
    std::vector<std::string> times;
    for (int k = 0; k < count; ++k) times.push_back(cs.ReadParam());
    if (cs.recordOnly) return true;
    // The first wait shows the white cover; after that odd waits hide it and even waits show it.
    // flash2 therefore goes white, clear, white.
    for (int k = 0; k < count; ++k) {
        if (k == 0) ShowCover(0xFFFFFF);
        else if (Cover()) Cover()->SetVisible(k % 2 == 0);
        // A failed wait returns false at once, and the cover is cleared first so it does not stay
        // on screen.
        if (!cs.Wait(true, true, times[k].c_str(), false)) {
            if (Cover()) Cover()->Clear();
            return false;
        }
        if (Engine().closing || Engine().titleRequested) break;
    }
    // The cover is always taken away at the end, whether the command finished or was broken off.
    if (Cover()) Cover()->Clear();
    return GoOn();
}

// fade_all_out / _in (black) and the white pair: the cover's alpha ramps by the effect step; a
// click or Ctrl ends the ramp.
bool FadeAll(Interpreter& cs, const CommandArgs& a) {
    // 0 and 1 are the black out and in, 2 and 3 the white pair.
    const int kind = a.Num(0);
    cs.SkipCommandWord();
    if (Engine().closing || cs.recordOnly) return true;
    const bool out = kind == 0 || kind == 2;
    ShowCover(kind >= 2 ? 0xFFFFFF : 0x000000);
    Sprite* c = Cover();
    if (!c) return true;
    const int step = EffectStep();
    // A fade out counts alpha up from 0 while it stays below 255, and a fade in counts down from
    // 255 while it stays above 0. With step 16 the fade out shows 0, 16, ... 240; the last value
    // is set after the loop.
    for (int v = out ? 0 : 255; out ? v < 255 : v > 0; v += out ? step : -step) {
        c->SetAlpha(v);
        if (!PresentFrame(cs)) {
            c->Clear();
            return GoOn();
        }
        // The click is consumed so that it does not also advance the text.
        if (InputEvents & InDecide) {
            InputConsumeAll();
            break;
        }
        if (InputHeld & InFast) break;
    }
    // The ramp's end value is shown for one frame before the cover is cleared.
    c->SetAlpha(out ? 255 : 0);
    PresentFrame(cs);
    c->Clear();
    return GoOn();
}

// ---- mosaic, mono -----------------------------------------------------------------------------

bool Mosaic(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // a position number far past the last layer names no sprite; held where the slot sum cannot overflow
    int n = std::clamp(cs.ReadNumber(), -1000, 1000);
    std::string word = cs.ReadParam();
    if (word != "MOSAIC_OUT" && word != "MOSAIC_IN" && word != "MOSAIC_OUTIN") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    if (cs.recordOnly) return true;
    // Position 0 is slot 0 and position n is slot 10 + 2n, e.g. n = 3 gives slot 16.
    const int slot = n == 0 ? 0 : 10 + 2 * n;
    Sprite* sp = SpriteAt(slot);
    // A slot at or past the cover is never pixelated.
    if (!sp || slot >= slot::kCover) return true;
    const int step = EffectStep();
    // Strength rises from 0 by the effect step while under 256 and ends at 255 even when cut
    // short.
    auto up = [&]() {
        for (int s = 0; s < 256; s += step) {
            sp->SetMosaic(s);
            if (!PresentFrame(cs)) return 0;
            if (cs.CutShort()) break;
        }
        sp->SetMosaic(255);
        return 1;
    };
    // Strength falls from 255 toward 0. Cutting the fall short sets 0 at once.
    auto down = [&]() {
        for (int s = 255; s >= 0; s -= step) {
            sp->SetMosaic(s);
            if (!PresentFrame(cs)) return 0;
            if (cs.CutShort()) {
                sp->SetMosaic(0);
                return 2;
            }
        }
        sp->SetMosaic(0);
        return 1;
    };
    if (word == "MOSAIC_OUT") {
        up();
    } else if (word == "MOSAIC_IN") {
        down();
    } else {
        // Up, then down unless the wait was cut short on the way up; it always ends clear.
        bool cut = false;
        // The rise stops below 255 here, and the fall that follows starts again from 255.
        for (int s = 0; s < 255; s += step) {
            sp->SetMosaic(s);
            if (!PresentFrame(cs)) return GoOn();
            if (cs.CutShort()) {
                cut = true;
                break;
            }
        }
        if (!cut) down();
        sp->SetMosaic(0);
    }
    return GoOn();
}

bool Mono(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // Takes a raw slot number, not a position code through IndexOfCode.
    int slot = cs.ReadNumber();
    std::string word = cs.ReadParam();
    if (word != "SET" && word != "RESET") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(slot)) sp->SetMono(word == "SET");
    return true;
}

// ---- zooms ------------------------------------------------------------------------------------

bool WholeZoom(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    std::string word = cs.ReadParam();
    if (word != "ZOOM_OUT" && word != "ZOOM_IN") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    if (cs.recordOnly) return true;
    // Runs fn on the sprite of each position that has a loaded picture, together with that
    // position's record.
    auto each = [&](auto fn) {
        for (int i = 0; i < kPositions; ++i)
            if (Sprite* sp = SpriteAt(Slot(cs, i)); sp && sp->IsLoaded()) fn(sp, Rec(cs, i));
    };
    each([](Sprite* sp, LayerRecord) { sp->SetZoomMode(0); });
    const bool out = word == "ZOOM_OUT";
    // The factor goes 1 to 15 in steps of 0.5 for ZOOM_OUT, or 15 to 1 for ZOOM_IN, which is 29
    // frames. It multiplies each record's own zoom.
    for (float f = out ? 1.0f : 15.0f; out ? f <= 15.0f : f >= 1.0f; f += out ? 0.5f : -0.5f) {
        each([f](Sprite* sp, LayerRecord r) { sp->SetZoom(f * r.ZoomX(), f * r.ZoomY()); });
        if (!PresentFrame(cs)) break;
        if (cs.CutShort()) break;
    }
    // The records are not changed by this command, so each sprite returns to its recorded zoom.
    each([](Sprite* sp, LayerRecord r) { sp->SetZoom(r.ZoomX(), r.ZoomY()); });
    return GoOn();
}

bool Zoom2(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    float zx = static_cast<float>(ReadReal(cs));
    float zy = static_cast<float>(ReadReal(cs));
    // Capped at 100000 frames. The record takes the new zoom and mode even in a record-only run; a
    // negative count stops after that.
    int n = std::min(cs.ReadNumber(), 100000);
    LayerRecord r = Rec(cs, index);
    r.SetZoom(zx, zy);
    r.SetZoomMode(1);
    if (cs.recordOnly || n < 0) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    sp->SetZoomMode(1);
    if (n > 0) {
        float cx = sp->GetZoomX(), cy = sp->GetZoomY();
        // Per-frame change toward the target. Going from 1.0 to 2.0 over n = 4 gives 1.25, 1.5,
        // 1.75 and 2.0.
        const float dx = (zx - cx) / n, dy = (zy - cy) / n;
        for (int k = 0; k < n; ++k) {
            // The min or max keeps each step from going past the target.
            cx = dx > 0 ? std::min(zx, cx + dx) : std::max(zx, cx + dx);
            cy = dy > 0 ? std::min(zy, cy + dy) : std::max(zy, cy + dy);
            sp->SetZoom(cx, cy);
            if (!PresentFrame(cs)) return GoOn();
            if (HeldOrSkipping()) break;
        }
    }
    // Ends exactly on the target even after a break.
    sp->SetZoom(zx, zy);
    PresentFrame(cs);
    return GoOn();
}

// Gives the place of w among the three words. An unknown word is reported and gives 0, so each
// caller's word order decides what the mode numbers mean.
int CentreWord(Interpreter& cs, const std::string& w, const char* m0, const char* m1, const char* m2) {
    if (w == m0) return 0;
    if (w == m1) return 1;
    if (w == m2) return 2;
    cs.ReportBadParameter(w.c_str());
    return 0;
}

bool ZoomSet(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    float zx = static_cast<float>(ReadReal(cs));
    float zy = static_cast<float>(ReadReal(cs));
    int n = cs.ReadNumber();
    int mode = CentreWord(cs, cs.ReadParam(), "DISPLAY_CENTER", "OBJECT_UNDER", "OBJECT_CENTER");
    LayerRecord r = Rec(cs, index);
    r.SetZoom(zx, zy);
    r.SetZoomMode(static_cast<uint8_t>(mode));
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    sp->SetZoomMode(mode);
    // A count of 0 or less sets the zoom at once. Otherwise the sprite gets a target and a
    // per-frame step and the command returns without waiting; zoom_wait waits for it.
    if (n <= 0) {
        sp->SetZoom(zx, zy);
    } else {
        sp->SetZoomTarget(zx, zy);
        sp->SetZoomStep((zx - sp->GetZoomX()) / n, (zy - sp->GetZoomY()) / n);
    }
    return true;
}

bool ZoomWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    // Waits while the sprite still has a zoom step on either axis.
    while (sp && sp->IsLoaded() && (sp->GetZoomStepX() != 0 || sp->GetZoomStepY() != 0)) {
        if (!PresentFrame(cs)) return GoOn();
        if (cs.CutShort()) break;
    }
    // Ends on the zoom held in the record.
    if (sp && sp->IsLoaded()) sp->SetZoom(Rec(cs, index).ZoomX(), Rec(cs, index).ZoomY());
    return true;
}

// ---- rotations and orbits ----------------------------------------------------------------------

bool WholeRotate(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int angle = cs.ReadNumber();
    std::string word = cs.ReadParam();
    if (word != "ROTATE_SET" && word != "ROTATE_MOVE") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    const bool set = word == "ROTATE_SET";
    for (int i = 0; i < kPositions; ++i) {
        LayerRecord r = Rec(cs, i);
        // ROTATE_SET takes the angle as given. ROTATE_MOVE adds it and wraps into 0..359, e.g. 350
        // + 30 gives 20, and 10 - 30 gives ((-20 % 360) + 360) % 360 = 340.
        int v = set ? angle : ((r.Angle() + angle) % 360 + 360) % 360;
        r.SetAngle(static_cast<int16_t>(v));
        // Every position's record is changed, including positions with no picture.
        r.SetRotationCentreMode(2);
    }
    if (cs.recordOnly) return true;
    auto each = [&](auto fn) {
        for (int i = 0; i < kPositions; ++i)
            if (Sprite* sp = SpriteAt(Slot(cs, i)); sp && sp->IsLoaded()) fn(sp, Rec(cs, i));
    };
    each([](Sprite* sp, LayerRecord) { sp->SetRotationCentreMode(2); });
    if (!set && angle > 0) {
        // The turn is animated only for a positive ROTATE_MOVE, at half the effect step (at least
        // 1 degree a frame). For 90 degrees at 8 a frame that is 12 frames; any overshoot is
        // replaced by the recorded angle afterwards.
        const int s = std::max(EffectStep() / 2, 1);
        for (int left = angle; left > 0; left -= s) {
            each([s](Sprite* sp, LayerRecord) { sp->SetRotation(sp->GetRotation() + s); });
            if (!PresentFrame(cs)) return GoOn();
            if (cs.CutShort()) break;
        }
    }
    each([](Sprite* sp, LayerRecord r) { sp->SetRotation(r.Angle()); });
    return true;
}

// Frames a strip may take to come back to its start before rotating: one full picture length at
// its speed, and never more than this.
constexpr int kStripWaitLimit = 600;

bool RotateSet(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int angle = cs.ReadNumber();
    int n = cs.ReadNumber();
    int mode = CentreWord(cs, cs.ReadParam(), "OBJECT_CENTER", "OBJECT_UNDER", "DISPLAY_CENTER");
    LayerRecord r = Rec(cs, index);
    r.SetAngle(static_cast<int16_t>(angle));
    r.SetRotationCentreMode(static_cast<uint8_t>(mode));
    Sprite* sp = SpriteAt(Slot(cs, index));
    // Scroll mode 2, the strip, moves along the rotated direction, so its velocity is recomputed
    // from the angle.
    const bool strip = r.ScrollMode() == 2;
    if (strip) {
        int speed = sp && sp->IsLoaded() ? sp->GetRotationNote() : 0;
        double rad = angle * kPi / 180.0;
        // Converts to 16.16 fixed point, holds the result within int32, and turns NaN into 0. At
        // speed 2 and angle 90, cos gives 0 and -sin * 2 gives -2, so the velocity is (0,
        // -131072).
        auto fixed = [](double v) { return v == v ? static_cast<int>(std::clamp(v * 65536.0, -2147483648.0, 2147483647.0)) : 0; };
        r.SetVelocity(fixed(std::cos(rad) * speed), fixed(-std::sin(rad) * speed));
    }
    if (cs.recordOnly || !sp || !sp->IsLoaded()) return true;
    sp->SetRotationCentreMode(mode);
    // A count of 0 or less turns the sprite at once and gives the strip its new velocity straight
    // away.
    if (n <= 0) {
        sp->SetRotation(static_cast<float>(angle));
        if (strip) sp->SetVelocity(r.VelocityX(), r.VelocityY());
        return true;
    }
    // Under Direct3D a moving strip first waits, for at most kStripWaitLimit frames, until its X
    // is 0 or its home X. It is then stopped while it turns.
    if (strip && Direct3D()) {
        for (int k = 0; k < kStripWaitLimit && sp->GetX() != 0 && sp->GetX() != sp->GetHomeX(); ++k)
            if (!PresentFrame(cs)) return GoOn();
        sp->SetVelocity(0, 0);
    }
    sp->SetRotationTarget(static_cast<float>(angle));
    sp->SetRotationStep((angle - sp->GetRotation()) / n);
    if (strip && Direct3D()) {
        // Waits until the turn is done, giving n + 2 frames at most, then snaps to the angle and
        // lets the strip move again.
        for (int k = 0; k < n + 2 && sp->GetRotationStep() != 0; ++k)
            if (!PresentFrame(cs)) return GoOn();
        sp->SetRotation(static_cast<float>(angle));
        sp->SetVelocity(r.VelocityX(), r.VelocityY());
    }
    return GoOn();
}

bool RotateWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    // Waits while the sprite still has a rotation step.
    while (sp && sp->IsLoaded() && sp->GetRotationStep() != 0) {
        if (!PresentFrame(cs)) return GoOn();
        if (cs.CutShort()) break;
    }
    // Ends on the angle held in the record.
    if (sp && sp->IsLoaded()) sp->SetRotation(Rec(cs, index).Angle());
    return true;
}

bool SinCos(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int rx = ReadPlace(cs), ry = ReadPlace(cs);
    float step = static_cast<float>(ReadReal(cs));
    int tilt = cs.ReadNumber();
    // The record stores the orbit with a fixed 90.0f as its last value; the sprite gets only the
    // step, tilt and radii.
    Rec(cs, index).SetOrbit(step, static_cast<int16_t>(tilt), static_cast<int16_t>(rx), static_cast<int16_t>(ry), 90.0f);
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(Slot(cs, index)); sp && sp->IsLoaded()) {
        sp->SetOrbit(step, tilt);
        sp->SetOrbitRadius(rx, ry);
    }
    return true;
}

bool SinCosStart(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    float angle = static_cast<float>(ReadReal(cs));
    Rec(cs, index).SetOrbitAngle(angle);
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(Slot(cs, index)); sp && sp->IsLoaded()) sp->SetOrbitAngle(angle);
    return true;
}

// ---- rain -------------------------------------------------------------------------------------

bool Rain(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int drops = cs.ReadNumber();
    int angle = cs.ReadNumber();
    int speed = cs.ReadNumber();
    std::string cw = cs.ReadParam();
    // A word starting with '#' is read as hexadecimal, e.g. "#FF0000" gives 0xFF0000. Any other
    // word goes to cs.Evaluate.
    uint32_t colour = cw.size() > 1 && cw[0] == '#' ? static_cast<uint32_t>(std::strtoul(cw.c_str() + 1, nullptr, 16))
                                                    : static_cast<uint32_t>(cs.Evaluate(cw.c_str()));
    LayerRecord r = Rec(cs, index);
    // The record is reset and its picture cleared, so rain takes the place of whatever the
    // position held.
    r.Reset();
    r.SetImage("");
    // In the record the drops and angle are cut to 16 bits and the speed to 8; the sprite gets the
    // full values.
    r.SetRain(static_cast<int16_t>(drops), static_cast<int16_t>(angle), static_cast<uint8_t>(speed),
              static_cast<int32_t>(colour));
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp) return true;
    // Zero drops clears the sprite.
    if (drops != 0) sp->CreateRain(drops, angle, speed, colour);
    else sp->Clear();
    return true;
}

// ---- mask wipe --------------------------------------------------------------------------------

// Copies a picture's first frame into a 1024x600 buffer; the part outside the picture stays `fill`.
std::vector<uint32_t> SceneSized(Surface& bm, uint32_t fill) {
    std::vector<uint32_t> out(size_t(kSceneWidth) * kSceneHeight, fill);
    int pitch = 0;
    uint32_t* px = nullptr;
    // When the lock fails the whole buffer stays `fill`. The pitch is in bytes, so each row is
    // addressed through a byte pointer.
    if (bm.Lock(0, &pitch, &px) != 0 || !px) return out;
    const int w = std::min(bm.GetWidth(), kSceneWidth), h = std::min(bm.GetHeight(), kSceneHeight);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * kSceneWidth], reinterpret_cast<uint8_t*>(px) + size_t(y) * pitch, size_t(w) * 4);
    bm.Unlock(0);
    return out;
}

bool MaskWipe(Interpreter& cs, const CommandArgs& a) {
    // ef2's fixed values supply the mode word. effect reads the mode and a value word from the
    // script, and the value word is ignored.
    const bool fixedWords = a.Num(0) != 0;
    cs.SkipCommandWord();
    std::string mode = fixedWords ? a.Text(1) : cs.ReadParam();
    if (!fixedWords) cs.ReadParam();  // the value word
    std::string maskName = ResolveName(cs, cs.ReadParam());
    std::string bg = ResolveName(cs, cs.ReadParam());
    GameState& s = *cs.state;
    // The records first: a replay or a record-only run rebuilds the scene from them.
    if (!bg.empty() && Callbacks().markSeen) Callbacks().markSeen(bg);
    // Layer 0 takes the new background and layers 1 to 3 are emptied before anything is drawn.
    Rec(cs, 0).Start(bg, 0, 0);
    for (int i : {1, 2, 3}) Rec(cs, i).Start("", 0, 0);
    if (cs.recordOnly) {
        // A record-only run also zeroes the effect state byte.
        s.PutU8(state::kEffectState, 0);
        return true;
    }
    // Half the effect speed, since the wipe is a slow one; the mask is read as plain pixels.
    const int step = std::max(EffectStep() / 2, 1);
    std::string maskPath;
    if (!FindPicture(cs, maskName, false, &maskPath)) return true;
    Surface maskBm;
    {
        auto m = Engine().renderMode;
        // Set only around the load and put back whether the load worked or not.
        Engine().renderMode = RenderMode::Software;  // only the pixels are needed
        bool ok = maskBm.LoadImage(maskPath.c_str(), 1);
        Engine().renderMode = m;
        if (!ok) return true;
    }
    // A mask of another size is reported but still used. Where it falls short, the padding is 0,
    // whose green opens on the first frame.
    if (maskBm.GetWidth() != kSceneWidth || maskBm.GetHeight() != kSceneHeight) cs.ReportBadParameter(maskPath.c_str());
    std::vector<uint32_t> mask = SceneSized(maskBm, 0);
    // The new background waits hidden in the wipe's slot; a missing name wipes to black.
    Sprite* work = SpriteAt(slot::kWipePicture);
    if (!work) return true;
    if (bg.empty()) {
        work->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0);
    } else {
        if (!LoadPictureInto(cs, slot::kWipePicture, bg, false, true)) return true;
        if (work->GetWidth() != kSceneWidth || work->GetHeight() != kSceneHeight) cs.ReportBadParameter(bg.c_str());
    }
    work->SetPosition(0, 0);
    work->SetVisible(0);
    // The message window goes away for the wipe and comes back after it.
    const bool hid = MessageWindowShown();
    if (hid) HideMessageWindow();
    // One frame is shown with the message window gone before the wipe starts.
    if (!PresentFrame(cs)) return GoOn();
    // Something to wipe over: the frozen scene, else a black background.
    if (!SlotLoaded(slot::kBackground)) {
        if (SlotLoaded(slot::kWork)) SwapSprites(slot::kBackground, slot::kWork);
        else if (Sprite* b = SpriteAt(slot::kBackground)) b->CreateBox(kSceneWidth, kSceneHeight, 1, 0, 0);
    }
    // The wipe: the new picture shows where the mask's green is at most the threshold.
    if (mode != "FADE_IN") {
        cs.ReportBadParameter(mode.c_str());
    } else if (Surface* wb = work->GetBitmap()) {
        std::vector<uint32_t> pic = SceneSized(*wb, 0xFF000000u);
        // A pixel opens when its mask green byte (bits 8..15) is at most the threshold. A green of
        // 0x80 opens once the threshold reaches 128.
        auto opens = [&](size_t i, int th) { return int((mask[i] >> 8) & 0xFF) <= th; };
        DisplayDevice* dib = Engine().display;
        Surface* back = dib && !dib->GetDevice() ? dib->GetBackBuffer() : nullptr;
        std::function<void(int)> paint;
        if (back && back->GetBits(0)) {
            // Software mode paints the composed frame itself, so the characters above the background
            // are wiped away with it; frames only repaint that buffer until the wipe ends.
            dib->HoldBackBuffer(true);
            uint32_t* px = back->GetBits(0);
            // Opened pixels are copied straight into the back buffer. The threshold only grows, so
            // an opened pixel never closes again.
            paint = [&, px](int th) {
                for (size_t i = 0; i < pic.size(); ++i)
                    if (opens(i, th)) px[i] = pic[i];
            };
        } else {
            // Accelerated mode has no such buffer: the wipe slot's own alpha shows the picture.
            const int w = std::min(wb->GetWidth(), kSceneWidth), h = std::min(wb->GetHeight(), kSceneHeight);
            work->SetHasAlpha(1);
            work->SetVisible(1);
            paint = [&, w, h](int th) {
                int pitch = 0;
                uint32_t* px = nullptr;
                if (wb->Lock(0, &pitch, &px) != 0 || !px) return;
                for (int y = 0; y < h; ++y) {
                    uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + size_t(y) * pitch);
                    const uint32_t* p = &pic[size_t(y) * kSceneWidth];
                    for (int x = 0; x < w; ++x)
                        row[x] = opens(size_t(y) * kSceneWidth + x, th) ? p[x] : (p[x] & 0xFFFFFFu);
                }
                wb->Unlock(0);
            };
        }
        bool presented = true;
        // Thresholds 0, step, 2 x step and so on up to 255, one frame each.
        for (int th = 0; th < 256; th += step) {
            paint(th);
            if (!(presented = PresentFrame(cs))) break;
            if (Engine().titleRequested || cs.CutShort()) break;
        }
        // 255 opens every pixel, so the whole picture is shown even when the wipe was cut short.
        paint(255);
        // Only software mode held the back buffer, so only it lets go here.
        if (back) dib->HoldBackBuffer(false);
        if (!presented) return GoOn();
    }
    // The new background takes its place as layer 0 and the characters go.
    LoadLayer(cs, 0, bg, "FADE_SET", {});
    SetToneFromBackground(s, bg);
    for (int sl : {slot::kCentreBehind, slot::kLeft, slot::kRight}) Unload(RedirectSlot(s, sl));
    if (hid) ShowMessageWindow();
    return GoOn();
}

// ---- sky ----------------------------------------------------------------------------------------

bool BlueSky(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    if (cs.recordOnly) return true;
    struct Part {
        int slot, y;
        const char* file;
    };
    // Three parts stacked at y 200, 272 and 345, each played once.
    const Part parts[3] = {{slot::kSky[0], 200, "cg\\BlueSky1.psd"},
                           {slot::kSky[1], 272, "cg\\BlueSky2.psd"},
                           {slot::kSky[2], 345, "cg\\BlueSky3.psd"}};
    Sprite* sp[3];
    for (int k = 0; k < 3; ++k) {
        sp[k] = SpriteAt(parts[k].slot);
        // A part that is missing or fails to load ends the command.
        if (!sp[k] || !cs.FileExists(parts[k].file, false) || !sp[k]->LoadPicture(parts[k].file, k != 0)) return true;
        sp[k]->SetPosition(0, parts[k].y);
        sp[k]->SetPlayOnce(1);
        sp[k]->SetAnimationStopped(0);
    }
    for (;;) {
        // A true FrameIdle ends the command at once, without clearing the parts.
        if (FrameIdle(cs, true, false)) return GoOn();
        if (InputEvents & InDecide) {
            InputConsumeAll();
            break;
        }
        // The next part appears once the current one is within 44 frames of its last, so the parts
        // overlap.
        for (int k = 0; k < 2; ++k)
            if (sp[k]->GetFrame() >= sp[k]->GetLastFrameIndex() - 44) sp[k + 1]->SetVisible(1);
        for (int k = 0; k < 3; ++k)
            if (sp[k]->IsLastFrame()) sp[k]->SetVisible(0);
        // Ends when the third part reaches its last frame, or on a click.
        if (sp[2]->IsLastFrame()) break;
    }
    for (auto* p : sp) p->Clear();
    return true;
}

// ---- recorded-only bytes, capture ---------------------------------------------------------------

uint32_t g_bgEffectTime = 0;

bool BgEffect(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // bg_effect_on and bg_effect_off take 1 or 0 from their fixed values; bg_effect reads the
    // value from the script.
    int v = a.Num(0) ? a.Num(1) : cs.ReadNumber();
    cs.state->PutU8(state::kEffectState, static_cast<uint8_t>(v));
    // Seconds of the platform clock, taken only when the effect is turned on.
    if (v != 0) g_bgEffectTime = platform::TimeGetTime() / 1000;
    return true;
}

bool SetEffect(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int v = cs.ReadNumber();
    // Positions up to 4 share the first byte; every later position uses the next one.
    size_t at = index <= 4 ? off::kSetEffect : off::kSetEffect + 1;
    // Packs the position in the high nibble and the value in the low one, e.g. position 2 with
    // value 5 gives 0x25. A value of 0 writes 0.
    cs.state->PutU8(at, v == 0 ? 0 : static_cast<uint8_t>((index << 4) | (v & 0x0F)));
    // The record is reset for any value.
    Rec(cs, index).Reset();
    if (v == 0) {
        // The value 0 takes the layer away.
        Rec(cs, index).SetImage("");
        if (!cs.recordOnly) Unload(Slot(cs, index));
    }
    return true;
}

bool HighContrast(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    std::string word = cs.ReadParam();
    if (word != "MODE_NONE" && word != "MODE_HIGH") {
        cs.ReportBadParameter(word.c_str());
        return true;
    }
    // MODE_HIGH asks for capture and MODE_NONE asks it to stop, each for the position's slot.
    if (DisplayDevice* dib = Engine().display) dib->RequestCapture(word == "MODE_HIGH", Slot(cs, index));
    return true;
}

bool Capture(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    // capture_start passes true and capture_end false.
    render::SetCaptureMode(a.Num(0) != 0);
    return true;
}

}  // namespace

namespace {

using namespace fix;

// Effects of the whole screen.
constexpr CommandRow kEffectCommands[] = {
    {"mono", {}, "ss", H, Mono},
    {"mosaic", {}, "ss", H, Mosaic},
    {"scroll", {}, "ss", H, Scroll},
    {"shake", {}, "s", H, Shake},
    {"shake2", {}, "ssss", H, ShakeCycle},
    {"shake3", {}, "ssss", H, ShakeCycle},
    {"fade_all_out", {I(0)}, "", H, FadeAll},
    {"fade_all_in", {I(1)}, "", H, FadeAll},
    {"fade_all_white_out", {I(2)}, "", H, FadeAll},
    {"fade_all_white_in", {I(3)}, "", H, FadeAll},
    {"flash", {I(0), I(0)}, "sss", K, Flash},
    {"flash1", {I(1), I(1)}, "s", K, Flash},
    {"flash2", {I(1), I(2)}, "sss", K, Flash},
    {"flash3", {I(1), I(3)}, "sssss", K, Flash},
    {"zoom", {}, "s", H, WholeZoom},
    {"zoom2", {}, "ssss", H, Zoom2},
    {"zoom_set", {}, "sssss", K, ZoomSet},
    {"zoom_wait", {}, "s", H, ZoomWait},
    {"rotate", {}, "ss", H, WholeRotate},
    {"rotate_set", {}, "ssss", K, RotateSet},
    {"rotate_wait", {}, "s", H, RotateWait},
    {"effect", {I(0), S("FADE_IN"), S("255")}, "ssss", K, MaskWipe},
    {"ef2", {I(1), S("FADE_IN"), S("255")}, "ss", H, MaskWipe},
    {"bg_effect_on", {I(1), I(1)}, "", K, BgEffect},
    {"bg_effect_off", {I(1), I(0)}, "", K, BgEffect},
    {"bg_effect", {I(0), I(0)}, "s", K, BgEffect},
    {"blue_sky", {}, "", K, BlueSky},
    {"set_effect", {}, "ss", K, SetEffect},
    {"rain", {}, "sssss", K, Rain},
    {"sin_cos", {}, "sssss", K, SinCos},
    {"sin_cos_start", {}, "ss", K, SinCosStart},
    {"capture_start", {I(1)}, "", K, Capture},
    {"capture_end", {I(0)}, "", K, Capture},
    {"high_contrast", {}, "ss", K, HighContrast},
};

}  // namespace

// Adds each row of kEffectCommands. The braces hold the fixed values handlers read with a.Num and
// a.Text; for example flash2's {I(1), I(2)} gives Flash a.Num(1) = 2, which means three wait
// words.
void RegisterEffectCommands() { RegisterCommands(kEffectCommands); }

}  // namespace lumeno::scene
