// Layer motions and looks: moves, alpha and brightness, tints, animation loops, the scene fades,
// masks and the back buffer, the default character positions, the four-character swaps and slides,
// and all_wait's queries.
#include "engine/scene/layer_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/surface.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/scene/layer_state.h"
#include "engine/scene/transition.h"
#include "engine/script/commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/scene/layer_parts.h"

namespace lumeno::scene {

namespace {

using namespace parts;

// ---- motions ----------------------------------------------------------------------------------

}  // namespace

// Moves a sprite vertically by step pixels per frame until it reaches or passes y; false on quitting.
bool MoveVertically(Interpreter& cs, int slot, int target, int step) {
    Sprite* sp = SpriteAt(slot);
    // Without a loaded sprite there is nothing to move, and this counts as success.
    if (!sp || !sp->IsLoaded()) return true;
    int y = sp->GetY();
    target = Place(target);
    step = std::clamp(step, -10000, 10000);
    // The step is turned to point towards the target. The 64-bit product keeps the sign test from
    // overflowing, and a zero step becomes ±1. For example, y 100, target 40 and step 15 give -15:
    // 85, 70, 55, then 40 by clamping.
    if (step == 0 || int64_t(target - y) * step < 0) step = target >= y ? std::abs(step) : -std::abs(step);
    if (step == 0) step = target >= y ? 1 : -1;
    while (y != target) {
        y += step;
        // Passing the target clamps to it, so the loop ends on an exact value.
        if ((step > 0 && y >= target) || (step < 0 && y <= target)) y = target;
        sp->SetPosition(sp->GetX(), y);
        if (!PresentFrame(cs)) return false;
        if (cs.CutShort()) break;
    }
    // After cutting short, the sprite is still put on the target.
    sp->SetPosition(sp->GetX(), target);
    return true;
}

namespace {

// Only the sprite moves: no record is written, so record-only does nothing here.
bool MoveYPosi(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int y = ReadPlace(cs);
    int step = cs.ReadNumber();
    if (cs.recordOnly) return true;
    MoveVertically(cs, Slot(cs, index), y, step);
    return GoOn();
}

// The records take the goal first. The sprite then moves in 16.16 fixed point.
bool MoveXYPosi(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int tx = ReadPlace(cs);
    int ty = ReadPlace(cs);
    int frames = cs.ReadNumber();
    Rec(cs, index).SetX(tx);
    Rec(cs, index).SetY(ty);
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    if (frames > 0) {
        // For example, x 0 to 100 over 4 frames gives dx = 25<<16. Frames show 25, 50 and 75, the
        // fourth step reaches 100 and the loop breaks, and the final SetPosition places it
        // exactly. Frames ≤ 0 jump straight there.
        int64_t x = int64_t(sp->GetX()) << 16, y = int64_t(sp->GetY()) << 16;
        const int64_t gx = int64_t(tx) << 16, gy = int64_t(ty) << 16;
        const int64_t dx = (gx - x) / frames, dy = (gy - y) / frames;
        for (;;) {
            x += dx;
            y += dy;
            bool doneX = dx == 0 || (dx > 0 ? x >= gx : x <= gx);
            bool doneY = dy == 0 || (dy > 0 ? y >= gy : y <= gy);
            // The loop ends as soon as either moving axis reaches its goal, or when neither axis
            // moves. The SetPosition after the loop puts both axes on the goal.
            if ((dx != 0 && doneX) || (dy != 0 && doneY) || (dx == 0 && dy == 0)) break;
            sp->SetPosition(int(x >> 16), int(y >> 16));
            // Quitting ends through GoOn without the final placing.
            if (!PresentFrame(cs)) return GoOn();
            if (cs.CutShort()) break;
        }
    }
    sp->SetPosition(tx, ty);
    return GoOn();
}

bool MoveXYSet(Interpreter& cs, const CommandArgs& a) {
    // Only move_xyset2 reads the three orbit values at the end.
    const bool orbit = std::string(a.word) == "move_xyset2";
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int tx = ReadPlace(cs);
    int ty = ReadPlace(cs);
    int frames = cs.ReadNumber();
    // brightness and alpha steps: a step of a whole range already gets there in one frame
    int bdir = std::clamp(cs.ReadNumber(), -255, 255);
    int adir = std::clamp(cs.ReadNumber(), -255, 255);
    int rx = 0, ry = 0;
    double ostep = 0;
    if (orbit) {
        rx = ReadPlace(cs);
        ry = ReadPlace(cs);
        ostep = ReadReal(cs);
    }
    // The record holds the end state: brightness and alpha go to 255 or 0 by the sign of their
    // steps, and scrolling and velocity are turned off.
    LayerRecord r = Rec(cs, index);
    r.SetX(tx);
    r.SetY(ty);
    if (bdir) r.SetBrightness(bdir > 0 ? 255 : 0);
    if (adir) r.SetAlpha(adir > 0 ? 255 : 0);
    r.SetScrollMode(0);
    r.SetVelocity(0, 0);
    if (orbit) r.SetOrbit(static_cast<float>(ostep), 0, static_cast<int16_t>(rx), static_cast<int16_t>(ry), 90.0f);
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    sp->SetScrollMode(0);
    if (orbit) {
        sp->SetOrbit(static_cast<float>(ostep), 0);
        sp->SetOrbitRadius(rx, ry);
    }
    // The sprite moves itself towards the move target at a 16.16 velocity. For example, 100 pixels
    // over 4 frames gives 100 * 65536 / 4 = 1638400, which is 25 pixels a frame. A ramped
    // brightness or alpha starts from the opposite end.
    if (frames > 0) {
        if (bdir) {
            sp->SetBrightness(bdir > 0 ? 0 : 255);
            sp->SetBrightnessStep(bdir);
        }
        if (adir) {
            sp->SetAlpha(adir > 0 ? 0 : 255);
            sp->FadeTo(adir > 0 ? 255 : 0, adir);
        }
        sp->SetMoveTarget(tx, ty);
        sp->SetVelocity(static_cast<int>(int64_t(tx - sp->GetX()) * 65536 / frames),
                        static_cast<int>(int64_t(ty - sp->GetY()) * 65536 / frames));
    } else {
        sp->SetVelocity(0, 0);
        sp->SetPosition(tx, ty);
        sp->SetBrightness(r.Brightness());
        sp->SetAlpha(r.Alpha());
    }
    // The command does not wait; move_xywait does.
    return true;
}

// Motion or an alpha or brightness ramp counts as busy here. Zoom and rotation steps are checked
// only in LayersBusy.
bool SpriteBusy(Sprite* sp) {
    return sp && sp->IsLoaded() &&
           (sp->GetVelocityX() != 0 || sp->GetVelocityY() != 0 || sp->GetAlphaStep() != 0 ||
            sp->GetBrightnessStep() != 0);
}

bool MoveXYWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    // The wait applies only to a non-scrolling sprite. Afterwards, LayersFinish snaps every
    // non-scrolling layer to its record.
    while (SpriteBusy(sp) && sp->GetScrollMode() == 0) {
        if (!PresentFrame(cs)) return GoOn();
        if (cs.CutShort()) break;
    }
    LayersFinish(cs);
    return true;
}

// ---- brightness and alpha ----------------------------------------------------------------------

bool SetFade(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    // The value is clamped to 0..255 and set at once on the record and on any sprite in the slot.
    int v = std::clamp(cs.ReadNumber(), 0, 255);
    Rec(cs, index).SetBrightness(static_cast<uint8_t>(v));
    if (!cs.recordOnly)
        if (Sprite* sp = SpriteAt(Slot(cs, index))) sp->SetBrightness(v);
    return true;
}

bool SetAllFade(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // The parameter is read and discarded.
    cs.ReadParam();
    return true;
}

bool SetAlpha(Interpreter& cs, const CommandArgs& a) {
    // set_alpha2 ramps one step a frame. set_alpha sets the value at once.
    const bool ramp = a.Num(0) != 0;
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int target = std::clamp(cs.ReadNumber(), 0, 255);
    // The step's sign is dropped, and the direction comes from the current and target values.
    int step = ramp ? std::abs(std::clamp(cs.ReadNumber(), -255, 255)) : 0;
    Rec(cs, index).SetAlpha(static_cast<uint8_t>(target));
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    if (ramp && step > 0) {
        int v = sp->GetAlpha();
        while (v != target) {
            // For example, alpha 0, target 100 and step 30 give 30, 60, 90 and 100, over four
            // presented frames.
            v = v < target ? std::min(target, v + step) : std::max(target, v - step);
            sp->SetAlpha(v);
            if (!PresentFrame(cs)) return GoOn();
            if (cs.CutShort()) break;
        }
    }
    sp->SetAlpha(target);
    return GoOn();
}

bool Alpha(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    int target = std::clamp(cs.ReadNumber(), 0, 255);
    // A third parameter starting with "/" is a frame count. Anything else is evaluated as a step
    // per frame.
    std::string third = cs.ReadParam();
    LayerRecord r = Rec(cs, index);
    int step;
    if (!third.empty() && third[0] == '/') {
        int frames = cs.Evaluate(third.c_str() + 1);
        // The difference is measured from the recorded alpha, not the sprite's. For example,
        // record 0 and target 255 over "/10" give step 25. Over "/300" the step would be 0, so it
        // becomes 1. "/0" gives 0 and sets the value directly.
        int diff = target - r.Alpha();
        step = frames == 0 ? 0 : diff / frames;
        if (frames != 0 && step == 0 && diff != 0) step = diff > 0 ? 1 : -1;
    } else {
        step = std::clamp(cs.Evaluate(third.c_str()), -255, 255);
    }
    r.SetAlpha(static_cast<uint8_t>(target));
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return true;
    if (step != 0) {
        // The script's sign stands: a step away from the target passes it on the next frame, and
        // passing the target ends the ramp there.
        sp->FadeTo(target, step);
    } else {
        sp->SetAlpha(target);
    }
    // Alpha only starts the ramp; alpha_wait waits for it.
    return true;
}

bool AlphaWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    while (sp && sp->IsLoaded() && sp->GetAlphaStep() != 0) {
        if (!PresentFrame(cs)) return GoOn();
        if (cs.CutShort()) break;
    }
    // After the wait, or after cutting short, the sprite takes the recorded target.
    if (sp && sp->IsLoaded()) sp->SetAlpha(Rec(cs, index).Alpha());
    return true;
}

bool LoopChange(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    double speed = ReadReal(cs);
    std::string third = cs.ReadParam();
    const char* t = third.c_str();
    // A leading "/" is accepted and skipped.
    if (*t == '/') ++t;
    int apply = cs.Evaluate(t);
    LayerRecord r = Rec(cs, index);
    // The direction comes from the recorded angle, so only the speed changes. The velocity is
    // recorded even when apply is nonzero, and only apply 0 puts it on the sprite now.
    double rad = r.Angle() * kPi / 180.0;
    int vx = Fixed(std::cos(rad) * speed);
    int vy = Fixed(-std::sin(rad) * speed);
    r.SetVelocity(vx, vy);
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(Slot(cs, index)); sp && sp->IsLoaded()) {
        sp->SetRotationNote(static_cast<int>(std::clamp(speed, -32768.0, 32767.0)));
        if (apply == 0) sp->SetVelocity(vx, vy);
    }
    return true;
}

// ---- animation --------------------------------------------------------------------------------

}  // namespace

void ApplyLoop(Sprite* sp, int mode, int interval) {
    if (!sp || !sp->IsLoaded()) return;
    // Mode 0 stops the animation and mode 1 plays it once. Mode 2 clears both flags, so it loops.
    sp->SetAnimationStopped(mode == 0);
    sp->SetPlayOnce(mode == 1);
    sp->SetFrameDelay(std::clamp(interval, 1, 255));
}

namespace {

bool SpLoop(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    std::string word = cs.ReadParam();
    int interval = std::clamp(cs.ReadNumber(), 1, 255);
    int mode = 0;
    if (word == "LOOP_STOP") mode = 0;
    else if (word == "LOOP_NONE") mode = 1;
    else if (word == "LOOP") mode = 2;
    else cs.ReportBadParameter(word.c_str());
    Rec(cs, index).SetLoopMode(static_cast<uint8_t>(mode));
    Rec(cs, index).SetLoopInterval(static_cast<uint8_t>(interval));
    if (!cs.recordOnly) ApplyLoop(SpriteAt(Slot(cs, index)), mode, interval);
    return true;
}

bool SpWait(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    Sprite* sp = SpriteAt(Slot(cs, index));
    // Cutting short jumps the animation to its last frame.
    while (sp && sp->IsLoaded() && !sp->IsLastFrame()) {
        if (!PresentFrame(cs)) return GoOn();
        if (cs.CutShort()) {
            sp->SetFrame(sp->GetLastFrameIndex());
            break;
        }
    }
    return true;
}

// ---- fades of the scene --------------------------------------------------------------------------

bool SceneFade(Interpreter& cs, const CommandArgs& a) {
    // The fade/fo/fi rows set whole and include slot 0. The sp_ rows fade only slots 10, 12 and
    // 14. Argument 3 is a divisor passed to Transition: fo2 and fi2 use 2, and values ≤ 0 become
    // 1.
    const bool whole = a.Num(0) != 0;
    const int divisor = a.Num(3) > 0 ? a.Num(3) : 1;
    cs.SkipCommandWord();
    std::string mode = a.Given(2) ? a.Text(2) : cs.ReadParam();
    if (!IsTransitionMode(mode)) {
        cs.ReportBadParameter(mode.c_str());
        return true;
    }
    GameState& s = *cs.state;
    // Only FADE_OUT changes records. A whole fade clears the images, effect state, pan target and
    // rain. A partial fade empties only 1–3.
    if (mode == "FADE_OUT") {
        if (whole) {
            for (int i : {0, 1, 2, 3, 5, 6, 7}) Empty(cs, i);
            s.PutU8(state::kEffectState, 0);
            s.PutI16(state::kPanTarget, 0);
            for (int i = 0; i < kPositions; ++i) Rec(cs, i).SetRain(0, 0, 0, 0);
        } else {
            for (int i : {1, 2, 3}) Empty(cs, i);
        }
    }
    if (cs.recordOnly) return true;
    if (whole) Transition(cs, mode, 0, 10, 12, 14, divisor);
    else Transition(cs, mode, 10, 12, 14, -1, divisor);
    return GoOn();
}

// ---- tints and defaults ------------------------------------------------------------------------

bool SetHsv(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int h = cs.ReadNumber(), sa = cs.ReadNumber(), v = cs.ReadNumber();
    GameState& s = *cs.state;
    // The hue is stored halved, so 200 becomes 100. Each value is then cut to a signed byte.
    s.PutU8(off::kHsv123, static_cast<uint8_t>(static_cast<int8_t>(h / 2)));
    s.PutU8(off::kHsv123 + 1, static_cast<uint8_t>(static_cast<int8_t>(sa)));
    s.PutU8(off::kHsv123 + 2, static_cast<uint8_t>(static_cast<int8_t>(v)));
    return true;
}

bool SetRgb(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    int r = cs.ReadNumber(), g = cs.ReadNumber(), b = cs.ReadNumber();
    GameState& s = *cs.state;
    // set_rgb4 writes tint 4, and set_rgb2 writes tint 1–3. The set_rgb_exN rows pass N as the
    // preset number.
    if (a.Num(0) == 0) {
        s.PutU8(off::kTint4, static_cast<uint8_t>(static_cast<int8_t>(r)));
        s.PutU8(off::kTint4 + 1, static_cast<uint8_t>(static_cast<int8_t>(g)));
        s.PutU8(off::kTint4 + 2, static_cast<uint8_t>(static_cast<int8_t>(b)));
    } else if (a.Num(1) == 0) {
        SetTint123(s, r, g, b);
    } else {
        SetTonePreset(a.Num(1), r, g, b);
    }
    return true;
}

bool DefSp(Interpreter& cs, const CommandArgs& a) {
    cs.SkipCommandWord();
    int x = cs.ReadNumber();
    int which = std::clamp(a.Num(0), 0, 4);
    // Each default x is an int16, so the choice selects offset 2 * which. For example,
    // def_sp_left3 writes at offset 6.
    cs.state->PutI16(off::kDefSpX + 2 * which, static_cast<int16_t>(x));
    return true;
}

bool Mask(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int top = cs.ReadNumber(), bottom = cs.ReadNumber();
    // Both edges are stored divided by 8, so 100 becomes 12.
    cs.state->PutU8(off::kMaskTop, static_cast<uint8_t>(top / 8));
    cs.state->PutU8(off::kMaskBottom, static_cast<uint8_t>(bottom / 8));
    return true;
}

// ---- hidden preload, frozen scene, slides ------------------------------------------------------

bool BackLoad(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    // The name comes before the position code here, unlike the other layer commands. back_disp
    // later sets the sprite visible.
    std::string name = ReadName(cs);
    int index = IndexOfCode(cs.ReadNumber());
    Rec(cs, index).Start(name, 0, 0);
    if (cs.recordOnly) return true;
    int slot = Slot(cs, index);
    if (name.empty()) {
        Unload(slot);
    } else if (LoadPictureInto(cs, slot, name, true, true)) {
        ApplyTint(*cs.state, slot);
        SpriteAt(slot)->SetHasAlpha(1);
    }
    return true;
}

bool BackDisp(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    int index = IndexOfCode(cs.ReadNumber());
    if (cs.recordOnly) return true;
    if (Sprite* sp = SpriteAt(Slot(cs, index)); sp && sp->IsLoaded()) sp->SetVisible(1);
    return true;
}

// These are the sprite slots trans_sp4 clears. Slots 8 and 9 are not in the list.
constexpr int kLayerSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

bool TransSp4(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    GameState& s = *cs.state;
    // Every record loses its image and its rain drop count. The rain angle, speed and colour are
    // kept.
    s.PutU8(state::kEffectState, 0);
    for (int i = 0; i < kPositions; ++i) {
        Rec(cs, i).SetImage("");
        Rec(cs, i).SetRain(0, Rec(cs, i).RainAngle(), Rec(cs, i).RainSpeed(), Rec(cs, i).RainColour());
    }
    if (cs.recordOnly) return true;
    if (Runtime().backgroundOff) Unload(0);
    Sprite* frozen = SpriteAt(slot::kWork);
    // Unless fast input or skip mode is active, the scene is copied into the work sprite. Direct3D
    // renders it in one call. Otherwise each loaded layer is drawn with the pan, and slots up to 9
    // use a third of it.
    if (frozen && !(InputHeld & InFast) && !skipMode()) {
        if (Direct3D()) {
            if (!frozen->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 1) || frozen->RenderSceneToSurface(0) != 0)
                frozen->Clear();
        } else if (frozen->CreateBox(kSceneWidth, kSceneHeight, 1, 1, 0)) {
            Surface* target = frozen->GetBitmap();
            int pan = Engine().display ? Engine().display->GetPan() : 0;
            for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 10, 12, 14, 16, 18})
                if (Sprite* sp = SpriteAt(slot); sp && sp->IsLoaded())
                    sp->Draw(slot <= 9 ? pan / 3 : pan, 0, 0, target);
        }
        if (frozen->IsLoaded()) frozen->SetVisible(1);
    }
    for (int slot : kLayerSlots)
        if (Sprite* sp = SpriteAt(slot); sp && sp->IsLoaded() && sp->IsVisible()) sp->Clear();
    return true;
}

bool FadeSp4(Interpreter& cs, const CommandArgs&) {
    cs.SkipCommandWord();
    Sprite* frozen = SpriteAt(slot::kWork);
    if (!frozen) return true;
    bool click = (InputEvents & InDecide) != 0;
    // A decide click, fast input, skip mode, record-only mode or a missing frozen picture clears
    // it at once with no fade. A click is also consumed and sets variable C to 1.
    if (cs.recordOnly || !frozen->IsLoaded() || !frozen->IsVisible() || click || (InputHeld & InFast) || skipMode()) {
        if (click && !cs.recordOnly) {
            InputConsumeAll();
            cs.state->SetVarOf('C', 1);
        }
        frozen->Clear();
        return true;
    }
    Transition(cs, "FADE_OUT", slot::kWork);
    return GoOn();
}

// Starts a 25-frame motion of a position's sprite towards x (and an optional fade by 10 a frame).
void StartSlide(Interpreter& cs, int index, int x, int fade) {
    LayerRecord r = Rec(cs, index);
    r.SetX(x);
    r.SetY(0);
    Sprite* sp = SpriteAt(Slot(cs, index));
    if (!sp || !sp->IsLoaded()) return;
    if (fade > 0) {
        sp->SetAlpha(0);
        sp->FadeTo(255, fade);
    } else if (fade < 0) {
        sp->FadeTo(0, fade);
    }
    sp->SetMoveTarget(x, 0);
    // The 16.16 velocity covers the distance in 25 frames. For example, -250 pixels gives -655360,
    // which is -10 pixels a frame.
    sp->SetVelocity(static_cast<int>(int64_t(x - sp->GetX()) * 65536 / 25), 0);
}

bool Slide(Interpreter& cs, const CommandArgs& a) {
    const bool left = a.Num(0) != 0;
    cs.SkipCommandWord();
    std::string name = ReadName(cs);
    MarkSeen(name);
    GameState& s = *cs.state;
    const int left3 = DefaultX(s, kLeft3), right3 = DefaultX(s, kRight3), center = DefaultX(s, kCenter);
    // Old left goes out to 4, the others move one place; the new one comes in at the free side.
    auto swap = [&](int i, int j) {
        SwapRecords(cs, i, j);
        if (!cs.recordOnly) SwapSprites(Slot(cs, i), Slot(cs, j));
    };
    const int in = left ? 3 : 2;
    // Tracing the left slide from 1=C, 2=L, 3=R, 4=F gives 2=F, 4=L, then 1=F, 2=C, then 3=F, 1=R.
    // The new picture then replaces index 3.
    if (left) {
        swap(2, 4);
        swap(1, 2);
        swap(3, 1);
    } else {
        swap(3, 4);
        swap(1, 3);
        swap(2, 1);
    }
    // The new picture starts at twice the default x of the side it enters from.
    const int startX = left ? 2 * right3 : 2 * left3;
    Rec(cs, in).Start(name, startX, 0);
    if (!cs.recordOnly) {
        int slot = Slot(cs, in);
        if (name.empty()) {
            // An empty name leaves a 1×1 box in the slot instead of a picture.
            if (Sprite* sp = SpriteAt(slot)) sp->CreateBox(1, 1, 1, 0, 0);
        } else {
            LoadArgs la;
            la.x = startX;
            LoadLayer(cs, slot, name, "FADE_SET", la);
        }
        if (Sprite* sp = SpriteAt(slot)) sp->SetPosition(startX, 0);
    }
    // In record-only mode the end positions are written directly and position 4 is emptied, with
    // no wait.
    if (cs.recordOnly) {
        Rec(cs, in).SetX(left ? right3 : left3);
        Rec(cs, 1).SetX(center);
        Rec(cs, left ? 2 : 3).SetX(left ? left3 : right3);
        Empty(cs, 4);
        return true;
    }
    StartSlide(cs, in, left ? right3 : left3, 10);
    StartSlide(cs, 1, center, 0);
    StartSlide(cs, left ? 2 : 3, left ? left3 : right3, 0);
    // The old left picture slides to twice the other side's default x while fading out. Its record
    // is emptied before the wait.
    StartSlide(cs, 4, left ? 2 * left3 : 2 * right3, -10);
    Empty(cs, 4);
    for (;;) {
        // The loop waits until no layer is busy or the wait is cut short. A true result from
        // FrameIdle ends the command through GoOn.
        if (FrameIdle(cs, true, true)) return GoOn();
        if (cs.CutShort() || !LayersBusy()) break;
    }
    LayersFinish(cs);
    // Slot 18 is unloaded once the slide has finished.
    Unload(18);
    return GoOn();
}

}  // namespace

// Without a running script, nothing is busy. Scrolling sprites never count. Zoom and rotation
// steps count here as well as motion and fades.
bool LayersBusy() {
    const GameState* s = Engine().script ? Engine().script->state : nullptr;
    if (!s) return false;
    for (int i = 0; i < kPositions; ++i) {
        Sprite* sp = SpriteAt(SlotOfIndex(*s, i));
        if (!sp || !sp->IsLoaded() || sp->GetScrollMode() != 0) continue;
        if (SpriteBusy(sp) || sp->GetZoomStepX() != 0 || sp->GetZoomStepY() != 0 || sp->GetRotationStep() != 0)
            return true;
    }
    return false;
}

// Every loaded, non-scrolling layer is stopped and set to its recorded place, alpha and
// brightness, and its brightness ramp is stopped.
void LayersFinish(Interpreter& cs) {
    if (!cs.state) return;
    for (int i = 0; i < kPositions; ++i) {
        LayerRecord r = Rec(cs, i);
        Sprite* sp = SpriteAt(Slot(cs, i));
        if (!sp || !sp->IsLoaded() || r.ScrollMode() != 0) continue;
        sp->SetVelocity(0, 0);
        sp->SetPosition(r.X(), r.Y());
        sp->SetAlpha(r.Alpha());
        sp->SetBrightnessStep(0);
        sp->SetBrightness(r.Brightness());
    }
}

namespace {

using namespace fix;

// Motions, fades, tints, masks, default positions and slides.
constexpr CommandRow kMotionCommands[] = {
    {"sp_loop", {}, "sss", K, SpLoop},
    {"sp_wait", {}, "s", H, SpWait},
    {"set_hsv", {}, "sss", K, SetHsv},
    {"set_rgb2", {I(1), I(0)}, "sss", K, SetRgb},
    {"set_rgb_ex1", {I(1), I(1)}, "sss", K, SetRgb},
    {"set_rgb_ex2", {I(1), I(2)}, "sss", K, SetRgb},
    {"set_rgb_ex3", {I(1), I(3)}, "sss", K, SetRgb},
    {"set_rgb4", {I(0), I(0)}, "sss", K, SetRgb},
    {"sp_fade", {I(0), I(1), NONE(), I(1)}, "s", K, SceneFade},
    {"sp_fade_out", {I(0), I(0), S("FADE_OUT"), I(1)}, "", H, SceneFade},
    {"sp_fade_in", {I(0), I(0), S("FADE_IN"), I(1)}, "", K, SceneFade},
    {"sp_fo", {I(0), I(0), S("FADE_OUT"), I(1)}, "", H, SceneFade},
    {"fade", {I(1), I(1), NONE(), I(1)}, "s", K, SceneFade},
    {"fade_out", {I(1), I(0), S("FADE_OUT"), I(1)}, "", H, SceneFade},
    {"fade_in", {I(1), I(0), S("FADE_IN"), I(1)}, "", K, SceneFade},
    {"fo", {I(1), I(0), S("FADE_OUT"), I(1)}, "", H, SceneFade},
    {"fo2", {I(1), I(0), S("FADE_OUT"), I(2)}, "", H, SceneFade},
    {"fi", {I(1), I(0), S("FADE_IN"), I(1)}, "", K, SceneFade},
    {"fi2", {I(1), I(0), S("FADE_IN"), I(2)}, "", K, SceneFade},
    {"mask", {}, "ss", K, Mask},
    {"move_yposi", {}, "sss", H, MoveYPosi},
    {"move_xyposi", {}, "ssss", H, MoveXYPosi},
    {"move_xyset", {I(0), I(0), I(0), I(0), I(0)}, "ssssss", K, MoveXYSet},
    {"move_xyset2", {I(0), I(0), I(0), I(0), I(0)}, "sssssssss", K, MoveXYSet},
    {"move_xywait", {I(0), I(0)}, "s", H, MoveXYWait},
    {"set_all_fade", {}, "s", K, SetAllFade},
    {"set_fade", {}, "ss", K, SetFade},
    {"set_alpha", {I(0)}, "ss", K, SetAlpha},
    {"set_alpha2", {I(1)}, "sss", H, SetAlpha},
    {"trans_sp4", {I(0)}, "", K, TransSp4},
    {"fade_sp4", {I(0)}, "", H, FadeSp4},
    {"slide_left4", {I(1)}, "s", K, Slide},
    {"slide_right4", {I(0)}, "s", K, Slide},
    {"loop_change", {}, "sss", K, LoopChange},
    {"alpha", {}, "sss", K, Alpha},
    {"alpha_wait", {}, "s", K, AlphaWait},
    {"back_load", {}, "ss", K, BackLoad},
    {"back_disp", {}, "s", K, BackDisp},
    {"def_sp_left", {I(0)}, "s", K, DefSp},
    {"def_sp_center", {I(1)}, "s", K, DefSp},
    {"def_sp_right", {I(2)}, "s", K, DefSp},
    {"def_sp_left3", {I(3)}, "s", K, DefSp},
    {"def_sp_right3", {I(4)}, "s", K, DefSp},
};

}  // namespace

void RegisterMotionCommands() { RegisterCommands(kMotionCommands); }

}  // namespace lumeno::scene
