#pragma once
// Dear ImGui over the game window: modal dialogs drawn over the last frame, and overlays drawn on top
// of every presented frame (debug windows). Only available with a window; headless callers answer
// their dialogs themselves (see dialog.h).
#include <functional>
#include <vector>

namespace lumeno::platform {

bool UiAvailable();
// Runs a modal loop: each pass pumps window events into the UI, opens an ImGui frame, calls `draw`
// and shows the last frame with the UI on top. Ends when `draw` returns false or the window is
// closed (then false is returned).
bool RunModal(const std::function<bool()>& draw);
// Inside a RunModal pass: runs `fn` once the pass's UI is built, before it is shown. A frame presented
// from there shows the dialog on top (a frame presented in the middle of a pass would show the scene
// alone for a moment). Without a modal loop running, `fn` runs at once.
void AfterUiFrame(std::function<void()> fn);
// Inside a RunModal pass: the pad buttons (PadButton) pressed since the pass before, in order; the
// left stick pushed past half way counts as a D-pad press. For dialogs that read the pad themselves
// (the character picker) instead of leaving it to the UI's own focus moves.
const std::vector<int>& ModalPadPresses();
// Overlays drawn inside every presented frame; the id removes it again.
int AddOverlay(std::function<void()> draw);
void RemoveOverlay(int id);
// While an edit of an overlay takes the typing, or the mouse is over an overlay, the game
// should not take those keys or clicks as its own.
bool OverlayHasKeyboard();
bool OverlayHasMouse();
// Whether any overlay is up: a frame then changes on the window even when the scene does not.
bool OverlaysShown();

}  // namespace lumeno::platform
