#pragma once
// The layout engine that places CP932 text cell by cell with line breaking, indentation, hanging
// punctuation, ruby and escapes, and the sink that draws it into a surface.
#include <string>

#include "engine/render/glyph.h"

class Surface;

namespace lumeno::text {


struct LayoutParams {
    int cellW = 28;
    int pitch = 36;        // 72 is used instead when cellW > 28
    int cols = 40;
    int rows = 3;
    int startX = 0, startY = 0;  // relative to the layout origin (the first line's start)
    int indent = -1;       // indent column, -1 none
    bool atLineStart = true;
    bool delay = false;    // run the sink's typing delay after each drawn glyph
    bool rules = true;     // kinsoku and indent lists apply
    bool reportOverflow = false;  // main text in debug mode: overflow error box
    const std::string* indentList = nullptr;  // double-byte characters, CP932
    const std::string* kinsokuList = nullptr;
    const std::string* givenName = nullptr;
    const std::string* familyName = nullptr;
};

struct LayoutResult {
    int x = 0, y = 0, indent = -1;
    bool cut = false;  // rows overflowed: the rest of the text was dropped
};

class LayoutSink {
public:
    virtual ~LayoutSink() = default;
    // A glyph of one character (1 or 2 CP932 bytes) at (x, y) relative to the layout origin; ruby
    // glyphs use the 14-pixel font.
    virtual void Glyph(const char* bytes, int n, int x, int y, bool ruby) = 0;
    // A UTF-8 game's glyph advance in pixels (ruby: the small font); -1 lays out in cells.
    virtual int Advance(const char* bytes, int n, bool ruby) {
        (void)bytes, (void)n, (void)ruby;
        return -1;
    }
    // The typing delay after a drawn glyph; false shows the rest of the text at once.
    virtual bool Delay() { return true; }
    // An error box of the layout (1722 overflow, 1775 bad escape); message and detail CP932.
    virtual void Error(int number, const char* message, const std::string& detail) {
        (void)number, (void)message, (void)detail;
    }
};

// Lays out in the game's encoding: cells for Shift-JIS, LayoutUtf8 for a UTF-8 game.
LayoutResult Layout(const char* text, size_t length, const LayoutParams& p, LayoutSink& sink);
// Spaced and unspaced scripts by the glyphs' own advances (layout_utf8.cpp).
LayoutResult LayoutUtf8(const char* text, size_t length, const LayoutParams& p, LayoutSink& sink);
inline LayoutResult Layout(const std::string& text, const LayoutParams& p, LayoutSink& sink) {
    return Layout(text.data(), text.size(), p, sink);
}

// Lays out into a surface: glyphs in `font` (ruby in the small font) at origin + position.
class SurfaceSink : public LayoutSink {
public:
    SurfaceSink(Surface* surface, TextFont* font, int originX, int originY, int cellW, const TextColour& colour);
    ~SurfaceSink() override;
    void Glyph(const char* bytes, int n, int x, int y, bool ruby) override;
    int Advance(const char* bytes, int n, bool ruby) override;
    void Error(int number, const char* message, const std::string& detail) override;
    // Hands the written pixels to the surface's texture (accelerated mode) before a frame shows them.
    void Flush();

private:
    bool Open();
    Surface* surface_;
    TextFont* font_;
    int originX_, originY_, cellW_;
    TextColour colour_;
    uint32_t* px_ = nullptr;
    int pitch_ = 0;
    bool rim_ = false;
};

}  // namespace lumeno::text
