#pragma once
// Small file helpers of the record files (save data, read record): whole-file reads and writes
// through a temporary file that is renamed over the target.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::records {

// Writes the bytes to a temporary file beside the target and renames it over the target.
// False when the file cannot be created or fewer bytes were written (the old file then stays).
bool WriteFileReplacing(const std::string& windowsPath, const void* data, size_t size);
// Reads the whole file; false when it cannot be opened or is larger than `maxBytes` (then nothing is
// read and `tooLarge` is set).
bool ReadWholeFile(const std::string& windowsPath, std::vector<unsigned char>* out, size_t maxBytes = SIZE_MAX,
                   bool* tooLarge = nullptr);
bool FileReadable(const std::string& windowsPath);

// Reports a file a player would lose that could not be written: its name, why (the folder cannot
// be written, the disk is full, no room for another file...) and what to do, through the engine's
// error report. With `oncePerRun`, only the first failure of that file in this run is shown (a word
// a script runs again and again must not bury the player in boxes). Run it right after the failed
// write: the reason is the platform's last file failure.
void ReportWriteFailure(const std::string& windowsPath, bool oncePerRun);
// Moves a damaged file out of the way, never deleting it: renamed to "<name>.damaged" (or
// ".damaged2", ".damaged3"... when that is taken). The new name, or "" when it could not be moved.
std::string SetAsideDamaged(const std::string& windowsPath);
// Forgets the once-per-run reports (tests).
void ResetWriteFailureReports();

}  // namespace lumeno::records
