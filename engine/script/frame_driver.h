#pragma once
// The frame has one owner. Every waiting loop — the interpreter's waits, the click wait, the
// effects, the sound and movie waits, and the screens built on them — runs its frames through the
// driver: one idle step (window events, the sound service, one presented frame) and the
// bookkeeping of a return to the title and of changed fonts.
//
// Idle, Pump and Frame have one body each, here. What they need from the folders above the
// interpreter (the display device, the mixer service, the icon bar, the frame-rate text, the
// system input step of the waits) are the driver's virtual parts: the shell derives the engine's
// driver from this class and installs it at start-up. Without it (unit tests, tools) the parts do
// nothing and a frame is a blank present paced at about 60 frames per second.
#include <cstdint>

class Interpreter;

namespace lumeno {

// What the system input step of a waiting loop reports.
enum class StepCode : int { Idle = 0, Loaded = 1, Advance = 2, Recalled = 3, Handled = 4, HoverChanged = 5 };

class FrameDriver {
public:
    virtual ~FrameDriver() = default;

    // One idle step of a waiting loop: Pump, then Frame when `present`. True when the game closes or
    // returns to the title (the title bookkeeping is done). A changed font set is handed to the text
    // sprites; `clearFonts` ends the change notice after this step.
    bool Idle(Interpreter& cs, bool present, bool clearFonts);
    // Window events, the sound service, the scene mouse and the held-input bits. False when the game
    // is closing or no script is loaded.
    bool Pump(Interpreter& cs);
    // One paced frame: the icon bar refresh, the debug frame-rate text, the present. An inactive
    // window (unless System/NoActive) presents nothing and sleeps 100 ms instead.
    bool Frame(Interpreter& cs);

    // The system input step of the page wait and the choice loop: keys, the icon bar, menus.
    // Without the shell a decide press advances.
    virtual StepCode SystemInputStep(Interpreter& cs, bool inChoice);
    // Capture mode of the display device: waits count frames instead of milliseconds.
    virtual bool CaptureMode() { return false; }

protected:
    // Streaming sound buffers, loop points and volume ducking; `active` tells whether the window is
    // active (or System/NoActive is on).
    virtual void ServiceSound(bool active) {}
    // The message window's icon bar of each frame (argument: flag F2043).
    virtual void RefreshIconBar(int flag) {}
    // The debug frame-rate text; null text clears it.
    virtual void FrameRateText(const char* text, int x, int y) {}
    // Presents one paced frame.
    virtual void Present();
    // What a return to the title resets beyond the interpreter (pan, menus, fonts, effect state).
    virtual void OnTitleReturn(Interpreter& cs) {}
    // Hands a rebuilt font set to the text sprites.
    virtual void OnFontsChanged() {}
    // Input held down that repeats while held (a game controller's directions).
    virtual void RepeatHeldInput() {}

private:
    // Pending window events: the main form's message pump in the EngineTable (tests feed their
    // scripted events through it).
    void ProcessMessages();
};

// The installed driver (the base driver when none is installed).
FrameDriver& Frames();
// Installs the engine's driver; null returns to the base driver. The caller keeps ownership.
void SetFrameDriver(FrameDriver* driver);

// The idle step as every waiting loop runs it.
inline bool FrameIdle(Interpreter& cs, bool present, bool clearFonts) { return Frames().Idle(cs, present, clearFonts); }

}  // namespace lumeno
