/*
 * Keeps the installed frame driver, falling back to a static base driver, and gives every waiting
 * loop its idle step. Idle runs Pump, then Frame when asked, then the title-return and font-change
 * bookkeeping. Pump handles messages, sound, the scene mouse and held input. Frame measures the
 * frame rate, draws the debug text and presents, using virtual parts a derived driver overrides.
 */
#include "engine/script/frame_driver.h"

#include <cstdio>
#include <cstring>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/read_record.h"
#include "engine/script/interpreter.h"
#include "platform/events.h"
#include "platform/host.h"
#include "platform/video.h"

namespace lumeno {

namespace {
FrameDriver g_baseDriver;
FrameDriver* g_driver = &g_baseDriver;
}  // namespace

FrameDriver& Frames() { return *g_driver; }

void SetFrameDriver(FrameDriver* driver) { g_driver = driver ? driver : &g_baseDriver; }

bool FrameDriver::Idle(Interpreter& cs, bool present, bool clearFonts) {
    auto& e = Engine();
    // A close returns true before any pumping, so the loop ends without another frame.
    if (e.closing) return true;
    Pump(cs);
    if (present) Frame(cs);
    // titleRequested is left set here; ReturnToTitle clears it.
    if (e.titleRequested) {
        OnTitleReturn(cs);
        Runtime().endReportArmed = true;
        setAutoMode(false);
        setSkipMode(false);
        if (cs.state) cs.state->Create();
        return true;
    }
    if (e.fontsChanged) {
        OnFontsChanged();
        if (clearFonts) e.fontsChanged = false;
    }
    return false;
}

StepCode FrameDriver::SystemInputStep(Interpreter&, bool) {
    return (InputEvents & InDecide) ? StepCode::Advance : StepCode::Idle;
}

void FrameDriver::ProcessMessages() {
    if (Engine().processMessages) Engine().processMessages();
}

bool FrameDriver::Pump(Interpreter& cs) {
    auto& e = Engine();
    ProcessMessages();
    if (!cs.HasText()) return false;
    // NoActive lets an inactive window run as if active. Otherwise the step sleeps 16 ms and the
    // scene mouse becomes -1, -1.
    bool active = platform::AppActive() || Settings().System.NoActive;
    ServiceSound(active);
    if (!active) platform::SleepMs(16);
    if (e.closing) return false;
    KeepReadRecord(false);
    // The platform already maps window positions through the fit rectangle into scene coordinates.
    if (active) {
        cs.sceneMouseX = e.mouseX;
        cs.sceneMouseY = e.mouseY;
    } else {
        cs.sceneMouseX = cs.sceneMouseY = -1;
    }
    // The log-scroll bits are released every step, so they never stay held. An inactive window
    // drops the fast bit even with NoActive.
    InputReleaseHeld(InLogUp | InLogDown);
    RepeatHeldInput();
    if (platform::KeyHeld(platform::VK_CONTROL) || PadFastHeld) InputPress(InFast, true);
    else InputReleaseHeld(InFast);
    if (!platform::AppActive()) InputReleaseHeld(InFast);
    return true;
}

bool FrameDriver::Frame(Interpreter& cs) {
    if (!platform::AppActive() && !Settings().System.NoActive) {
        platform::SleepMs(100);
        return true;
    }
    if (cs.state) RefreshIconBar(cs.state->Flag(state::kFlagIconBar));
    auto& rt = Runtime();
    uint32_t now = platform::TimeGetTime();
    // Frame rate is kept in tenths: 60 frames over 1000 ms gives 600, shown as "60.0 FPS". It is
    // recomputed only after more than 999 ms.
    uint32_t elapsed = now - rt.lastMeasure;
    if (elapsed > 999) {
        rt.frameRate = static_cast<int32_t>(static_cast<uint64_t>(rt.frameCounter) * 10000 / elapsed);
        rt.frameCounter = 0;
        rt.lastMeasure = now;
    }
    if (Engine().debugMode) {
        char text[32];
        std::snprintf(text, sizeof text, "%d.%d FPS", rt.frameRate / 10, rt.frameRate % 10);
        int len = static_cast<int>(std::strlen(text));
        int x = 14, y = 0;
        switch (Settings().Display.TimeTop) {
            case 1: y = 576; break;
            // For the 8-character "60.0 FPS", x is 1010 - 8*28/2 = 898.
            case 2: x = 1010 - len * 28 / 2; break;
            case 3: x = 1010 - len * 28 / 2; y = 576; break;
            default: break;  // 0 and values without a place of their own: top left
        }
        FrameRateText(text, x, y);
    } else {
        FrameRateText(nullptr, 0, 0);
    }
    ++rt.frameCounter;
    Present();
    return true;
}

void FrameDriver::Present() {
    // No display device: count an empty frame and pace at about 60 frames per second.
    static uint32_t blank[kSceneWidth * kSceneHeight];
    // The pitch is the row width in bytes, four per pixel.
    platform::PresentPixels(blank, kSceneWidth * 4);
    platform::SleepMs(16);
}

}  // namespace lumeno
