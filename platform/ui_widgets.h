#pragma once
// Small ready-made modal dialogs drawn with ImGui (window runs only).
#include <string>
#include <vector>

namespace lumeno::platform {

bool UiListAvailable();
// A list to pick one item from, with OK and Cancel; the chosen index or -1. Texts are CP932, items UTF-8.
int ChooseFromList(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
                   bool withCancel = true);

}  // namespace lumeno::platform
