#pragma once
// The few calls the interpreter makes into the folders above it. The frame itself goes through the
// frame driver (frame_driver.h); what is left here are single calls whose owner sits above the
// interpreter, each with the reason it must call upward. Each is set by its owner at start-up; an
// unset hook does nothing (or the documented default), so the interpreter runs on its own in tests
// and headless tools.
#include <functional>
#include <string>

class Interpreter;

namespace lumeno {

struct ScriptHooks {
    // Up to the shell's dialogs: the script error dialog with its line field and its three memo
    // lines (the developer tools' debug form). Default: a message box captioned "デバッグ" in a
    // window, a report-log line in headless runs.
    std::function<void(const std::string& lineField, const std::string& memo)> errorDialog;
    // Up to the message window (text): the novel-board step before an effect word (1) and after (0).
    std::function<void(int)> novelBoardStep;
    // Up to the developer tools (shell): refresh the flag viewer.
    std::function<void()> refreshFlagViewer;
    // Up to the scene: ending record-only mode shows the scene the records describe. Default: the
    // flag off.
    std::function<void(Interpreter&)> leaveRecordOnly;
    // Up to the choices (flow): per-script bookkeeping reset on every Load. Not built yet.
    std::function<void(Interpreter&)> onScriptReset;
    // Up to the shell, which owns the sprites and sound buffers: clear all 400 sprites and stop all
    // 20 buffers (title).
    std::function<void()> clearSpritesAndSounds;
    // Up to the shell, which owns the sprites: release one sprite slot.
    std::function<void(int slot)> releaseSprite;
    // Up to the menus (shell): the automatic-choice debug mode was switched off. The menus read
    // their marks from the switch itself, so nothing needs it there.
    std::function<void()> autoPickChoiceOff;
    // Up to the scene: all_wait asks whether any layer still moves or animates, and sets every layer
    // to its final state.
    std::function<bool()> layersBusy;
    std::function<void()> layersFinish;
    // Test and fuzz switch: waits return at once after reading their parameter.
    bool instantWaits = false;
};

ScriptHooks& Hooks();

}  // namespace lumeno
