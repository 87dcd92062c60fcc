#pragma once
// Text crosses the operating system boundary here. Inside the engine every text is CP932 (Shift-JIS
// with the Windows extensions); the window title, dialogs, logs and file names are UTF-8.
#include <string>
#include <string_view>

namespace lumeno::platform {

// Invalid or truncated input never fails: undecodable bytes become U+FFFD (to UTF-8) or "?" (to CP932).
std::string ToUtf8(std::string_view cp932);
std::string ToCp932(std::string_view utf8);

// The engine's fixed messages are written as UTF-8 literals; Sj converts one to CP932 (cached, so the
// returned pointer stays valid for the whole run).
const char* Sj(const char* utf8Literal);

// Decodes one CP932 character at text[0] (one or two bytes) to its Unicode code point; returns the
// number of bytes used (0 at the end of the text). Unmapped characters give U+FFFD.
int DecodeCp932Char(std::string_view text, char32_t* codePoint);

}  // namespace lumeno::platform
