#pragma once
// Game controllers: buttons and axes by the names of the common controller layout (the names the
// mapping database and the headless input lines use), and the mouse pointer hidden while a pad plays.
#include <string>

namespace lumeno::platform {

enum PadButton : int {
    PadA, PadB, PadX, PadY, PadBack, PadGuide, PadStart, PadLeftStick, PadRightStick,
    PadLeftShoulder, PadRightShoulder, PadDpUp, PadDpDown, PadDpLeft, PadDpRight,
    PadButtonCount
};

enum PadAxis : int { AxisLeftX, AxisLeftY, AxisRightX, AxisRightY, AxisLeftTrigger, AxisRightTrigger, PadAxisCount };

// "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder",
// "rightshoulder", "dpup", "dpdown", "dpleft", "dpright"; -1 for any other name (case-insensitive).
int PadButtonByName(const std::string& name);
const char* PadButtonName(int button);
// "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"; -1 otherwise.
int PadAxisByName(const std::string& name);

// Whether a controller is connected now (headless: whether pad lines have been seen).
bool PadConnected();
// Hides the mouse pointer while the pad is used; shown again when the mouse moves.
void SetPointerHidden(bool hidden);

}  // namespace lumeno::platform
