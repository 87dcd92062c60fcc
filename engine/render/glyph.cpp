// Fonts, glyph writing and labels.
#include "engine/render/glyph.h"

#include <algorithm>
#include <cstring>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/surface.h"
#include "engine/render/pixels.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"

namespace lumeno::text {

// ----- fonts ---------------------------------------------------------------------------------------

namespace {
// Counter behind FontGeneration. Create always bumps it, and Release bumps it only when a font was
// actually held.
uint64_t g_fontGeneration = 0;
}  // namespace

// Callers compare this value with one they stored to see whether any TextFont was made or released
// since. Text drawn earlier may then look different.
uint64_t FontGeneration() { return g_fontGeneration; }

// Release comes first, so replacing a live font bumps the generation twice. Style 1 and 3 ask for
// bold, 2 and 3 for italic, and 0 for neither. On failure the handle stays null and height and
// ascent stay 0 from Release, but the generation has still moved.
bool TextFont::Create(const std::string& faceCp932, int height, int style) {
    Release();
    ++g_fontGeneration;
    handle_ = platform::CreateFont(faceCp932, height, style == 1 || style == 3, style == 2 || style == 3);
    if (!handle_) return false;
    height_ = height;
    ascent_ = platform::FontAscent(handle_);
    return true;
}

void TextFont::Release() {
    // Releasing a font that was never made leaves the generation alone. Both caches hold entries
    // for the old handle, so they are emptied together with it.
    if (handle_) ++g_fontGeneration;
    platform::DestroyFont(handle_);
    handle_ = nullptr;
    cache_.clear();
    decoded_.clear();
    height_ = ascent_ = 0;
}

// Glyphs are rendered once per code point. A failed render is cached as a null entry, so later
// calls return null without asking the platform again. Returned pointers stay valid until Release,
// because the map owns each bitmap through its own allocation.
const platform::GlyphBitmap* TextFont::Glyph(char32_t cp) {
    if (!handle_) return nullptr;
    auto it = cache_.find(cp);
    if (it != cache_.end()) return it->second.get();
    auto g = std::make_unique<platform::GlyphBitmap>();
    if (!platform::RenderGlyph(handle_, cp, g.get())) g.reset();
    auto* raw = g.get();
    // A null unique_ptr is stored on failure too, which is what makes a miss sticky.
    cache_.emplace(cp, std::move(g));
    return raw;
}

namespace {
// A label's columns of 14 pixels per character: its bytes in CP932; in a UTF-8 game two for any
// character of more than one byte, as wide characters take in CP932.
size_t LabelColumns(int bytes) { return bytes > 1 ? 2 : size_t(bytes); }
}  // namespace

// 0xFFFD marks a character that could not be decoded, so a character that really decodes to U+FFFD
// is also treated as having no glyph. In a UTF-8 game the bytes are decoded on every call, and
// decoded_ is not used.
const platform::GlyphBitmap* TextFont::GlyphCp932(const char* bytes, int n) {
    if (n <= 0) return nullptr;
    if (platform::Utf8Game()) {
        char32_t cp = 0xFFFD;
        platform::DecodeUtf8Char(std::string_view(bytes, size_t(n)), &cp);
        return cp == 0xFFFD ? nullptr : Glyph(cp);
    }
    // Cache key for the CP932 decode: one byte stands as its value, and two bytes as lead << 8 |
    // trail. For example, 0x82 0xA0 gives 0x82A0. Failed decodes are cached as 0xFFFD as well.
    uint16_t key = n == 1 ? uint8_t(bytes[0]) : uint16_t(uint8_t(bytes[0]) << 8 | uint8_t(bytes[1]));
    char32_t cp;
    auto it = decoded_.find(key);
    if (it != decoded_.end()) {
        cp = it->second;
    } else {
        cp = 0xFFFD;
        platform::DecodeCp932Char(std::string_view(bytes, size_t(n)), &cp);
        decoded_.emplace(key, cp);
    }
    if (cp == 0xFFFD) return nullptr;
    return Glyph(cp);
}

// Stops at the end of the string or at the first NUL byte. Each character adds its glyph's
// advance. Without a ready font or a glyph, it adds 14 pixels per column instead: 14 for one byte,
// 28 for any longer character.
int LabelWidth(TextFont* font, const std::string& text) {
    int x = 0;
    for (size_t i = 0; i < text.size() && text[i] != 0;) {
        const int n = int(platform::CharBytes(std::string_view(text).substr(i)));
        const platform::GlyphBitmap* g = font && font->IsReady() ? font->GlyphCp932(text.data() + i, n) : nullptr;
        x += g ? g->advance : 14 * int(LabelColumns(n));
        i += size_t(n);
    }
    return x;
}

// Function-local static, so the set is built on first use and shared by every caller.
FontSet& Fonts() {
    static FontSet set;
    return set;
}

// Every height is a multiple of the 14-pixel column: 2, 3, 4, 5 or 6 columns.
int MessageFontHeight(int sizeFlag) {
    switch (sizeFlag) {
        case 1: return 42;
        case 3: return 56;
        case 5: return 70;
        case 8: return 84;
        default: return 28;
    }
}

// Face and style are stored first so that RebuildMessageFont can reuse them. Because ok sits on
// the right of each &&, all four Create calls run even after one fails. The result is false if any
// of them failed. Only the message font's height depends on sizeFlag.
bool BuildFonts(const std::string& faceCp932, int style, int sizeFlag) {
    auto& f = Fonts();
    f.face = faceCp932;
    f.style = style;
    bool ok = f.large.Create(faceCp932, 28, style);
    ok = f.message.Create(faceCp932, MessageFontHeight(sizeFlag), style) && ok;
    ok = f.medium.Create(faceCp932, 24, style) && ok;
    ok = f.small.Create(faceCp932, 14, style) && ok;
    return ok;
}

// Uses the face and style recorded by the last BuildFonts. The other three fonts are left as they
// are.
bool RebuildMessageFont(int sizeFlag) {
    auto& f = Fonts();
    return f.message.Create(f.face, MessageFontHeight(sizeFlag), f.style);
}

// ----- glyphs -------------------------------------------------------------------------------------

TextColour ColourState(int colour) {
    // Only the low 24 bits decide. The dimmed case reads two settings, each clamped to 0..255. The
    // second one is repeated into all three channels, so 100 gives a rim of 0x646464.
    TextColour c;
    if ((colour & 0xFFFFFF) == 0xFFFFFF) {
        c.level = 255;
        c.rim = 0;
    } else {
        auto& s = Settings();
        c.level = std::clamp(s.Message.ReadDimLumi, 0, 255);
        int r = std::clamp(s.Message.ReadDimLumi2, 0, 255);
        c.rim = uint32_t(r) * 0x010101u;
    }
    return c;
}

// Rows are stepped by pitchBytes, while coverage rows are packed g.width bytes apart. Pixels
// outside the surface are skipped one by one, so a glyph partly off the edge still draws its
// visible part. Coverage 0 writes 0 inside the glyph's box, which clears whatever was there
// before.
void WriteGlyph(uint32_t* px, int width, int height, int pitchBytes, int cellX, int cellY,
                const platform::GlyphBitmap& g, int ascent, int level) {
    if (!px) return;
    const int top = cellY + ascent - g.originY;
    const int left = cellX + g.originX;
    for (int gy = 0; gy < g.height; ++gy) {
        int y = top + gy;
        if (y < 0 || y >= height) continue;
        auto* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + ptrdiff_t(y) * pitchBytes);
        const uint8_t* cov = g.coverage.data() + size_t(gy) * g.width;
        for (int gx = 0; gx < g.width; ++gx) {
            int x = left + gx;
            if (x < 0 || x >= width) continue;
            uint32_t c = cov[gx];
            if (c == 0) {
                row[x] = 0;
                continue;
            }
            // With level 255, coverage 64 gives 255 and coverage 32 gives 127. Larger products are
            // held at 255.
            uint32_t grey = (uint32_t(level) * c) >> 6;
            if (grey > 255) grey = 255;
            // Faint pixels get half alpha, so GlyphRim does not treat them as strokes to outline.
            uint32_t a = c < 32 ? 0x80u : 0xFFu;
            row[x] = a << 24 | grey << 16 | grey << 8 | grey;
        }
    }
}

// Only pixels with alpha 255 seed the outline, and the one-pixel border is never a seed, so every
// write stays inside the area. Rim pixels carry alpha 0x80 or 0xFE and are non-zero. They
// therefore never seed more rim, and a neighbour already rimmed earlier in the scan is not written
// again.
void GlyphRim(uint32_t colour, uint32_t* px, int width, int height, int pitchBytes, bool backgroundOff) {
    // The outline goes only into empty pixels around opaque ones; writing it over the glyph's own
    // pixels (above, left and below unconditionally) would leave the strokes as scattered dots.
    const uint32_t e = (colour & 0xFFFFFF) | (backgroundOff ? 0xFE000000u : 0x80000000u);
    auto row = [&](int y) { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + ptrdiff_t(y) * pitchBytes); };
    for (int y = 1; y < height - 1; ++y) {
        uint32_t* r = row(y);
        for (int x = 1; x < width - 1; ++x) {
            if ((r[x] >> 24) != 255) continue;
            uint32_t* up = row(y - 1) + x;
            uint32_t* down = row(y + 1) + x;
            if (*up == 0) *up = e;
            if (r[x - 1] == 0) r[x - 1] = e;
            if (r[x + 1] == 0) r[x + 1] = e;
            if (*down == 0) *down = e;
        }
    }
}

// Rim 2 always outlines. Rim 0 outlines only when Window/Alpha is 64 or lower. The background-off
// switch forces an outline whatever Rim says.
bool RimWanted() {
    auto& s = Settings();
    return s.Font.Rim == 2 || (s.Font.Rim == 0 && s.Window.Alpha <= 64) || Runtime().backgroundOff;
}

// The area starts one pixel above and left of the cell. It is cellW * 3 / 2 + 1 wide and cellW + 2
// high, so cellW 28 gives 43 x 30. After clipping to the surface, an area under 3 pixels either
// way is skipped, since GlyphRim needs an interior row and column. The start pointer is offset
// while the full pitch is kept, so GlyphRim walks a window of the surface.
void RimCell(uint32_t* px, int width, int height, int pitchBytes, int cellX, int cellY, int cellW,
             uint32_t rimColour) {
    if (!px) return;
    int x0 = cellX - 1, y0 = cellY - 1;
    int x1 = x0 + cellW * 3 / 2 + 1, y1 = y0 + cellW + 2;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    if (x1 - x0 < 3 || y1 - y0 < 3) return;
    auto* start = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(px) + ptrdiff_t(y0) * pitchBytes) + x0;
    GlyphRim(rimColour, start, x1 - x0, y1 - y0, pitchBytes, Runtime().backgroundOff);
}

// A character with no glyph draws nothing, not even its rim.
void DrawChar(uint32_t* px, int width, int height, int pitchBytes, TextFont& font, const char* bytes, int n,
              int cellX, int cellY, int cellW, const TextColour& colour) {
    const platform::GlyphBitmap* g = font.GlyphCp932(bytes, n);
    if (!g) return;
    WriteGlyph(px, width, height, pitchBytes, cellX, cellY, *g, font.Ascent(), colour.level);
    if (RimWanted()) RimCell(px, width, height, pitchBytes, cellX, cellY, cellW, colour.rim);
}

// ----- labels -------------------------------------------------------------------------------------

namespace {

// Where a label's character at byte i (column col) starts: 14 pixels per column, or in a UTF-8 game
// the advances of the glyphs before it.
int LabelX(TextFont& font, const std::string& text, size_t i, size_t col) {
    // In a UTF-8 game the whole prefix is measured again for each character, so the position
    // matches what LabelWidth gives for the text before it.
    if (!platform::Utf8Game()) return 14 * int(col);
    return LabelWidth(&font, text.substr(0, i));
}

// One line of text, 14 pixels per byte, then the rim over the whole area.
void DrawLine(uint32_t* px, int width, int height, int pitch, TextFont& font, const std::string& text, int x0,
              int y0, const TextColour& colour) {
    // Stops at the first NUL. Tab, LF and CR draw nothing but still use up their columns. Only
    // glyphs are written here: DrawLabel adds the rim afterwards, and DrawTextSprite adds none.
    for (size_t i = 0, col = 0; i < text.size();) {
        uint8_t c = uint8_t(text[i]);
        if (c == 0) break;
        int n = int(platform::CharBytes(std::string_view(text).substr(i)));
        if (c != '\t' && c != '\n' && c != '\r') {
            const platform::GlyphBitmap* g = font.GlyphCp932(text.data() + i, n);
            if (g) WriteGlyph(px, width, height, pitch, x0 + LabelX(font, text, i, col), y0, *g, font.Ascent(), colour.level);
        }
        i += size_t(n);
        col += LabelColumns(n);
    }
}

// The sprite's own font if it is ready, otherwise the shared large font, otherwise null, in which
// case the callers draw nothing.
TextFont* FontOf(const Sprite& s) {
    auto* f = static_cast<TextFont*>(s.font);
    if (f && f->IsReady()) return f;
    if (Fonts().large.IsReady()) return &Fonts().large;
    return nullptr;
}

}  // namespace

// The early returns come before Lock, so nothing is left locked. A failed Lock also returns
// without Unlock. The text is drawn at (0, 0), and the rim then runs over the whole surface, not
// only the drawn cells.
void DrawLabel(Sprite& sprite) {
    Surface* bm = sprite.GetBitmap();
    TextFont* font = FontOf(sprite);
    if (!bm || !font) return;
    int pitch = 0;
    uint32_t* px = nullptr;
    if (bm->Lock(0, &pitch, &px) != 0 || !px) return;
    bm->SetHasAlpha(1);
    TextColour colour = ColourState(sprite.textColor);
    DrawLine(px, bm->GetWidth(), bm->GetHeight(), pitch, *font, sprite.GetText(), 0, 0, colour);
    GlyphRim(colour.rim, px, bm->GetWidth(), bm->GetHeight(), pitch, Runtime().backgroundOff);
    bm->Unlock(0);
}

// The pixel pointer is moved to the clip's top-left and the width and height are cut to the clip,
// so WriteGlyph's own edge test enforces the clip. The sprite position is shifted by the same
// offset. The pitch assumes rows packed at width * 4 bytes.
void DrawTextSprite(Sprite& sprite, Surface& target, const render::ScreenRect& clip) {
    TextFont* font = FontOf(sprite);
    uint32_t* px = target.GetBits(0);
    const render::ScreenRect c = render::Intersect(clip, {0, 0, target.GetWidth(), target.GetHeight()});
    if (!font || !px || c.Empty()) return;
    TextColour colour = ColourState(sprite.textColor);
    // Every glyph pixel depends on the glyph alone, so the clip is a window into the target.
    const int pitch = target.GetWidth() * 4;
    DrawLine(px + size_t(c.top) * target.GetWidth() + c.left, c.right - c.left, c.bottom - c.top, pitch, *font,
             sprite.GetText(), sprite.GetX() - c.left, sprite.GetY() - c.top, colour);
}

// Follows DrawLine's walk and WriteGlyph's placement, including the skipped control characters,
// and returns the union of the glyph boxes. Characters without a glyph add nothing, so text with
// no drawable glyph returns the default rectangle.
render::ScreenRect TextSpriteBounds(const Sprite& sprite) {
    TextFont* font = FontOf(sprite);
    render::ScreenRect box;
    if (!font) return box;
    const std::string& text = sprite.GetText();
    const int x0 = sprite.GetX(), y0 = sprite.GetY();
    for (size_t i = 0, col = 0; i < text.size();) {
        uint8_t c = uint8_t(text[i]);
        if (c == 0) break;
        int n = int(platform::CharBytes(std::string_view(text).substr(i)));
        if (c != '\t' && c != '\n' && c != '\r') {
            if (const platform::GlyphBitmap* g = font->GlyphCp932(text.data() + i, n)) {
                const int left = x0 + LabelX(*font, text, i, col) + g->originX, top = y0 + font->Ascent() - g->originY;
                box = render::Bound(box, {left, top, left + g->width, top + g->height});
            }
        }
        i += size_t(n);
        col += LabelColumns(n);
    }
    return box;
}

}  // namespace lumeno::text
