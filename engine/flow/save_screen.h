#pragma once
// The save and load screens: eight pages of ten slots with their dates, comments and thumbnails,
// erase mode, the big-picture view, the overwrite question and the comment dialog; the save and
// load words that open them.
class Interpreter;

namespace lumeno::flow {

enum SaveScreenMode { kSaveMode = 0, kLoadMode = 1 };

// What the input rules of the main window look at while the screen runs.
struct SaveLoadScreenState {
    bool open = false;          // a save or load screen is up (no popup menu; a right click cancels)
    bool closeRequest = false;  // the popup item that closes it
    int page[2] = {0, 0};       // the page shown last, per mode, for the run of the program
};
SaveLoadScreenState& SaveLoadScreen();

// Runs the screen of `mode` until it closes. True when a slot was loaded (the state was replaced
// and the screen's sprites went with the old scene).
bool OpenSaveLoadScreen(Interpreter& cs, int mode);

// Registers the save and load words.
void RegisterSaveScreenCommands();

}  // namespace lumeno::flow
