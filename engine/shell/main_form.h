#pragma once
// The main form: the one game window and the life of the engine — start-up, the main loop, the
// return to the title, the exit question and the tear-down.
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "platform/events.h"

namespace lumeno {

// The edition name in the window caption.
constexpr const char* kEditionName = "Lumeno";
constexpr const char* kShellCaption = "ver 3.51";

// The main window's caption (CP932): the game's title from its configuration, the edition, and
// " GDI" when the scene is drawn without the accelerated path.
std::string WindowCaptionFor(RenderModeKind mode);

class TMainForm {
public:
    // Reads the engine switches ("EnterTestView", "LeaveTestViews", "GDIMode"), seeds the random
    // generator and clears the engine table.
    explicit TMainForm(const std::vector<std::string>& args);
    ~TMainForm();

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

    bool Closed() const { return closed_; }
    std::string WindowCaption() const;

private:
    void HandleEvent(const platform::Event& ev);
    // The game-disc chooser of start-up: the root folder of the chosen drive, or "" when cancelled.
    std::string ChooseDrive();
    void Report(const char* utf8Text, const std::string& tail = "");
    void SaveOnExit();

    bool closed_ = false;
    bool fullscreenChosen_ = false;  // the player chose full screen (the window menu item unchecked)
    bool destroyed_ = false;
};

// The main form while one exists (null in tests that run the input steps without a window).
TMainForm* ActiveMainForm();

// The ".ini" file of this program and the already-read record, as start-up and exit use them.
std::string ProgramSettingsFile();

}  // namespace lumeno
