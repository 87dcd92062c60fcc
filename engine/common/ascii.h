#pragma once
// Comparisons of names that ignore the case of ASCII letters only, as the game's file and picture
// names are compared (Shift-JIS bytes compare as they are).
#include <cstddef>

namespace lumeno {

// < 0, 0 or > 0 as the two names order without regard to the case of ASCII letters.
int AsciiCaseCompare(const char* a, const char* b);
// The same over at most n bytes.
int AsciiCaseCompareN(const char* a, const char* b, size_t n);

}  // namespace lumeno
