#pragma once
// The per-user registry store: string values under key paths such as "Software\\velmora\\<game>",
// kept in one UTF-8 text file, $XDG_CONFIG_HOME/lumeno/registry (default ~/.config/lumeno/registry):
//
//   [Software\velmora\<game>]
//   Dir=/home/player/games/<game>/
//
// Key paths and value names compare ignoring ASCII case, as registry names do. Names, keys and values
// at this interface are UTF-8 (the file is read and written by people too).
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumeno::platform {

struct RegistryKey {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;  // name, value
};

// Parses the store's text. Never fails: lines that are neither a [key] nor name=value, and values
// before the first key, are skipped.
std::vector<RegistryKey> ParseRegistryText(std::string_view text);
std::string FormatRegistryText(const std::vector<RegistryKey>& keys);

std::string RegistryFilePath();
// False when the key or the value does not exist.
bool RegistryRead(const std::string& keyPath, const std::string& name, std::string* value);
// Creates the key as needed and replaces the file atomically. False when a text holds a line break
// (it could not be read back) or the file cannot be written.
bool RegistryWrite(const std::string& keyPath, const std::string& name, const std::string& value);

}  // namespace lumeno::platform
