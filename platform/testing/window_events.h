#pragma once
// Window-system events for tests, kept out of the engine's libraries (target lumeno_test_events).
// They are queued exactly as the window system queues them, so the engine's own event pump and
// modal loops see what a player's action would produce.

namespace lumeno::platform {

// A click on the main window's close button: the window's close event, then the quit event the
// window system adds when its last window closes.
void PushWindowCloseClick();

}  // namespace lumeno::platform
