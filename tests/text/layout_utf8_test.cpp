// A UTF-8 game's layout: where each glyph lands for spaced and unspaced scripts, by the advances
// the sink reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/layout.h"
#include "platform/encoding.h"

namespace {

namespace text = lumeno::text;
namespace platform = lumeno::platform;

// The game's encoding for one test; Shift-JIS again after it.
struct Utf8Game {
    Utf8Game() { platform::SetTextEncoding(platform::TextEncoding::Utf8); }
    ~Utf8Game() { platform::SetTextEncoding(platform::TextEncoding::ShiftJis); }
};

struct Placed {
    std::string ch;
    int x, y;
    bool ruby;
};

// Advances a font would give: one-byte letters 10, a space 5, any other character 20, ruby 7.
class Recorder : public text::LayoutSink {
public:
    void Glyph(const char* bytes, int n, int x, int y, bool ruby) override {
        glyphs.push_back({std::string(bytes, size_t(n)), x, y, ruby});
    }
    int Advance(const char* bytes, int n, bool ruby) override {
        if (ruby) return 7;
        if (n == 1) return bytes[0] == ' ' ? 5 : 10;
        return 20;
    }
    void Error(int number, const char*, const std::string&) override { errors.push_back(number); }
    const Placed* Find(const std::string& ch, int nth = 0) const {
        for (auto& g : glyphs)
            if (g.ch == ch && nth-- == 0) return &g;
        return nullptr;
    }
    std::vector<Placed> glyphs;
    std::vector<int> errors;
};

text::LayoutParams Params(int cols, int rows = 4) {
    text::LayoutParams p;
    p.cellW = 20;
    p.pitch = 36;
    p.cols = cols;  // the line is (cols - 1) cells wide: the last one is kept for a closing mark
    p.rows = rows;
    return p;
}

}  // namespace

TEST(LayoutUtf8, WhereGlyphsLand) {
    Utf8Game utf8;
    struct Case {
        const char* name;
        std::string text;
        int cols;
        std::string glyph;  // the glyph to find (its nth occurrence)
        int nth;
        int x, y;
    };
    const std::vector<Case> cases = {
        // "The quick" is 85 wide; "brown" does not fit the 100 left and moves whole.
        {"English wraps at the space, the last word moved whole", "The quick brown fox", 6, "b", 0, 0, 36},
        {"the word before the break stays", "The quick brown fox", 6, "q", 0, 35, 0},
        {"the space at the break is dropped", "The quick brown fox", 6, "f", 0, 55, 36},
        {"a word longer than the line breaks inside it", "abcdefghijklmn", 6, "k", 0, 0, 36},
        {"French accents advance as one character", "Élève café", 6, "c", 0, 0, 36},
        {"a two-byte accent keeps its place", "Élève café", 6, "è", 0, 30, 0},
        {"Korean breaks at its spaces", "안녕하세요 여러분", 6, "여", 0, 0, 36},
        {"Korean fills the line exactly", "안녕하세요 여러분", 6, "요", 0, 80, 0},
        {"Chinese breaks between characters", "我们去看电影好吗", 6, "影", 0, 0, 36},
        {"a closing comma hangs in the kept last cell", "我们去看电影，好吗。", 7, "，", 0, 120, 0},
        {"the character after the hanging comma starts the line", "我们去看电影，好吗。", 7, "好", 0, 0, 36},
        {"a comma never starts a line: its character goes with it", "我们去看电影，好吗。", 6, "影", 0, 0, 36},
        {"the comma follows its character", "我们去看电影，好吗。", 6, "，", 0, 20, 36},
        {"a full stop never starts a line", "我们去看电。", 6, "电", 0, 80, 0},
        {"an opening mark never ends a line", "我们去看（电影）", 6, "（", 0, 0, 36},
        {"an opening quote indents the wrapped lines", "“Hello there friend”", 6, "t", 0, 20, 36},
        {"a closing quote goes with its word", "“Hello there friend”", 6, "f", 0, 20, 72},
        {"a quote inside a line does not indent", "So “Hello there”", 6, "t", 0, 0, 36},
        {"a hard line break starts at the left", "ab\\ncd", 10, "c", 0, 0, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        text::Layout(c.text, Params(c.cols), rec);
        const Placed* g = rec.Find(c.glyph, c.nth);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->x, c.x);
        EXPECT_EQ(g->y, c.y);
        EXPECT_TRUE(rec.errors.empty());
    }
}

TEST(LayoutUtf8, RubyOverAWordAndCombiningMarks) {
    Utf8Game utf8;
    Recorder rec;
    // "bar" (30 wide from x 15) under "foo" (21 wide): the reading is centred, 14 pixels above.
    text::Layout(std::string("a $rfoo$bar b"), Params(20), rec);
    const Placed* f = rec.Find("f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->ruby);
    EXPECT_EQ(f->x, 19);
    EXPECT_EQ(f->y, -14);
    ASSERT_NE(rec.Find("b"), nullptr);
    EXPECT_EQ(rec.Find("b")->x, 15);
    EXPECT_EQ(rec.Find("b", 1)->x, 50);
    // A ruby word that does not fit moves to the next line with its reading.
    Recorder moved;
    text::Layout(std::string("abcdefgh $rxyz$bar"), Params(6), moved);
    ASSERT_NE(moved.Find("x"), nullptr);
    EXPECT_EQ(moved.Find("b", 1)->y, 36);
    EXPECT_EQ(moved.Find("x")->y, 36 - 14);
    // A letter and its combining accent are one glyph.
    Recorder marks;
    text::Layout(std::string("e\xCC\x81t\xC3\xA9"), Params(20), marks);
    ASSERT_EQ(marks.glyphs.size(), 3u);
    EXPECT_EQ(marks.glyphs[0].ch, "e\xCC\x81");
    EXPECT_EQ(marks.glyphs[1].x, 10);
}

TEST(LayoutUtf8, OverflowNamesAndBadEscapes) {
    Utf8Game utf8;
    std::string given = "Zoë", family = "Ng";
    text::LayoutParams p = Params(6, 1);
    p.givenName = &given;
    p.familyName = &family;
    p.reportOverflow = true;
    Recorder rec;
    // the placeholders take the names; the second line is past the only row
    text::LayoutResult r = text::Layout(std::string("●名● ▲氏▲ went home today"), p, rec);
    ASSERT_NE(rec.Find("ë"), nullptr);
    EXPECT_EQ(rec.Find("ë")->x, 20);
    EXPECT_NE(rec.Find("N"), nullptr);
    EXPECT_TRUE(r.cut);
    EXPECT_EQ(rec.errors, std::vector<int>{1722});
    Recorder bad;
    text::Layout(std::string("a\\qb"), Params(20), bad);
    EXPECT_EQ(bad.errors, std::vector<int>{1775});
    EXPECT_EQ(bad.Find("b")->x, 20);
}
