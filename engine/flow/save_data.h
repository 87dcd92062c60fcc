#pragma once
// Save data: writing and loading the state record in the numbered slots, the thumbnails of a save,
// the reserved slots (000 global flags, 600 before a choice jump, 800 quick, 900 last choice), the
// quick-save and quick-load requests and the menu items whose captions carry the reserved slots'
// dates.
#include <cstdint>
#include <string>
#include <vector>

class CScript;

namespace lumeno::flow {

constexpr int kFlagStoreSlot = 0;
constexpr int kBeforeJumpSlot = 600;
constexpr int kQuickSlot = 800;
constexpr int kLastChoiceSlot = 900;
constexpr int kPlayerSlots = 80;  // 1..80: eight pages of ten

// Writes "Save%03d.dat" from the live record with the scene of the newest backlog entry, through a
// temporary file and a rename. Does nothing outside story play, in the title menu, the option screen
// or a recollection replay. Always true (a failed write is reported, not returned).
bool SaveSlot(CScript& cs, int slot);

// Loads "Save%03d.dat" over the live record and rebuilds the script position, the scene, the sounds,
// the backlog and the message text from it. A missing, damaged or old file is reported and leaves
// the game as it was. True when the state was replaced.
bool LoadSlot(CScript& cs, int slot, bool recallAllowed);

// The screen as it was when a save or load screen opened: 1024 x 600, 0x00RRGGBB per pixel.
struct ScreenCapture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
ScreenCapture CaptureScreen();

// Writes "Save%03ds.bmp" (154 x 90) and, when Save/SamSaveBig is on, "Save%03db.bmp" (1024 x 600)
// from the capture; the small one is pixelated when a layer shows an "EH" picture.
bool WriteThumbnails(CScript& cs, int slot, const ScreenCapture& capture);

// Menu captions with the reserved slots' dates and the enabled state of the jump and quick items.
void RefreshJumpMenus(CScript& cs, bool on);
void EnableJumpMenus(bool on);

// Run once per frame by the system input step: 2 in record-only play, 1 when a return or quick load
// replaced the state, else 0 (a quick save also ends here).
int ProcessPendingRequests(CScript& cs);

// Registers flag_load and the other save-data words into the command table.
void RegisterSaveDataCommands();

}  // namespace lumeno::flow
