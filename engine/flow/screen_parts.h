#pragma once
// Pieces the title, extras and option screens share: sprite slots by number, buttons, backgrounds,
// the black cover fades, and the music these screens restart.
#include <cstdint>
#include <functional>
#include <string>

class Interpreter;
class Sprite;
class SoundBuffer;

namespace lumeno::flow {

Sprite* ScreenSprite(int slot);
SoundBuffer* Channel(int channel);
void ReleaseSlots(int first, int last);

// "cg\<name>.psd" into a slot at a place, animation stopped, frame 0. Null when it did not load (the
// sprite reported it).
Sprite* LoadButton(int slot, const char* name, int x, int y);
// A screen background: "cg\<name>.psd", else "cg\<name>.bmp" (tested quietly); with `bmpFirst` the
// other way round. Not loaded with the debug switch that turns backgrounds off.
void LoadBackground(Interpreter& cs, int slot, const char* name, bool bmpFirst = false);

// The sprite is loaded and its opaque pixels lie under the point.
bool Hit(int slot, int x, int y);
// The visible frame of a loaded, shown sprite; -1 otherwise.
int VisibleFrame(int slot);
void SetFrame(int slot, int frame);

// Fade the whole screen to black (out) or back (in) with the cover; Ctrl or a click ends the ramp.
// False when the game is closing or returning to the title.
bool FadeScreen(Interpreter& cs, bool out);

// Fades a channel out from a level with step -5.
void FadeOutChannel(int channel, int from);
// The title music as the extras pages start it: `titleMusic` streamed on channel 0 and played
// looping when music is on; with none, channel 0 fades out.
void RestartTitleMusic();

// Remembers and hides the visibility of a slot range, and gives it back.
struct SavedVisibility {
    int first = 0, count = 0;
    uint8_t shown[400] = {};
    void SaveAndHide(int firstSlot, int lastSlot);
    void Restore() const;
};

// Up to the shell, which owns the main window, its menus and its dialogs; each is set by the shell
// at start-up and does nothing while unset.
struct ScreenHooks {
    std::function<void()> closeMainWindow;     // the close path with its question
    std::function<void()> confirmTitle;        // the return-to-title question
    std::function<void()> toggleDisplay;       // window <-> full screen
    std::function<void(bool)> suspendDrawing;  // around the title question in full screen
    std::function<void()> showOptionsDialog;   // the full options dialog, modal
};
ScreenHooks& ShellCalls();

}  // namespace lumeno::flow
