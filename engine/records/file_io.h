#pragma once
// Small file helpers of the record files (save data, read record): whole-file reads and writes
// through a temporary file that is renamed over the target.
#include <cstddef>
#include <string>
#include <vector>

namespace lumeno::records {

// Writes the bytes to a temporary file beside the target and renames it over the target.
// False when the file cannot be created or fewer bytes were written (the old file then stays).
bool WriteFileReplacing(const std::string& windowsPath, const void* data, size_t size);
// Reads the whole file; false when it cannot be opened.
bool ReadWholeFile(const std::string& windowsPath, std::vector<unsigned char>* out);
bool FileReadable(const std::string& windowsPath);

}  // namespace lumeno::records
