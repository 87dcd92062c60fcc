#pragma once
// Keyboard, mouse and wheel handling of the main window, the popup menu on the right button and the
// menu commands, and the system input step of the page wait and the choice loop (SystemInputStep),
// which the engine's frame driver runs.
#include <functional>
#include <string>
#include <vector>

#include "engine/text/message.h"
#include "platform/events.h"
#include "platform/ui_widgets.h"

class Interpreter;

namespace lumeno {

// States of screens built elsewhere that the input rules look at, and the actions they run. The
// screens built so far (backlog, save and load, title, extras, replay, option screen) live in the
// game-flow folder below the shell and are called directly; their states are in that folder
// (flow::Backlog(), flow::SaveLoadScreen()) and in the engine table. What is left here is the
// dialog state and the actions of what is not built yet, each doing nothing until it is.
struct InputContext {
    bool optionsDialogActive = false;
    bool viewMenuVisible = true;

    // The options dialog and the keyboard help (filled by InstallDialogs, option_form.h), and the
    // debug keys of the developer tools (filled by InstallDebugTools, debug_tools.h).
    std::function<void()> showOptionsDialog;
    std::function<void()> showKeyHelp;
    std::function<void(int vk)> debugKey;
};
InputContext& Input();

// Captions of the main menu's reading-mode items (the menu is not attached to the window, but its
// items keep their state): MnSkip (auto mode) and MnSkip2 (skip mode).
struct ModeMenuCaptions {
    std::string mnSkip = "自動再生(&A)";
    std::string mnSkip2 = "スキップ(&S)";
};
const ModeMenuCaptions& ModeCaptions();

// Window events -> input bits, request flags, menus. Returns true when the event was an input event.
bool InputOnEvent(const platform::Event& ev);

// Installs the engine's frame driver and registers the text commands. Called once at start-up after
// the engine objects exist.
void InstallInput();

StepCode SystemInputStep(Interpreter& cs, bool inChoice);

// Menu commands.
void MnTitleClick();
void MnExitClick();
void MnSkipClick();   // auto mode
void MnSkip2Click();  // skip mode
void MnQLoadClick();
void MnQSaveClick();
void MnNextClick();
void MnPrevClick();
void MnFontNormalClick();
void MnFontClick();
void MnAboutClick();
void MnManualClick();
void MnHPClick();
void MnKaisouExitClick();

// The popup menu of the right button: whether it opens now, and opening it at the mouse.
bool FormContextPopup();
void OpenPopupMenu();
// The popup's items as it would open now (captions UTF-8, as drawn).
std::vector<platform::MenuEntry> PopupMenuEntries();

// The main menu's items as they stand. The menu is not attached to the window; its items keep the
// captions, marks and enabled states that their popup twins, the keys and the screens share.
// Captions UTF-8.
struct MenuItemState {
    std::string name, caption;
    bool visible = true, enabled = true, checked = false;
};
std::vector<MenuItemState> MainMenuItems();

// Screenshot of the composed scene as a 24-bit BMP; the file name from the local time. Returns the
// file name written ("" on failure).
std::string ScreenshotFileName(int year, int month, int day, int hour, int minute, int second);
std::string TakeScreenshot();
bool WriteBmp24(const std::string& path, const uint32_t* pixels, int width, int height, int pitchBytes);

// The font parts of the main form: the four fonts from a face and style.
void BuildFonts(const std::string& faceCp932, int style);

// The hovered icon (-1 none, -2 after an advancing click) and the drag of the message window.
int HoveredIcon();
void ResetInputStep();

}  // namespace lumeno
