#pragma once
// Text drawing: the engine's fonts with their glyph caches, the glyph and rim rules for 32-bit
// surfaces and the label renderer of label and text sprites.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/render/dirty_region.h"
#include "platform/fonts.h"

class Sprite;
class Surface;

namespace lumeno::text {

// A font with its glyphs cached by code point (coverage maps; the colour is applied when writing).
class TextFont {
public:
    TextFont() = default;
    ~TextFont() { Release(); }
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    // style: 0 plain, 1 bold, 2 italic, 3 bold italic.
    bool Create(const std::string& faceCp932, int height, int style);
    void Release();
    bool IsReady() const { return handle_ != nullptr; }
    int Height() const { return height_; }
    int Ascent() const { return ascent_; }
    // The glyph of a code point (null when the font has none).
    const platform::GlyphBitmap* Glyph(char32_t cp);
    // The glyph of one CP932 character (one or two bytes).
    const platform::GlyphBitmap* GlyphCp932(const char* bytes, int n);
    size_t CachedGlyphs() const { return cache_.size(); }

private:
    platform::FontHandle* handle_ = nullptr;
    int height_ = 0, ascent_ = 0;
    std::unordered_map<char32_t, std::unique_ptr<platform::GlyphBitmap>> cache_;
    std::unordered_map<uint16_t, char32_t> decoded_;
};

// The four fonts of the main form.
struct FontSet {
    TextFont large, message, medium, small;
    std::string face;
    int style = 0;
};
FontSet& Fonts();
// Changes whenever a font is made or released: text drawn with the same font object may look
// different afterwards.
uint64_t FontGeneration();
// Message font height by the text-size flag (F2044): 1 -> 42, 3 -> 56, 5 -> 70, 8 -> 84, else 28.
int MessageFontHeight(int sizeFlag);
// Rebuilds the four fonts from a face (CP932) and style; the message font follows sizeFlag.
bool BuildFonts(const std::string& faceCp932, int style, int sizeFlag);
// Recreates only the message font at the height of a text-size flag.
bool RebuildMessageFont(int sizeFlag);

// Colour state of drawn text: white with a black rim, or the read-text grey with its rim grey.
struct TextColour {
    int level = 255;       // grey level of the glyph
    uint32_t rim = 0;      // 0xRRGGBB of the rim
};
// 0xFFFFFF (low 24 bits all set) is white; any other colour is the dimmed read-text colour.
TextColour ColourState(int colour);

// Writes a glyph into a 32-bit surface with the cell's top-left corner at (cellX, cellY): the glyph's
// top row lands at cellY + ascent - originY. Coverage 0 writes a transparent pixel; otherwise grey
// (level * coverage) >> 6 with alpha 0x80 below coverage 32 and 0xFF from 32 up. Clipped.
void WriteGlyph(uint32_t* px, int width, int height, int pitchBytes, int cellX, int cellY,
                const platform::GlyphBitmap& g, int ascent, int level);
// The rim around opaque glyph pixels: the four neighbours that are empty (0) take the rim value
// colour | 0x80000000 (0xFE000000 with the background-off switch).
void GlyphRim(uint32_t colour, uint32_t* px, int width, int height, int pitchBytes, bool backgroundOff);
// Whether drawn glyphs get a rim (Font/Rim, Window/Alpha, the background-off switch).
bool RimWanted();
// The rim over the (1.5 w + 1) x (w + 2) area around a glyph cell of width w (clipped).
void RimCell(uint32_t* px, int width, int height, int pitchBytes, int cellX, int cellY, int cellW,
             uint32_t rimColour);

// Draws one CP932 character with a font into a surface (glyph, then rim when wanted).
void DrawChar(uint32_t* px, int width, int height, int pitchBytes, TextFont& font, const char* bytes, int n,
              int cellX, int cellY, int cellW, const TextColour& colour);

// A label's width in a UTF-8 game: the advances of its glyphs (characters the font lacks take the
// cells they would in CP932).
int LabelWidth(TextFont* font, const std::string& text);
// Label renderer: draws a sprite's text into its surface (14 pixels per byte, one line, rim over
// the whole surface).
void DrawLabel(Sprite& sprite);
// Text sprites in the software composition: the text as a label at the sprite's position, only the
// pixels inside clip written.
void DrawTextSprite(Sprite& sprite, Surface& target, const render::ScreenRect& clip);
// The rectangle of the target that DrawTextSprite writes (before any clip).
render::ScreenRect TextSpriteBounds(const Sprite& sprite);

}  // namespace lumeno::text
