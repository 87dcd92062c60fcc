#pragma once
// Scripted input of headless runs: events by frame number and queued dialog answers.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/events.h"

namespace lumeno::platform {

// Reads the input file; false with "FILE: ..." or "FILE:LINE: ..." in *error when the file cannot
// be read or a line is not understood. An empty path clears the script.
bool LoadInputScript(const std::string& path, std::string* error = nullptr);
// Parses one line ("120 click 512 300"); false when it is not understood. Blank and '#' lines are fine.
bool AddInputLine(const std::string& line);
// The next event due at or before the given frame.
bool NextScriptedEvent(uint64_t frame, Event* ev);
bool ScriptedKeyHeld(int vk);
// The answer for a box that offers a choice, shown at the given frame: the next queued answer when
// its line's frame has come, else "" (the box takes its default and the answer waits).
// Set lines queued ahead of the answer are for that answer's dialog: they go with the answer.
std::string TakeScriptedAnswer(uint64_t frame);
// The control values ("FRAME set CONTROL VALUE") for a dialog shown at the given frame: the set lines
// at the head of the answer queue, in file order, whose frames have come (up to the first answer).
std::vector<std::pair<std::string, std::string>> TakeScriptedValues(uint64_t frame);
// Whether the script holds pad or axis lines (a controller "is connected").
bool ScriptedPadSeen();
// A box that waits for the player, answered by the pad lines at the head of the queue (whatever
// their frames): the D-pad moves the focus from `focus` among `count` buttons, A presses the focused
// one, B the cancelling one (`cancelIndex`). The index pressed, the lines taken; -1 (nothing taken)
// when the head of the queue is not such a run of pad lines.
int TakeScriptedPadChoice(int count, int focus, int cancelIndex);
// A dialog that waits for the player, played one press at a time: the pad button pressed at the
// head of the queue (whatever its frame), taken with its release; -1 (nothing taken) when the head
// is not a pad press.
int TakeScriptedPadPress();
void ClearInputScript();

}  // namespace lumeno::platform
