#pragma once
// Small ready-made modal dialogs drawn with ImGui (window runs only).
#include <string>
#include <vector>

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

}  // namespace lumeno::platform
