#pragma once
// The extras menu reached from the title: the CG gallery with its viewer, the recollection page, the
// music room and the voice room; the replay of one recollection scene in a sandbox interpreter; the
// seen marks of the CG registry; and the affection display and overlay pictures of the story.
#include <array>
#include <string>

class Interpreter;

namespace lumeno {
class GameState;
}

namespace lumeno::flow {

struct CgCell;

// Runs the extras menu from `ExtrasSection()`: true, or false when the game is closing.
bool RunExtras(Interpreter& cs);

// A CG cell's count label: "n" when all n variants are seen, else "s/n"; always "s/n" with the debug
// view.
std::string CgCellLabel(int seen, int variants, bool debugView);
// The three percentage digits as "%3d" writes them; -1 for a blank place.
std::array<int, 3> PercentDigits(int percent);

// The viewer's next shown variant from `from` in direction +1 or -1 (seen ones only, every one with
// `all`); -1 when there is none.
int NextShownVariant(const CgCell& cell, const GameState& s, int from, int direction, bool all);
// The first shown variant of a cell (-1 none).
int FirstShownVariant(const CgCell& cell, const GameState& s, bool all);

// One frame of the viewer's scrolling: a picture of w x h at (x, y) moves 8 pixels toward the side
// the mouse is near and stops at the screen's edge; `arrows` (up, down, left, right) show which
// ways it can still move.
struct ViewerScroll {
    int x = 0, y = 0;
    std::array<bool, 4> arrows{};
};
void ScrollViewer(int w, int h, int mouseX, int mouseY, ViewerScroll* v);

// A decide in the music room on a track code (20..40) or the stop button (79), with the track that
// plays (-1 none); returns the track that plays afterwards. Starting a track makes it the title music;
// stopping or deciding on the playing track empties it.
int MusicRoomDecide(Interpreter& cs, int code, int playing);

// Plays one scene in a sandbox interpreter on a temporary copy of the record; the live record is left
// as it was. fromRecall: the "recall" run after a load (no fades, no menu return).
void ReplayRun(Interpreter& cs, const std::string& script, int value, bool fromRecall);

// The CG registry's seen mark for a picture or music name (case-insensitive); sets its flag and
// rewrites the global flag store "Save000.dat".
void MarkSeen(Interpreter& cs, const std::string& name);

// The affection display with the argument "0" (after a wait, the backlog and a load).
void RefreshAffectionDisplay(Interpreter& cs);

// Registers the extras words (kaisou words, extra, koukando_disp, ending) and the seen-mark hooks.
void RegisterExtrasCommands();

}  // namespace lumeno::flow
