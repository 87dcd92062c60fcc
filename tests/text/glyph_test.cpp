// Glyph pixels in 32-bit surfaces, the label renderer's colours, and real glyphs from the fonts.
#include <gtest/gtest.h>

#include <vector>

#include "engine/common/settings.h"
#include "engine/text/layout.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"

namespace text = lumeno::text;
using lumeno::platform::GlyphBitmap;

TEST(Glyph, CoverageBecomesGreyAndTwoAlphaLevels) {
    // A 5 x 1 glyph: coverage 0, 10, 31, 32, 64.
    GlyphBitmap g;
    g.width = 5;
    g.height = 1;
    g.originX = 1;
    g.originY = 20;
    g.coverage = {0, 10, 31, 32, 64};
    const int w = 10, h = 30;
    for (int level : {255, 128}) {
        SCOPED_TRACE(level);
        std::vector<uint32_t> px(size_t(w) * h, 0x12345678u);
        // ascent 24: the row lands at 2 + 24 - 20 = 6; x from 3 + 1 = 4
        text::WriteGlyph(px.data(), w, h, w * 4, 3, 2, g, 24, level);
        auto at = [&](int x, int y) { return px[size_t(y) * w + x]; };
        auto grey = [&](uint32_t a, uint32_t c) {
            uint32_t v = (uint32_t(level) * c) >> 6;
            return a << 24 | v << 16 | v << 8 | v;
        };
        EXPECT_EQ(at(4, 6), 0u);  // coverage 0 writes a transparent pixel
        EXPECT_EQ(at(5, 6), grey(0x80, 10));
        EXPECT_EQ(at(6, 6), grey(0x80, 31));
        EXPECT_EQ(at(7, 6), grey(0xFF, 32));
        EXPECT_EQ(at(8, 6), level == 255 ? 0xFFFFFFFFu : grey(0xFF, 64));
        EXPECT_EQ(at(3, 6), 0x12345678u);  // outside the glyph untouched
        EXPECT_EQ(at(4, 5), 0x12345678u);
    }
    // Clipped at every edge: a 2 x 2 surface inside a 4 x 4 buffer whose border must stay as it was.
    const uint32_t E = 0xEEEEEEEEu, S = 0x12345678u;
    std::vector<uint32_t> buf = {E, E, E, E, E, S, S, E, E, S, S, E, E, E, E, E};
    uint32_t* surface = &buf[5];
    text::WriteGlyph(surface, 2, 2, 16, -3, -4, g, 24, 255);  // columns 2, 3 of the glyph on row 0
    text::WriteGlyph(surface, 2, 2, 16, -5, -3, g, 24, 255);  // column 4 on row 1
    text::WriteGlyph(surface, 2, 2, 16, -3, -2, g, 24, 255);  // below the surface
    text::WriteGlyph(surface, 2, 2, 16, 1, -4, g, 24, 255);   // right of it
    text::WriteGlyph(surface, 2, 2, 16, -3, -5, g, 24, 255);  // above it
    const uint32_t a = 0x80000000u | 123u * 0x010101u, b = 0xFF000000u | 127u * 0x010101u;
    EXPECT_EQ(buf, (std::vector<uint32_t>{E, E, E, E, E, a, b, E, E, 0xFFFFFFFFu, S, E, E, E, E, E}));
}

TEST(Glyph, FreeTypeCoverageScale) {
    EXPECT_EQ(lumeno::platform::CoverageFrom255(0), 0);
    EXPECT_EQ(lumeno::platform::CoverageFrom255(255), 64);
    EXPECT_EQ(lumeno::platform::CoverageFrom255(128), 32);
    EXPECT_EQ(lumeno::platform::CoverageFrom255(1), 0);
    EXPECT_EQ(lumeno::platform::CoverageFrom255(2), 1);
}

TEST(Glyph, ColourStatesAndRimRule) {
    lumeno::Settings() = lumeno::SettingsStore();
    auto& s = lumeno::Settings();
    s.Message.ReadDimLumi = 100;
    s.Message.ReadDimLumi2 = 40;
    EXPECT_EQ(text::ColourState(0xFFFFFF).level, 255);
    EXPECT_EQ(text::ColourState(0xFFFFFF).rim, 0u);
    EXPECT_EQ(text::ColourState(0x808080).level, 100);
    EXPECT_EQ(text::ColourState(0x808080).rim, 0x282828u);
    struct Case {
        int rim, alpha;
        bool want;
    };
    for (Case c : {Case{2, 255, true}, Case{0, 64, true}, Case{0, 65, false}, Case{1, 0, false}}) {
        s.Font.Rim = c.rim;
        s.Window.Alpha = c.alpha;
        EXPECT_EQ(text::RimWanted(), c.want) << c.rim << " " << c.alpha;
    }
    lumeno::Runtime().backgroundOff = true;
    EXPECT_TRUE(text::RimWanted());
    lumeno::Runtime().backgroundOff = false;
    lumeno::Settings() = lumeno::SettingsStore();
}

TEST(Glyph, RimSurroundsAGlyphCell) {
    // One opaque pixel in the middle of a 28-pixel cell gets a black rim on its four sides.
    const int w = 64, h = 40;
    std::vector<uint32_t> px(size_t(w) * h, 0);
    px[size_t(15) * w + 20] = 0xFFFFFFFFu;
    text::RimCell(px.data(), w, h, w * 4, 10, 5, 28, 0);
    EXPECT_EQ(px[size_t(14) * w + 20], 0x80000000u);
    EXPECT_EQ(px[size_t(16) * w + 20], 0x80000000u);
    EXPECT_EQ(px[size_t(15) * w + 19], 0x80000000u);
    EXPECT_EQ(px[size_t(15) * w + 21], 0x80000000u);
    EXPECT_EQ(px[size_t(15) * w + 20], 0xFFFFFFFFu);
    // A solid stroke keeps every pixel; only its empty surroundings take the rim, in the rim colour.
    std::vector<uint32_t> s(size_t(w) * h, 0);
    for (int y = 10; y < 13; ++y)
        for (int x = 20; x < 30; ++x) s[size_t(y) * w + x] = 0xFFFFFFFFu;
    s[size_t(13) * w + 20] = 0x80FFFFFFu;  // an edge pixel of the glyph stays as it is
    text::RimCell(s.data(), w, h, w * 4, 18, 4, 28, 0x282828);
    for (int y = 10; y < 13; ++y)
        for (int x = 20; x < 30; ++x) EXPECT_EQ(s[size_t(y) * w + x], 0xFFFFFFFFu) << x << "," << y;
    EXPECT_EQ(s[size_t(9) * w + 25], 0x80282828u);
    EXPECT_EQ(s[size_t(13) * w + 25], 0x80282828u);
    EXPECT_EQ(s[size_t(11) * w + 19], 0x80282828u);
    EXPECT_EQ(s[size_t(11) * w + 30], 0x80282828u);
    EXPECT_EQ(s[size_t(13) * w + 20], 0x80FFFFFFu);
    EXPECT_EQ(s[size_t(9) * w + 19], 0u);  // diagonals stay empty
}

TEST(Fonts, RealGlyphsComeFromTheInstalledFaceAndAreCached) {
    ASSERT_TRUE(text::BuildFonts(lumeno::platform::Sj("ＭＳ ゴシック"), 0, 3));
    auto& f = text::Fonts();
    EXPECT_EQ(f.large.Height(), 28);
    EXPECT_EQ(f.message.Height(), 56);
    EXPECT_EQ(f.medium.Height(), 24);
    EXPECT_EQ(f.small.Height(), 14);
    std::string a = lumeno::platform::Sj("あ");
    const GlyphBitmap* g = f.large.GlyphCp932(a.data(), 2);
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->width, 10);
    EXPECT_LE(g->width, 30);
    EXPECT_GT(g->originY, 0);
    EXPECT_LE(g->originY, f.large.Ascent() + 2);
    uint8_t top = 0;
    for (uint8_t c : g->coverage) top = std::max(top, c);
    EXPECT_EQ(top, 64);
    size_t cached = f.large.CachedGlyphs();
    EXPECT_EQ(f.large.GlyphCp932(a.data(), 2), g);
    EXPECT_EQ(f.large.CachedGlyphs(), cached);
    // A half-width letter is about half as wide; bold makes strokes heavier.
    const GlyphBitmap* x = f.large.GlyphCp932("M", 1);
    ASSERT_NE(x, nullptr);
    EXPECT_LT(x->advance, g->advance);
    text::TextFont bold;
    ASSERT_TRUE(bold.Create(lumeno::platform::Sj("ＭＳ ゴシック"), 28, 1));
    auto sum = [](const GlyphBitmap* gb) {
        long s = 0;
        for (uint8_t c : gb->coverage) s += c;
        return s;
    };
    EXPECT_GT(sum(bold.GlyphCp932(a.data(), 2)), sum(g));
    EXPECT_EQ(text::MessageFontHeight(8), 84);
    EXPECT_EQ(text::MessageFontHeight(2), 28);
}
