#pragma once
// The game chooser's window: the games played recently (a thumbnail, the title, when it was last
// played), "Open a game folder..." and Quit, drawn with the UI over the main window. Texts are UTF-8.
#include <string>
#include <vector>

namespace lumeno::platform {

struct ChooserEntry {
    std::string title;
    std::string detail;     // the date and the folder
    std::string thumbnail;  // a BMP file, or ""
    bool enabled = true;    // a game whose folder has gone is shown, but cannot be opened
};
enum class ChooserAction { Open, Browse, Quit };

// Shows the chooser until the player acts; `*index` receives the game to open. Quit when the window
// is closed or the UI is not up.
ChooserAction RunChooser(const std::string& heading, const std::vector<ChooserEntry>& games, int* index);

}  // namespace lumeno::platform
