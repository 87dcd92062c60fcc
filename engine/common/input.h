#pragma once
// The two input words: bits of what is held now and of presses not yet consumed. Window handlers
// raise them; waiting loops test and consume them.
#include <cstdint>

namespace lumeno {

enum InputBit : uint32_t {
    InUp = 0x1,
    InDown = 0x2,
    InLeft = 0x4,
    InRight = 0x8,
    InDecide = 0x10,
    InCancel = 0x20,
    InFast = 0x40,
    InHome = 0x80,
    InLogUp = 0x100,
    InLogDown = 0x200,
    InLoadScreen = 0x400,
    InSaveScreen = 0x800,
    InQuickLoad = 0x1000,
    InQuickSave = 0x2000,
    InNextChoice = 0x4000,
    InLastChoice = 0x8000,
    InEnd = 0x10000,
};

extern uint32_t InputHeld;
extern uint32_t InputEvents;
// A game controller's fast-skip button is held (as Ctrl on the keyboard).
extern bool PadFastHeld;

inline void InputPress(uint32_t mask, bool event) {
    InputHeld |= mask;
    if (event) InputEvents |= mask;
}
inline void InputReleaseHeld(uint32_t mask) { InputHeld &= ~mask; }
// Every consumer clears all pending events at once, not only its own bit.
inline void InputConsumeAll() { InputEvents = 0; }

}  // namespace lumeno
