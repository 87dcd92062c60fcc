/*
 * Connects the script's generic frame driver to the shell. Most overrides pass straight through to
 * free functions for system input, held-key repeat, capture mode, mixer service, the icon bar and
 * the frame-rate text. Present uses the base class when there is no display and otherwise presents
 * through the display device. OnTitleReturn resets pan, jump menus, message size, font and effect
 * state, and OnFontsChanged hands the rebuilt fonts to the text sprites.
 */
#include "engine/shell/frame_driver.h"

#include "engine/common/engine.h"
#include "engine/flow/save_data.h"
#include "engine/render/display_device.h"
#include "engine/render/glyph.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/records/state_record.h"
#include "engine/script/interpreter.h"
#include "engine/shell/input.h"
#include "engine/shell/pad.h"
#include "engine/sound/sound_commands.h"
#include "engine/text/message.h"
#include "platform/host.h"

namespace lumeno {

// The driver is a function-local static, so it is created on first use and every call returns the
// same reference.
ShellFrameDriver& EngineFrameDriver() {
    static ShellFrameDriver driver;
    return driver;
}

StepCode ShellFrameDriver::SystemInputStep(Interpreter& cs, bool inChoice) {
    return lumeno::SystemInputStep(cs, inChoice);
}

void ShellFrameDriver::RepeatHeldInput() { PadRepeatStep(); }

bool ShellFrameDriver::CaptureMode() { return render::CaptureMode(); }

void ShellFrameDriver::ServiceSound(bool active) { sound::ServiceSound(active); }

void ShellFrameDriver::RefreshIconBar(int) { RefreshMessageIconBar(); }

void ShellFrameDriver::FrameRateText(const char* text, int x, int y) { ShowFrameRateText(text, x, y); }

void ShellFrameDriver::Present() {
    DisplayDevice* dib = Engine().display;
    if (!dib) {
        FrameDriver::Present();
        return;
    }
    // The time is read before presenting so that a headless present taking no measurable time can
    // be detected and given one millisecond.
    uint32_t before = platform::TimeGetTime();
    dib->PresentFrame(1, 1, 0);
    // Without frame pacing a headless frame would take no virtual time at all, and a timed wait
    // could never end.
    if (platform::Headless() && platform::TimeGetTime() == before) platform::SleepMs(1);
}

void ShellFrameDriver::OnTitleReturn(Interpreter& cs) {
    if (Engine().display) Engine().display->SetPan(0);
    flow::EnableJumpMenus(false);
    if (cs.state) cs.state->SetFlag(state::kFlagMessageSize, 0);
    text::RebuildMessageFont(0);
    if (cs.state) cs.state->PutU8(state::kEffectState, 0);
}

void ShellFrameDriver::OnFontsChanged() {
    // A slot gets the font only when it is in range and holds a text sprite; empty slots and other
    // sprite kinds are left alone.
    auto give = [](int n, text::TextFont* f) {
        Sprite* s = n >= 0 && n < kSpriteCount ? Engine().sprites[n] : nullptr;
        if (s && s->IsTextSprite()) s->SetFont(f);
    };
    give(slot::kTextLayout, &text::Fonts().message);
    for (int n : {slot::kNameBox, slot::kLogTextBox, slot::kLogNameBox, slot::kLogPageCounter, slot::kSaveComment,
                  slot::kSaveHoverLast})
        give(n, &text::Fonts().large);
    for (int n = slot::kChoiceTextFirst; n <= slot::kChoiceTextLast; ++n) give(n, &text::Fonts().large);
    for (int n = slot::kSaveDateFirst; n <= slot::kSaveDateLast; ++n) give(n, &text::Fonts().large);
}

}  // namespace lumeno
