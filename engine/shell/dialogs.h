#pragma once
// The small dialogs of the shell.
#include <string>
#include <vector>

namespace lumeno {

// The game-disc chooser: a list of the mounted optical drives with the first preselected and one "Ok"
// button; returns the chosen root folder ("" when there is none). Headless runs take the queued answer
// (a number counted from 1, or a folder), else the first drive.
std::string ChooseDriveDialog(const std::vector<std::string>& drives);

}  // namespace lumeno
