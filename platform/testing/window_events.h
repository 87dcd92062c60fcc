#pragma once
// Window-system events for tests, kept out of the engine's libraries (target lumeno_test_events).
// They are queued exactly as the window system queues them, so the engine's own event pump and
// modal loops see what a player's action would produce.

namespace lumeno::platform {

// A click on the main window's close button: the window's close event, then the quit event the
// window system adds when its last window closes.
void PushWindowCloseClick();

// A close click of the main window after `ms` milliseconds (from another thread), so that a test
// whose dialog never gets its answer ends instead of waiting; StopCloseGuard cancels it.
int StartCloseGuard(int ms);
void StopCloseGuard(int id);

// A quick tap of a letter key ('a'..'z'): pressed and released before the next frame.
void PushKeyTap(char letter);
// The same for any key by its name as the window system spells it ("Escape", "Return", "Space").
void PushNamedKeyTap(const char* name);

// The pointer moved to (x, y) of the main window, as the window system reports a moved mouse.
void WarpPointer(int x, int y);

// A game controller's button (PadButton) pressed and released, and a stick or trigger (PadAxis)
// moved to `value`, as a connected pad reports them.
void PushPadPress(int padButton);
void PushPadAxis(int padAxis, int value);

}  // namespace lumeno::platform
