#pragma once
// Files left half-written by a run that was killed: the temporary copies of the settings, the save
// files, their thumbnails, the read record and the screenshots ("<name>.tmp" beside each). The next
// start removes them, once it holds the instance lock, so no other run can still be writing them.
#include <string>

namespace lumeno::shell {

// Whether `name` (a file name in the game folder) is such a leftover.
bool IsWriteLeftover(const std::string& name);
// Removes every leftover in the current folder; returns how many were removed.
int RemoveWriteLeftovers();

}  // namespace lumeno::shell
