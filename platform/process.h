#pragma once
// Starting an outside program (the script editor of the developer tools).
#include <string>
#include <vector>

namespace lumeno::platform {

// Starts `program` (a path, or a name looked up in PATH) with `args` as its argument vector; no
// shell sees any of it, so no argument can turn into another command or split into several. Does
// not wait for the program; children that have ended are collected on the next call. All texts
// UTF-8. False when the program could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace lumeno::platform
