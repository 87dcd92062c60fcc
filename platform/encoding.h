#pragma once
// Text crosses the operating system boundary here. Inside the engine every text is in the game's
// text encoding: CP932 (Shift-JIS with the Windows extensions) unless the game's configuration says
// UTF-8; the window title, dialogs, logs and file names are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace lumeno::platform {

// The game's text encoding, chosen once at start-up from the game's configuration. Every function
// below that speaks of "CP932" means the game's encoding: in a UTF-8 game the conversions keep the
// text as it is (invalid bytes still replaced), so the engine's text path carries UTF-8 unchanged.
enum class TextEncoding { ShiftJis, Utf8 };
void SetTextEncoding(TextEncoding encoding);
TextEncoding GameTextEncoding();
inline bool Utf8Game() { return GameTextEncoding() == TextEncoding::Utf8; }

// Invalid or truncated input never fails: undecodable bytes become U+FFFD (to UTF-8) or "?" (to CP932).
std::string ToUtf8(std::string_view cp932);
std::string ToCp932(std::string_view utf8);
// The same conversions whatever the game's encoding (the tools, Shift-JIS files).
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// The engine's fixed messages are written as UTF-8 literals; Sj converts one to CP932 (cached, so the
// returned pointer stays valid for the whole run).
const char* Sj(const char* utf8Literal);

// Decodes one CP932 character at text[0] (one or two bytes) to its Unicode code point; returns the
// number of bytes used (0 at the end of the text). Unmapped characters give U+FFFD.
int DecodeCp932Char(std::string_view text, char32_t* codePoint);
// Decodes one UTF-8 character; a bad or cut sequence gives U+FFFD for one byte.
int DecodeUtf8Char(std::string_view text, char32_t* codePoint);

// Whether c starts a character of more than one byte in the game's encoding.
bool IsMultiByteLead(unsigned char c);
// The bytes of the character at text[0] in the game's encoding: 1 for a single byte or a bad one,
// never more than the text holds (0 for an empty text).
size_t CharBytes(std::string_view text);
// The longest head of text of at most maxBytes that ends on a character boundary.
size_t CutOnChar(std::string_view text, size_t maxBytes);
// Whether text is well-formed UTF-8.
bool ValidUtf8Text(std::string_view text);

}  // namespace lumeno::platform
