#pragma once
// Dear ImGui over the game window: modal dialogs drawn over the last frame, and overlays drawn on top
// of every presented frame (debug windows). Only available with a window; headless callers answer
// their dialogs themselves (see dialog.h).
#include <functional>

namespace lumeno::platform {

bool UiAvailable();
// Runs a modal loop: each pass pumps window events into the UI, opens an ImGui frame, calls `draw`
// and shows the last frame with the UI on top. Ends when `draw` returns false or the window is
// closed (then false is returned).
bool RunModal(const std::function<bool()>& draw);
// Overlays drawn inside every presented frame; the id removes it again.
int AddOverlay(std::function<void()> draw);
void RemoveOverlay(int id);
// Whether any overlay is up: a frame then changes on the window even when the scene does not.
bool OverlaysShown();

}  // namespace lumeno::platform
