#pragma once
// Fonts by face name and their glyphs as grey coverage maps (0..64 per pixel), the form the text
// renderer writes into 32-bit surfaces. Face names are matched for Japanese text with fixed pitch;
// IPA Gothic is the fallback. Works with or without a window.
#include <cstdint>
#include <string>
#include <vector>

namespace lumeno::platform {

struct FontHandle;

// One glyph: a coverage map (one byte per pixel, 0..64, rows top-down, `width` bytes per row) and
// where it sits: originX right of the pen, originY above the baseline (the map's top row).
struct GlyphBitmap {
    int width = 0, height = 0;
    int originX = 0, originY = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;
};

// Starts reading the system's font configuration in the background, so that the first font made
// finds it ready (optional: without it the first font reads it).
void PrepareFonts();

// The game's own font files (paths as the file functions take them), drawn with before any system
// family: `regular` in order (the first that has a character draws it), `bold` for bold fonts when
// given (else the regular ones made bold). Set once at start-up; fonts made afterwards use them.
void SetGameFontFiles(const std::vector<std::string>& regular, const std::string& bold);
// The game's readable regular font files, in order (the dialogs draw with them too).
std::vector<std::string> GameFontFilePaths();
// The game font files that cannot be opened as fonts (for the start-up report).
std::vector<std::string> UnreadableGameFontFiles();
// Whether one of the game's font files has a glyph for the character (true when it has none listed).
bool GameFontsDraw(char32_t codePoint);

// heightPx: the font's cell height in pixels. faceCp932: the face name as the settings hold it.
FontHandle* CreateFont(const std::string& faceCp932, int heightPx, bool bold, bool italic);
void DestroyFont(FontHandle* font);
int FontAscent(const FontHandle* font);
int FontHeight(const FontHandle* font);
// The family that was actually matched (UTF-8), for dialogs.
std::string FontFamily(const FontHandle* font);
// False when neither the matched face nor the fallback has the character (out stays empty).
bool RenderGlyph(FontHandle* font, char32_t codePoint, GlyphBitmap* out);
// FreeType's 0..255 coverage as the engine's 0..64 scale.
inline uint8_t CoverageFrom255(uint8_t v) { return static_cast<uint8_t>((v * 64 + 127) / 255); }

// Scalable font families installed (UTF-8), sorted, for the font dialog.
std::vector<std::string> FontFamilies();

}  // namespace lumeno::platform
