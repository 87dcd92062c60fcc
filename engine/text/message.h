#pragma once
// The message window: window definitions, the page and its text cursor, the speaker name plate, the
// click wait with the return icon and the icon bar, novel mode, and the text commands.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/render/sprite_slots.h"
#include "engine/script/frame_driver.h"

class Interpreter;
class Sprite;

namespace lumeno {

// Engine memory of the message window (not saved; rebuilt from the record and settings).
struct MessageWindow {
    static constexpr size_t kPageSize = 2000;
    bool pageAllocated = false;  // a `window 0` was given
    std::string page;            // every text shown since the page began (kept below kPageSize)
    bool nameAllocated = false;
    std::string speakerName;
    int cursorX = 0, cursorY = 0, indent = -1;
    bool newPage = true;
    // Record-only play starts pages without clearing the text box (nothing is drawn into it); the
    // first page drawn afterwards clears it.
    bool boxNeedsClear = false;
    std::string givenName, familyName;  // CP932, at most 12 bytes each
    std::string indentList, kinsokuList;
    bool inGame = false;
    bool autoRet = false, selectCenter = false, nameCenter = false;
    // window_off: the remembered visibility of slots 30..79
    uint8_t savedVisible[slot::kMessageLast - slot::kMessageFirst + 1] = {};
    bool hidden = false;
    // Click wait
    bool voiceArmed = false;
    int hoveredIcon = -1;
};
MessageWindow& Message();
// The message window as the engine starts with it: empty, with the built-in line-start (indent)
// and last-column character lists.
MessageWindow StartingMessageWindow();

// Calls up into the game-flow screens (backlog, choices, affection display, menus), which sit above
// the message window; each defaults to nothing until the flow folder installs it.
struct MessageHooks {
    // Adds the current page to the backlog ring.
    std::function<void(Interpreter&)> addToBacklog;
    // The in-wait menu commands on/off.
    std::function<void(bool)> enableWaitMenus;
    // Whether returning to the last choice is possible (icon 4).
    std::function<bool()> canReturnToChoice;
    // Redraws the affection display after a wait.
    std::function<void()> redrawAffection;
    // Empties the jump dialog's line field (debug line target reached).
    std::function<void()> clearJumpField;
};
MessageHooks& MsgHooks();

// Registers the text commands, the text-line routine and the drawing hooks of text sprites, labels,
// the frame-rate text and the novel-board step. Called once at start-up.
void RegisterTextCommands();

// Values of the active window (d0..d9) and of window 2.
int ActiveWindow(int k);
int NameWindow(int k);
// Values of a defined window (0, 2 or 3) as the record holds them.
int DefinedWindow(int n, int k);

// The text routine of `msg` and text lines; and the click wait of `ret`, `ret_noskip` and `key`.
bool ShowText(Interpreter& cs, const std::string& text);
bool ClickWait(Interpreter& cs, bool skippable, bool endsPage);

// Hiding and showing the window group (window_off / window_on and the icon bar's hide action).
void HideMessageWindow();
void ShowMessageWindow();
bool MessageWindowShown();
// All sprites were cleared (a return to the title): a window hidden by window_off is not hidden in
// the next game, and the visibility it remembered belonged to sprites that are gone.
void ForgetHiddenWindow();

void NovelBoardStep(int arg);
// The icon bar's visibility of each frame, from the Window settings.
void RefreshMessageIconBar();
// The debug frame-rate text in its sprite slot; null text clears it.
void ShowFrameRateText(const char* text, int x, int y);
// The face picture of the "_Window2" style for a voice file name (called by the voice commands).
void ShowFacePicture(Interpreter& cs, const char* voiceName);
// The icon bar of a wait (the page wait and the choice loop), its icons as the play allows.
void ShowIconBar(Interpreter& cs);
// Whether any voice channel (5..14) is playing.
bool VoicePlaying();
// The hero names from the settings (User/Name, User/Family).
void LoadHeroNames();
// A text with the hero-name placeholders ("●名●", "▲氏▲") replaced by the names.
std::string ReplacePlaceholders(const std::string& s);

// Putting the window back after the game state was replaced (the backlog's recall): window 0 or 3
// made active with novel mode off and its picture redrawn (the page follows with RedrawMessageText);
// the speaker's name plate cleared.
void ActivateWindow(Interpreter& cs, int n);
void ClearNamePlate();
// Window pictures with Window/Black (or the background-off switch): every pixel black, alpha kept.
void BlackenPicture(Sprite* s);

// Rebuilding the window from the record (a loaded game, the end of record-only play).
// The window reset of a load: shown, page and cursor and name plate emptied, the face and the layout
// object released, the window graphics redrawn and the recorded text size applied.
void ResetMessageWindow(Interpreter& cs);
// The window picture and its overlay drawn again from the active window's record.
void RedrawWindowGraphics(Interpreter& cs);
// The text box made anew (1024 x the window's text height at the window's y), the cursor back at
// the page start, and `pageText` (the page so far) drawn at once in white; `newPage`: the next text
// starts a new page.
void RedrawMessageText(Interpreter& cs, const std::string& pageText, bool newPage);

}  // namespace lumeno
