#pragma once
// Calls from the interpreter into the layers above it (shell, scene, render, audio, flow). Each is
// set by its owner at start-up; an unset hook does nothing (or the documented default), so the
// interpreter runs on its own in tests and headless tools.
#include <functional>
#include <string>

class CScript;

namespace lumeno {

struct ScriptHooks {
    // The script error dialog: its line field and its three memo lines. Default: a message box
    // captioned "デバッグ" in a window, a report-log line in headless runs.
    std::function<void(const std::string& lineField, const std::string& memo)> errorDialog;
    // The per-frame idle step of every waiting loop; true when the game closes or returns to the
    // title. Default: closing test, Pump, Frame when presenting, and the return-to-title bookkeeping.
    std::function<bool(bool present, bool clearFonts)> frameIdle;
    // Presents one paced frame (the display device). Default: presents an empty frame and sleeps
    // one frame period.
    std::function<void()> presentFrame;
    // Debug frame-rate text in sprite slot 399; null text clears it.
    std::function<void(const char* text, int x, int y)> frameRateText;
    // Message-window icon bar refresh of each frame (argument: flag F2043).
    std::function<void(int)> refreshIconBar;
    // Pump steps 3 to 5: streaming sound buffers, loop points and volume ducking; `active` tells
    // whether the application is active (or NoActive is on).
    std::function<void(bool active)> serviceSound;
    // The novel-board step of the message window (1 before an effect, 0 after).
    std::function<void(int)> novelBoardStep;
    // The flag viewer of the developer tools.
    std::function<void()> refreshFlagViewer;
    // Ending record-only mode with the scene rebuilt from the state record. Default: the flag off.
    std::function<void(CScript&)> leaveRecordOnly;
    // Per-script bookkeeping that other folders reset on every Load (pending choices ...).
    std::function<void(CScript&)> onScriptReset;
    // Clearing all 400 sprites and stopping all 20 sound buffers (title).
    std::function<void()> clearSpritesAndSounds;
    // Releasing one sprite slot.
    std::function<void(int slot)> releaseSprite;
    // The automatic-choice debug mode was switched off (menu check marks).
    std::function<void()> autoPickChoiceOff;
    // all_wait: whether any layer still moves or animates, and setting every layer to its final state.
    std::function<bool()> layersBusy;
    std::function<void()> layersFinish;
    // Capture mode of the display device (waits count frames).
    std::function<bool()> captureMode;
    // Test and fuzz switch: waits return at once after reading their parameter.
    bool instantWaits = false;
};

ScriptHooks& Hooks();

// The per-frame idle step as every waiting loop runs it: the hook when set, else the default above.
bool FrameIdle(CScript& cs, bool present, bool clearFonts);

}  // namespace lumeno
