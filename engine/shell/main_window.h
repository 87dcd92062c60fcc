#pragma once
// The main form: the one game window and the life of the engine — start-up, the main loop, the
// return to the title, the exit question and the tear-down.
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "platform/display_fit.h"
#include "platform/events.h"

namespace lumeno {

// The edition name in the window caption.
constexpr const char* kEditionName = "Lumeno";
constexpr const char* kShellCaption = kVersionCaption;

// The main window's caption (CP932): the game's title from its configuration, the edition, and
// with showRenderer (--verbose) " GDI" when the scene is drawn without the accelerated path.
std::string WindowCaptionFor(RenderMode mode, bool showRenderer);

// The display modes the game can use full screen, listed once the window is up: the desktop's mode
// at that moment (the one restored on leaving full screen), the usable modes in the display's order,
// and their lines for the options dialog's mode box (CP932). "Display/Refresh" indexes the table.
struct DisplayModeList {
    platform::DisplayMode desktop;
    std::vector<platform::DisplayMode> table;
    std::vector<std::string> lines;
};
const DisplayModeList& DisplayModes();

class MainWindow {
public:
    // Reads the engine switches ("EnterTestView", "LeaveTestViews", "GDIMode"), seeds the random
    // generator and clears the engine table.
    explicit MainWindow(const std::vector<std::string>& args);
    ~MainWindow();

    void FormCreate();
    // The start-up sequence. True when the game is running (the main loop is to run next).
    bool Initialise();
    void RunMainLoop();
    // After a stopped start-up: keep the window open and idle until it is closed.
    void RunIdle();
    void ResetToTitle();
    // The exit question; true when the window may close.
    bool FormCloseQuery();
    void FormDestroy();

    // Serves pending window events (the message pump every waiting loop calls).
    void ProcessMessages();

    void BuildFonts();
    void ApplyCursor();

    // The window's own menu and key commands: the close question, and the window/full-screen switch.
    void CloseFromMenu();
    void ToggleDisplay();

    // Display modes and the switch between window and full screen.
    void BuildModeList();
    // When "Display/Refresh" is negative: the first 1024x600 mode, or with the accelerated path the
    // first 1280x720, 1280x768 or 1600x900 one (then shown enlarged), else entry 0.
    void ChooseDefaultMode();
    // Full screen on the chosen mode with its fit; the desktop's size when no mode is usable.
    bool ApplyFullScreenMode();
    bool RestoreDesktop();
    // windowed: to a window, else full screen; updateMenu: the window menu's check follows (the
    // activate and deactivate hooks leave it, so they know where to return).
    void SwitchDisplay(bool windowed, bool updateMenu);
    // The application's focus hooks: a full-screen game steps back into a window while another
    // program has the focus, and returns to full screen when it comes back.
    void OnActivate();
    void OnDeactivate();
    bool WindowMenuChecked() const { return windowChecked_; }

    bool Closed() const { return closed_; }
    // The run ended because a script step failed (after its report), not because the player closed it.
    bool EndedByScriptError() const { return scriptError_; }
    std::string WindowCaption() const;

private:
    void HandleEvent(const platform::Event& ev);
    // The game-disc chooser of start-up: the root folder of the chosen drive, or "" when cancelled.
    std::string ChooseDrive();
    void Report(const char* utf8Text, const std::string& tail = "");
    void SaveOnExit();

    bool closed_ = false;
    bool scriptError_ = false;
    bool windowChecked_ = true;  // the window menu item's check: unchecked when the player chose full screen
    bool destroyed_ = false;
    uint32_t lastRequestCheck_ = 0;  // when a second copy's request was last looked for
};

// The main form while one exists (null in tests that run the input steps without a window).
MainWindow* ActiveMainForm();

// The ".ini" file of this program and the already-read record, as start-up and exit use them.
std::string ProgramSettingsFile();

}  // namespace lumeno
