#pragma once
// Save data: writing and loading the state record in the numbered slots, the thumbnails of a save,
// the reserved slots (000 global flags, 600 before a choice jump, 800 quick, 900 last choice), the
// quick-save and quick-load requests and the menu items whose captions carry the reserved slots'
// dates.
#include <cstdint>
#include <string>
#include <vector>

class Interpreter;

namespace lumeno::flow {

constexpr int kFlagStoreSlot = 0;
constexpr int kBeforeJumpSlot = 600;
constexpr int kQuickSlot = 800;
constexpr int kLastChoiceSlot = 900;
constexpr int kPlayerSlots = 80;  // 1..80: eight pages of ten

// Writes "Save%03d.dat" from the live record with the scene of the newest backlog entry, through a
// temporary file and a rename. Does nothing outside story play, in the title menu, the option screen
// or a recollection replay. False only when the write failed, which is also reported (the file and
// why).
bool SaveSlot(Interpreter& cs, int slot);

// Loads "Save%03d.dat" over the live record and rebuilds the script position, the scene, the sounds,
// the backlog and the message text from it. A missing, damaged or old file is reported and leaves
// the game as it was. True when the state was replaced.
bool LoadSlot(Interpreter& cs, int slot, bool recallAllowed);

// The screen as it was when a save or load screen opened: 1024 x 600, 0x00RRGGBB per pixel.
struct ScreenCapture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
ScreenCapture CaptureScreen();

// Writes "Save%03ds.bmp" (154 x 90) and, when Save/SamSaveBig is on, "Save%03db.bmp" (1024 x 600)
// from the capture; the small one is pixelated when a layer shows an "EH" picture. Only right after
// a SaveSlot of the same slot whose record is still on disk (false otherwise), so a thumbnail never
// shows another save than its record's.
bool WriteThumbnails(Interpreter& cs, int slot, const ScreenCapture& capture);

// SaveSlot and WriteThumbnails in one: the thumbnails are written beside their final names first and
// renamed after the record, the old ones removed before it, so a kill at any moment leaves the old
// save or the new one, each with its own thumbnails or none. The save screen's way to save.
bool SaveSlotWithThumbnails(Interpreter& cs, int slot, const ScreenCapture& capture);

// The thumbnails as they are written (exposed for tests and tools): the small picture's 154 x 90
// pixels and the BMP bytes of a picture.
std::vector<uint32_t> SmallThumbnail(const ScreenCapture& capture, bool mosaic);
std::vector<uint8_t> ThumbnailBmp(const uint32_t* pixels, int width, int height);

// Menu captions with the reserved slots' dates and the enabled state of the jump and quick items.
void RefreshJumpMenus(Interpreter& cs, bool on);
void EnableJumpMenus(bool on);

// The jump and quick items as the menus show them: the main menu's Mn items and the popup's Cm items.
// The captions are UTF-8 (what the menus draw); the shell's menus read this table when they open.
enum class JumpItem { MnNext, MnPrev, MnQLoad, MnQSave, CmNext, CmPrev, CmQLoad, CmQSave, CmReturn, Count };
struct JumpMenuEntry {
    std::string caption;
    bool enabled = true;
};
const JumpMenuEntry& JumpMenu(JumpItem item);
// Every item back to its plain caption, enabled (start-up, tests).
void ResetJumpMenus();

// Run once per frame by the system input step: 2 in record-only play, 1 when a return or quick load
// replaced the state, else 0 (a quick save also ends here).
int ProcessPendingRequests(Interpreter& cs);

// Registers the save-data words that live here into the command table (flag_update and flag_load
// stay with the interpreter, which keeps the record they touch).
void RegisterSaveDataCommands();

// The positions and effects the two set_effect bytes apply, in order (byte 1199 first, then 1198).
struct SetEffectStep {
    int position, effect;
};
std::vector<SetEffectStep> SetEffectSteps(uint8_t byte1198, uint8_t byte1199);

// The rest of the end of record-only play (LeaveRecordOnlyMode): the scene from the record with full
// brightness and opacity, the sounds, the affection display, the novel board, the message text
// layer with the page drawn again in white, the set_effect bytes and the window graphics.
void RebuildFromRecord(Interpreter& cs);

// The recollection replay of the script "recall" that a load with Save/Recall on runs; the extras
// install it. Unset, a load runs no replay.
void SetRecallReplay(bool (*replay)(Interpreter& cs, const char* scriptName));

}  // namespace lumeno::flow
