#pragma once
// Scripted input of headless runs: events by frame number and queued dialog answers.
#include <string>

#include "platform/events.h"

namespace lumeno::platform {

bool LoadInputScript(const std::string& path);
// Parses one line ("120 click 512 300"); false when it is not understood. Blank and '#' lines are fine.
bool AddInputLine(const std::string& line);
// The next event due at or before the given frame.
bool NextScriptedEvent(uint64_t frame, Event* ev);
bool ScriptedKeyHeld(int vk);
std::string TakeScriptedAnswer();
void ClearInputScript();

}  // namespace lumeno::platform
