#pragma once
// Small services of the desktop: opening documents and addresses, the clipboard, optical drives.
#include <string>
#include <vector>

namespace lumeno::platform {

// Opens a file or address with the desktop's handler (xdg-open, started without a shell).
bool ShellOpen(const std::string& target);
bool SetClipboardText(const std::string& utf8);
// Mount points of mounted optical media (iso9660/udf), each ending in "/".
std::vector<std::string> OpticalDrives();

}  // namespace lumeno::platform
