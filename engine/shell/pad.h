#pragma once
// Game controllers: pad buttons and sticks become the same input bits and menu actions as the keys
// and the mouse, so every screen the keys drive is driven by the pad with the same rules.
//
// Actions a button may be given in the settings file ([Pad] section, one key per button):
//   decide     like Enter / a click (advance, pick)       cancel     like Esc / the right button
//   auto       auto mode on and off                        skip       skip mode on and off
//   fast       held: fast skip, as Ctrl held (in the       backlog    open the backlog, close it
//              backlog and the save screens: page forward)
//   logback    one step back in the backlog (opens it)     menu       the popup menu (decide on
//   quicksave  quick save          quickload  quick load                 screens without one)
//   none       nothing
// The D-pad and the left stick are always Up/Down/Left/Right, repeated while held after the
// backlog's key-repeat delay (Key/Repeat x 250 ms).
#include <cstdint>
#include <string>

#include "platform/events.h"

namespace lumeno {

enum class PadAction { None, Decide, Cancel, Auto, Skip, Fast, Backlog, LogBack, Menu, QuickSave, QuickLoad };

// The action named in the settings file; unknown names do nothing.
PadAction PadActionByName(const std::string& name);
// What a button does with the current settings (D-pad buttons: None, they are directions).
PadAction PadActionOf(int padButton);

// Handles a pad event (PadDown, PadUp, PadAxis, PadAdded, PadRemoved); true when it was one.
bool PadOnEvent(const platform::Event& ev);
// The repeat of held directions, once per idle step of a waiting loop.
void PadRepeatStep();
// Forgets what is held (a new run, a test).
void ResetPad();

}  // namespace lumeno
