/*
 * Maps controller button and axis names to their enum values and back, by a linear search of two
 * name tables after lowering the name's ASCII case.
 */
#include "platform/pad.h"

#include <cctype>

namespace lumeno::platform {
namespace {

// Listed in PadButton order, so a table index is the enum value; a new button needs its name at
// the same place.
const char* const kButtons[PadButtonCount] = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick",
    "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright",
};
const char* const kAxes[PadAxisCount] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};

std::string Lower(std::string s) {
    // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int PadButtonByName(const std::string& name) {
    std::string n = Lower(name);
    for (int i = 0; i < PadButtonCount; ++i)
        if (n == kButtons[i]) return i;
    return -1;
}

const char* PadButtonName(int button) { return button >= 0 && button < PadButtonCount ? kButtons[button] : ""; }

int PadAxisByName(const std::string& name) {
    std::string n = Lower(name);
    for (int i = 0; i < PadAxisCount; ++i)
        if (n == kAxes[i]) return i;
    return -1;
}

}  // namespace lumeno::platform
