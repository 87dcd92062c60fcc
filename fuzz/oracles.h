#pragma once
// Checks shared by the fuzz targets. A failed check traps, so libFuzzer and the replay driver report
// the input like a crash.
#include <string>

namespace lumeno::fuzz {

inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// An error box's text is a head line ("TAG (number)", "スクリプトエラー", …) and then the message:
// the line after the head is never empty, nor only the detail behind an empty message.
inline void CheckReportText(const std::string& text) {
    const size_t eol = text.find('\n');
    Check(eol != std::string::npos && eol + 1 < text.size());
    const char first = text[eol + 1];
    Check(first != '\n' && first != ' ');
}

}  // namespace lumeno::fuzz
