#pragma once
// Pieces shared by the extras pages (inside the game-flow folder only).
class CScript;

namespace lumeno::flow {

// The three percentage digits in slots 190..192 ("%3d": blanks get no picture).
void ShowPercentage(int percent);
// The section tabs in 141..146, the current section's at frame 2.
void LoadTabs(int section);
// The hovered tab's code (11..16) among those not at frame 2: the first hit, or with `last` the last.
int HoveredTab(int mx, int my, bool last);
// Tabs not at frame 2 back to frame 0.
void ResetTabs();

// The CG viewer for one cell.
void ViewCg(CScript& cs, int page, int cellIndex);

// The section pages: each returns 0 (cancel), 1..5 (a tab: that section + 1) or 6 (the return tab).
int RunCgGallery(CScript& cs);
int RunRecollectionPage(CScript& cs);
int RunMusicRoom(CScript& cs);
int RunVoiceRoom(CScript& cs);

}  // namespace lumeno::flow
