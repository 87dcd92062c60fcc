#pragma once
// The message window: window definitions, the page and its text cursor, the
// speaker name plate, the click wait with the return icon and the icon bar,
// novel mode, and the text commands.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/render/sprite_slots.h"

class CScript;

namespace lumeno {

// What the system input step of a waiting loop reports.
enum class StepCode : int {
  Idle = 0,
  Loaded = 1,
  Advance = 2,
  Recalled = 3,
  Handled = 4,
  HoverChanged = 5
};

// The message window's slots under their older names, kept until the input code uses slot::.
namespace msgslot {
constexpr int kGroupFirst = slot::kMessageFirst, kGroupLast = slot::kMessageLast;
constexpr int kPicture = slot::kWindowPicture, kOverlay = slot::kWindowOverlay,
              kFace = slot::kFace, kTextBox = slot::kTextBox,
              kLayout = slot::kTextLayout;
constexpr int kPlateBoard = slot::kPlateBoard, kPlate = slot::kPlate,
              kPlateOverlay = slot::kPlateOverlay, kNameBox = slot::kNameBox,
              kNameLayout = slot::kNameLayout;
constexpr int kIconBack = slot::kIconBack,
              kIconDescription = slot::kIconDescription,
              kReturnIcon = slot::kReturnIcon;
constexpr int kFrameRate = slot::kFrameRate;
} // namespace msgslot

// Engine memory of the message window (not saved; rebuilt from the record and
// settings).
struct MessageWindow {
  static constexpr size_t kPageSize = 2000;
  bool pageAllocated = false; // a `window 0` was given
  std::string
      page; // every text shown since the page began (kept below kPageSize)
  bool nameAllocated = false;
  std::string speakerName;
  int cursorX = 0, cursorY = 0, indent = -1;
  bool newPage = true;
  std::string givenName, familyName; // CP932, at most 12 bytes each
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
MessageWindow &Message();

// Calls into later parts (backlog, choices, affection display, menus); each
// defaults to nothing.
struct MessageHooks {
  // The per-frame system input step of the waits (set by the shell).
  std::function<StepCode(CScript &, bool inChoice)> systemInputStep;
  // Adds the current page to the backlog ring.
  std::function<void(CScript &)> addToBacklog;
  // The in-wait menu commands on/off.
  std::function<void(bool)> enableWaitMenus;
  // Whether returning to the last choice is possible (icon 4).
  std::function<bool()> canReturnToChoice;
  // Redraws the affection display after a wait.
  std::function<void()> redrawAffection;
  // Empties the jump dialog's line field (debug line target reached).
  std::function<void()> clearJumpField;
};
MessageHooks &MsgHooks();

// Registers the text commands, the text-line routine and the drawing hooks of
// text sprites, labels, the frame-rate text and the novel-board step. Called
// once at start-up.
void RegisterTextCommands();

// Values of the active window (d0..d9) and of window 2.
int ActiveWindow(int k);
int NameWindow(int k);

// The text routine of `msg` and text lines; and the click wait of `ret`,
// `ret_noskip` and `key`.
bool ShowText(CScript &cs, const std::string &text);
bool ClickWait(CScript &cs, bool skippable, bool endsPage);

// Hiding and showing the window group (window_off / window_on and the icon
// bar's hide action).
void HideMessageWindow();
void ShowMessageWindow();
bool MessageWindowShown();

void NovelBoardStep(int arg);
// The face picture of the "_Window2" style for a voice file name (called by the
// voice commands).
void ShowFacePicture(CScript &cs, const char *voiceName);
// Whether any voice channel (5..14) is playing.
bool VoicePlaying();
// The hero names from the settings (User/Name, User/Family).
void LoadHeroNames();

} // namespace lumeno
