#include "engine/shell/pad.h"

#include <algorithm>
#include <cctype>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/flow/save_screen.h"
#include "engine/shell/input.h"
#include "platform/host.h"
#include "platform/pad.h"

namespace lumeno {
namespace {

// A stick counts as pushed past half way and as let go below a quarter, so that a stick resting
// near the threshold does not chatter.
constexpr int kPushed = 16384;
constexpr int kReleased = 8192;
// Repeat period of a held direction once the delay has passed.
constexpr uint32_t kRepeatMs = 100;

struct PadState {
    uint32_t dpad = 0;      // direction bits held on the D-pad
    uint32_t stick = 0;     // direction bits held on the left stick
    uint32_t repeatAt = 0;  // when the held direction repeats next
    bool rightTrigger = false, leftTrigger = false;
};

PadState& P() {
    static PadState p;
    return p;
}

uint32_t DirectionOf(int button) {
    switch (button) {
    case platform::PadDpUp: return InUp;
    case platform::PadDpDown: return InDown;
    case platform::PadDpLeft: return InLeft;
    case platform::PadDpRight: return InRight;
    default: return 0;
    }
}

void StartRepeat() {
    // Key/Repeat counts quarter seconds; a huge value from the settings file means "never repeat"
    // and must not overflow.
    int delay = std::clamp(Settings().Key.Repeat, 1, 1 << 20) * 250;
    P().repeatAt = platform::TimeGetTime() + uint32_t(delay);
}

void PressDirection(uint32_t bit) {
    InputPress(bit, true);
    StartRepeat();
}

// Screens where auto and skip mode may be switched: a page of the game with its window shown.
bool InGamePage() {
    const auto& e = Engine();
    return MessageWindowShown() && !e.titleMenuRunning && !e.extrasRunning && !e.optionScreenRunning &&
           !flow::Backlog().open && !flow::SaveLoadScreen().open;
}

void ActionDown(PadAction a) {
    switch (a) {
    case PadAction::Decide: InputPress(InDecide, true); break;
    case PadAction::Cancel: InputPress(InCancel, true); break;
    case PadAction::Auto:
        if (InGamePage()) MnSkipClick();
        break;
    case PadAction::Skip:
        if (InGamePage()) MnSkip2Click();
        break;
    case PadAction::Fast:
        // where fast skip means nothing, the shoulder pages forward, as LB pages back
        if (flow::Backlog().open || flow::SaveLoadScreen().open) InputPress(InLogDown, true);
        else PadFastHeld = true;
        break;
    case PadAction::Backlog:
        // open from the page, close from the log (its cancel)
        InputPress(flow::Backlog().open ? InCancel : InLogUp, true);
        break;
    case PadAction::LogBack: InputPress(InLogUp, true); break;
    case PadAction::Menu:
        if (FormContextPopup()) OpenPopupMenu();
        else InputPress(InDecide, true);
        break;
    case PadAction::QuickSave: InputPress(InQuickSave, true); break;
    case PadAction::QuickLoad: InputPress(InQuickLoad, true); break;
    case PadAction::None: break;
    }
}

void ActionUp(PadAction a) {
    switch (a) {
    case PadAction::Decide:
    case PadAction::Menu: InputReleaseHeld(InDecide); break;
    case PadAction::Cancel: InputReleaseHeld(InCancel); break;
    case PadAction::Fast:
        PadFastHeld = false;
        InputReleaseHeld(InLogDown);
        break;
    case PadAction::Backlog: InputReleaseHeld(InCancel | InLogUp); break;
    case PadAction::LogBack: InputReleaseHeld(InLogUp); break;
    case PadAction::QuickSave: InputReleaseHeld(InQuickSave); break;
    case PadAction::QuickLoad: InputReleaseHeld(InQuickLoad); break;
    default: break;
    }
}

// The left stick as four directions; each axis is its own pair.
void StickAxis(int value, uint32_t negative, uint32_t positive) {
    PadState& p = P();
    uint32_t before = p.stick & (negative | positive);
    uint32_t now = before;
    if (value <= -kPushed) now = negative;
    else if (value >= kPushed) now = positive;
    else if (value > -kReleased && value < kReleased) now = 0;
    if (now == before) return;
    p.stick = (p.stick & ~(negative | positive)) | now;
    if (before && !(p.dpad & before)) InputReleaseHeld(before);
    if (now) PressDirection(now);
}

void Trigger(bool* pulled, int value, PadAction action) {
    if (!*pulled && value >= kPushed) {
        *pulled = true;
        ActionDown(action);
    } else if (*pulled && value < kReleased) {
        *pulled = false;
        ActionUp(action);
    }
}

}  // namespace

PadAction PadActionByName(const std::string& name) {
    std::string n;
    for (char c : name)
        if (c != ' ' && c != '\t') n += char(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* name;
        PadAction action;
    } kNames[] = {
        {"decide", PadAction::Decide}, {"cancel", PadAction::Cancel}, {"auto", PadAction::Auto},
        {"skip", PadAction::Skip}, {"fast", PadAction::Fast}, {"backlog", PadAction::Backlog},
        {"logback", PadAction::LogBack}, {"menu", PadAction::Menu}, {"quicksave", PadAction::QuickSave},
        {"quickload", PadAction::QuickLoad},
    };
    for (const auto& k : kNames)
        if (n == k.name) return k.action;
    return PadAction::None;
}

PadAction PadActionOf(int button) {
    const auto& p = Settings().Pad;
    switch (button) {
    case platform::PadA: return PadActionByName(p.A);
    case platform::PadB: return PadActionByName(p.B);
    case platform::PadX: return PadActionByName(p.X);
    case platform::PadY: return PadActionByName(p.Y);
    case platform::PadLeftShoulder: return PadActionByName(p.LeftShoulder);
    case platform::PadRightShoulder: return PadActionByName(p.RightShoulder);
    case platform::PadStart: return PadActionByName(p.Start);
    case platform::PadBack: return PadActionByName(p.Back);
    default: return PadAction::None;
    }
}

bool PadOnEvent(const platform::Event& ev) {
    using platform::Event;
    PadState& p = P();
    switch (ev.type) {
    case Event::PadAdded:
        return true;
    case Event::PadRemoved:
        // a pad pulled out lets go of everything it held
        if (p.dpad | p.stick) InputReleaseHeld(p.dpad | p.stick);
        PadFastHeld = false;
        p = PadState{};
        platform::SetPointerHidden(false);
        return true;
    case Event::PadDown:
    case Event::PadUp:
    case Event::PadAxis:
        break;
    default:
        return false;
    }
    if (!Settings().Pad.On) return true;
    platform::SetPointerHidden(true);
    if (ev.type == Event::PadAxis) {
        if (ev.key == platform::AxisLeftX) StickAxis(ev.value, InLeft, InRight);
        else if (ev.key == platform::AxisLeftY) StickAxis(ev.value, InUp, InDown);
        else if (ev.key == platform::AxisRightTrigger) Trigger(&p.rightTrigger, ev.value, PadActionByName(Settings().Pad.RightTrigger));
        else if (ev.key == platform::AxisLeftTrigger) Trigger(&p.leftTrigger, ev.value, PadActionByName(Settings().Pad.LeftTrigger));
        return true;
    }
    bool down = ev.type == Event::PadDown;
    if (uint32_t bit = DirectionOf(ev.key)) {
        if (down) {
            p.dpad |= bit;
            PressDirection(bit);
        } else {
            p.dpad &= ~bit;
            if (!(p.stick & bit)) InputReleaseHeld(bit);
        }
        return true;
    }
    if (down) ActionDown(PadActionOf(ev.key));
    else ActionUp(PadActionOf(ev.key));
    return true;
}

void PadRepeatStep() {
    PadState& p = P();
    uint32_t held = p.dpad | p.stick;
    if (!held) return;
    uint32_t now = platform::TimeGetTime();
    if (int32_t(now - p.repeatAt) < 0) return;
    InputPress(held, true);
    p.repeatAt = now + kRepeatMs;
}

void ResetPad() {
    P() = PadState{};
    PadFastHeld = false;
}

}  // namespace lumeno
