#pragma once
// The title menu of the `menu` word: six items over the title background, the title call and the
// title music, new game, the load screen, the extras menu, the option screen and the end.
#include <string>

class Interpreter;

namespace lumeno {
class GameState;
}

namespace lumeno::flow {

// The music the title and extras screens restart on entry ("" none), and the extras section shown
// first (it keeps the last one visited).
std::string& TitleMusic();
int& ExtrasSection();

// Title items.
enum TitleItem { kItemStart, kItemLoad, kItemExtras, kItemBonus, kItemOption, kItemEnd, kTitleItems };

// The item Up (or Left) and Down (or Right) lead to from `hovered` (-1 none), past the hidden ones.
int TitleStepUp(int hovered, bool extrasOn, bool bonusOn);
int TitleStepDown(int hovered, bool extrasOn, bool bonusOn);

// A new game on the live record: everything after the checksum and version is cleared except the
// global flags F1024-F2047; the bonus game also sets F1023. "Save700.dat" is deleted.
void NewGame(Interpreter& cs, bool bonus);

// The title call's voice file for a group: `TitleCalls` entry g, for variant 2 the "5003" call's
// "5004" form. Empty when the table has no such entry.
std::string TitleCallPath(int group, int variant);

// The `menu` word: true, or false when the game ends.
bool TitleMenu(Interpreter& cs);

}  // namespace lumeno::flow
