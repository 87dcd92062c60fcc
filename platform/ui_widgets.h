#pragma once
// Small ready-made modal dialogs drawn with ImGui (window runs only).
#include <functional>
#include <string>
#include <vector>

#include "platform/char_picker.h"

namespace lumeno::platform {

bool UiListAvailable();
// A list to pick one item from, with OK and Cancel; the chosen index or -1. Texts are CP932, items UTF-8.
int ChooseFromList(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
                   bool withCancel = true);

// A popup menu at the mouse; the index of the chosen item, or -1 when it was dismissed. Captions UTF-8.
struct MenuEntry {
    std::string caption;
    bool enabled = true;
    bool checked = false;
    bool separatorBefore = false;
};
int PopupMenu(const std::vector<MenuEntry>& entries);

// A one-line text dialog: label lines above the edit, OK (default, also Enter) and Cancel (also
// Esc). Texts are CP932. `filter` is the edit's rule: after every change it gets the whole text and
// returns what the edit keeps; the caret stays behind what the filter kept of the text before it.
// True on OK with the edited text in `text`; Cancel or a closed window leaves it alone.
struct TextDialog {
    std::string caption;
    std::vector<std::string> labels;
    std::string editLabel;
    int width = 394;
    // A button before OK that puts `resetText` into the edit, when its caption is given (CP932).
    std::string resetCaption;
    std::string resetText;
    // OK is enabled only while the edit is not empty.
    bool okNeedsText = false;
    // A character picker under the edit (char_picker.h), for a player without a keyboard; the
    // text's lead bytes tell it where a character ends.
    std::vector<PickerPage> picker;
    std::function<bool(unsigned char)> leadByte;
};
// The picker of a text dialog with its rule (window and headless runs build the same one).
CharPicker::Config PickerConfigOf(const TextDialog& dialog, const std::function<std::string(const std::string&)>& filter);
bool EditTextDialog(const TextDialog& dialog, std::string& text,
                    const std::function<std::string(const std::string&)>& filter);

// The font dialog: the families (UTF-8) in a list, the four styles (regular, bold, italic, bold
// italic), OK and Cancel. True on OK with the chosen indexes; the values passed in are preselected.
bool ChooseFont(const std::vector<std::string>& families, int* family, int* style);

// A window with a read-only text and a close button, drawn over the scene without stopping the
// game (not modal). Showing it again brings the same window back. Caption, text and button are CP932.
void ShowTextWindow(const std::string& caption, const std::string& text, const std::string& closeCaption,
                    int width, int height);

}  // namespace lumeno::platform
