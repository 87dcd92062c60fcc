#pragma once
// File names as the engine writes them ("scr\\_Open.scr", relative to the game folder) mapped to the
// file system: backslashes become slashes, and a name that does not exist as written is looked up
// case-insensitively, one path component at a time (a game copied from Windows has mixed case).
// Names in CP932 (the engine's own text) are converted to the file system's UTF-8.
#include <string>
#include <string_view>

namespace lumeno::platform {

// The mapped path of an existing file or folder, or the name with slashes when nothing matches
// (so that creating a new file works with the name as given).
std::string MapPath(std::string_view windowsPath);
bool PathExists(std::string_view windowsPath);
bool ValidUtf8(std::string_view s);

// The folder the engine runs in (the game folder); relative names are relative to it.
bool ChangeDirectory(const std::string& dir);

// Runtime folder for lock files: $XDG_RUNTIME_DIR when it is our own folder, else "lumeno-<uid>"
// inside $TMPDIR (or /tmp), made with mode 0700 and used only while it is a folder of ours that no
// one else can write; when another user holds that name, "lumeno-<uid>" in $XDG_CACHE_HOME (or
// ~/.cache), said with --verbose. "" when no such folder can be had.
std::string RuntimeDir();

}  // namespace lumeno::platform
