#pragma once
// What the tools print on the terminal: UTF-8, the file first, then what went wrong in plain words
// (the engine's own error boxes carry Japanese texts in Shift-JIS and the engine's numbers).
#include <string>

namespace lumeno::tools {

// The picture decoders' error numbers in plain words ("" for a number that is not theirs).
std::string PictureErrorText(int number);

// From now on the decoders' errors print as "TOOL: FILE: plain words" on stderr, FILE being the one
// named by the last call (the file the tool is working on).
void PrintDecoderErrors(const std::string& tool, const std::string& file);

// A command-line mistake: "TOOL: WHAT" and one line pointing to --help. Returns 2, the exit code of
// a usage error.
int UsageError(const std::string& tool, const std::string& what);

}  // namespace lumeno::tools
