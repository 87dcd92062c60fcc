#pragma once
// Window events in the engine's terms. Keys use the classic virtual-key numbering (VK_*), which the
// engine's input tables are written in.
#include <cstdint>
#include <string>

namespace lumeno::platform {

enum Vk : int {
    VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04,
    VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
    VK_PAUSE = 0x13, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
    VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E,
    // '0'..'9' = 0x30..0x39, 'A'..'Z' = 0x41..0x5A
    VK_NUMPAD0 = 0x60, VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10,
    VK_F11, VK_F12,
};

struct Event {
    enum Type {
        None,
        Quit,        // window close, Alt+F4, SIGTERM; forced = headless stop (no question)
        KeyDown, KeyUp,
        MouseMove, MouseDown, MouseUp, Wheel,
        Activate, Deactivate,
        Paint,       // the window needs its contents again
        RenderReset, // the accelerated renderer lost its textures
        DropFile,
        PadDown, PadUp,  // key: a PadButton (platform/pad.h)
        PadAxis,         // key: a PadAxis, value -32768..32767 (triggers 0..32767)
        PadAdded, PadRemoved,
    } type = None;
    int key = 0;       // Vk for keys; 1 left, 2 right, 3 middle for mouse buttons
    bool repeat = false;
    bool alt = false;
    int x = 0, y = 0;  // client (scene) coordinates, 0..1023 x 0..599 after the fit rectangle
    int wheel = 0;     // +1 up, -1 down
    int value = 0;     // a pad axis position
    bool forced = false;
    std::string text;  // dropped file name (UTF-8 path)
};

// Next pending event, false when none. Headless runs deliver the --input events of the current frame
// and, once a stop condition is met, one forced Quit.
bool PollEvent(Event* ev);
// Whether the key or button is held now (keyboard state as the platform sees it).
bool KeyHeld(int vk);

}  // namespace lumeno::platform
