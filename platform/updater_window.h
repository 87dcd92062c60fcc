#pragma once
// The updater's small fixed window: the main window at a size of its own, which grows while a message
// box or the folder browser needs more room and returns afterwards. No-ops without a window.
namespace lumeno::platform {

// Sets the client size and centres the window on the desktop.
void SetWindowClientSize(int width, int height);

}  // namespace lumeno::platform
