#pragma once
// The updater's small fixed window: the main window at a size of its own, which grows while a message
// box or the folder browser needs more room and returns afterwards. No-ops without a window.
// Texts are UTF-8.
#include <string>

namespace lumeno::platform {

// Sets the client size and centres the window on the desktop.
void SetWindowClientSize(int width, int height);

// What the form shows; the updater owns the texts.
struct UpdaterFormView {
    std::string label;
    std::string updateCaption, writeCaption, endCaption;
    bool updateEnabled = true;
};
enum class UpdaterButton { None, Update, Write, End };

// Draws the form for one frame; call inside RunModal. `clicked` receives the pressed button (the
// update button is the default one: Enter presses it unless another button has the keyboard focus).
void DrawUpdaterForm(const UpdaterFormView& view, UpdaterButton* clicked);

// Size of a text at the UI font's own size; false when the UI is not up.
bool MeasureUiText(const std::string& text, int* width, int* height);

// A modal folder browser starting at `start`: a path field, the sub-folders, OK and Cancel.
// False when cancelled or the window closed; else the chosen folder.
bool BrowseForFolder(const std::string& title, const std::string& start, const std::string& cancelCaption,
                     std::string* folder);

}  // namespace lumeno::platform
