// The layout engine on its own: where each glyph lands, what is cut, which errors it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/layout.h"
#include "engine/text/message.h"
#include "platform/encoding.h"

namespace {

using lumeno::platform::Sj;
using lumeno::platform::ToCp932;
using lumeno::platform::ToUtf8;
namespace text = lumeno::text;

struct Placed {
    std::string ch;  // UTF-8
    int x, y;
    bool ruby;
};

class Recorder : public text::LayoutSink {
public:
    void Glyph(const char* bytes, int n, int x, int y, bool ruby) override {
        glyphs.push_back({ToUtf8(std::string(bytes, size_t(n))), x, y, ruby});
    }
    bool Delay() override {
        ++delays;
        return true;
    }
    void Error(int number, const char* message, const std::string& detail) override {
        errors.push_back(std::to_string(number) + " " + ToUtf8(message) + " " + ToUtf8(detail));
    }
    std::vector<Placed> glyphs;
    int delays = 0;
    std::vector<std::string> errors;
};

// The engine's own line-start and last-column lists, so the cases below check the built-in rules.
struct Rules {
    std::string indent = lumeno::StartingMessageWindow().indentList;
    std::string kinsoku = lumeno::StartingMessageWindow().kinsokuList;
    std::string given = ToCp932("太郎");
    std::string family = ToCp932("山田");
};

text::LayoutParams Params(Rules& r, int cols, int rows) {
    text::LayoutParams p;
    p.cellW = 28;
    p.pitch = 36;
    p.cols = cols;
    p.rows = rows;
    p.indentList = &r.indent;
    p.kinsokuList = &r.kinsoku;
    p.givenName = &r.given;
    p.familyName = &r.family;
    return p;
}

std::string Repeat(const std::string& utf8, int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += utf8;
    return s;
}

const Placed* Find(const Recorder& r, const std::string& ch, int nth = 0) {
    for (auto& g : r.glyphs)
        if (g.ch == ch && nth-- == 0) return &g;
    return nullptr;
}

}  // namespace

TEST(Layout, LastColumnTakesOnlyKinsokuCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        bool rules;
        std::string last;  // the character after C - 1 others
        int expectX, expectY;
    };
    const int C = 5;
    const std::vector<Case> cases = {
        {"bracket stays in the last column", Repeat("あ", C - 1) + "」", true, "」", (C - 1) * 28, 0},
        {"other character wraps", Repeat("あ", C - 1) + "い", true, "い", 0, 36},
        {"without rules any character fits", Repeat("あ", C - 1) + "い", false, "い", (C - 1) * 28, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rules rules;
        auto p = Params(rules, C, 3);
        p.rules = c.rules;
        Recorder rec;
        auto res = text::Layout(ToCp932(c.utf8), p, rec);
        const Placed* g = Find(rec, c.last);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->x, c.expectX);
        EXPECT_EQ(g->y, c.expectY);
        EXPECT_EQ(rec.glyphs.size(), size_t(C));
        EXPECT_FALSE(res.cut);
    }
}

TEST(Layout, BracketAtTheLineStartIndentsTheFollowingLines) {
    Rules rules;
    auto p = Params(rules, 5, 3);
    Recorder rec;
    // 「 + 8 characters: line 1 holds 「 and three more (the last column is kept for kinsoku),
    // the wrapped lines start one cell right of the bracket.
    auto res = text::Layout(ToCp932("「" + Repeat("あ", 8)), p, rec);
    ASSERT_EQ(rec.glyphs.size(), 9u);
    EXPECT_EQ(rec.glyphs[0].x, 0);
    EXPECT_EQ(rec.glyphs[1].x, 28);
    EXPECT_EQ(rec.glyphs[3].x, 84);
    EXPECT_EQ(rec.glyphs[4].x, 28);
    EXPECT_EQ(rec.glyphs[4].y, 36);
    EXPECT_EQ(rec.glyphs[7].x, 28);
    EXPECT_EQ(rec.glyphs[7].y, 72);
    EXPECT_EQ(res.indent, 0);
    // A hard line break inside the quotation keeps the indent as well.
    Recorder rec2;
    text::Layout(ToCp932("「あ\nい"), p, rec2);
    ASSERT_EQ(rec2.glyphs.size(), 3u);
    EXPECT_EQ(rec2.glyphs[2].x, 28);
    EXPECT_EQ(rec2.glyphs[2].y, 36);
    // Without the rules no indent is taken.
    p.rules = false;
    Recorder rec3;
    auto r3 = text::Layout(ToCp932("「あ\nい"), p, rec3);
    EXPECT_EQ(rec3.glyphs[2].x, 0);
    EXPECT_EQ(r3.indent, -1);
}

TEST(Layout, LineBreaksEscapesAndHalfCells) {
    Rules rules;
    auto p = Params(rules, 10, 4);
    Recorder rec;
    // LF, CR ignored, backslash-n, backslash-space, half-width letters (half cells), half-width space.
    auto res = text::Layout(ToCp932("あ\r\nい\\nAB C\\ う"), p, rec);
    EXPECT_TRUE(rec.errors.empty());
    ASSERT_NE(Find(rec, "い"), nullptr);
    EXPECT_EQ(Find(rec, "い")->y, 36);
    EXPECT_EQ(Find(rec, "A")->x, 0);
    EXPECT_EQ(Find(rec, "A")->y, 72);
    EXPECT_EQ(Find(rec, "B")->x, 14);
    EXPECT_EQ(Find(rec, "C")->x, 42);  // the space took a half cell and was not drawn
    EXPECT_EQ(Find(rec, " "), nullptr);
    EXPECT_EQ(Find(rec, "う")->x, 56);
    EXPECT_EQ(res.x, 84);
    EXPECT_EQ(res.y, 72);
}

TEST(Layout, BadEscapeReportsAndShowsASpace) {
    Rules rules;
    auto p = Params(rules, 10, 2);
    Recorder rec;
    text::Layout(ToCp932("あ\\qい"), p, rec);
    ASSERT_EQ(rec.errors.size(), 1u);
    EXPECT_EQ(rec.errors[0], "1775 不正な制御コード [q]");
    ASSERT_EQ(rec.glyphs.size(), 2u);
    EXPECT_EQ(Find(rec, "い")->x, 28 + 14);
}

TEST(Layout, DollarEscapes) {
    Rules rules;
    auto p = Params(rules, 10, 2);
    p.delay = true;
    Recorder rec;
    // Ruby above the next base characters, 14-pixel steps, "-" half a ruby cell back; "$x" drops the
    // dollar only; "$n" shows the rest without delay.
    text::Layout(ToCp932("あ$rか-ん$漢字$xい$nうえ"), p, rec);
    const Placed* ka = Find(rec, "か");
    const Placed* n = Find(rec, "ん");
    ASSERT_TRUE(ka && n);
    EXPECT_TRUE(ka->ruby);
    EXPECT_EQ(ka->x, 28);
    EXPECT_EQ(ka->y, -14);
    EXPECT_EQ(n->x, 28 + 14 - 7);
    EXPECT_EQ(Find(rec, "漢")->x, 28);  // ruby does not move the main text
    EXPECT_FALSE(Find(rec, "漢")->ruby);
    EXPECT_EQ(Find(rec, "x")->x, 28 * 3);
    EXPECT_EQ(Find(rec, "い")->x, 28 * 3 + 14);
    // delays: あ 漢 字 い (not ruby, not the single byte, none after $n)
    EXPECT_EQ(rec.delays, 4);
    EXPECT_EQ(rec.glyphs.size(), 9u);
}

TEST(Layout, RubyAtTheLastColumnContinuesAtTheNextLineStart) {
    Rules rules;
    auto p = Params(rules, 3, 3);
    Recorder rec;
    text::Layout(ToCp932("ああ$rかなかな$"), p, rec);
    // Ruby from x = 56 (column 2 = C - 1): the first ruby glyph already moves to the next line.
    const Placed* first = Find(rec, "か");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 36 - 14);
}

TEST(Layout, OverflowCutsTheTextAndReportsOnlyWhenAsked) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report);
        Rules rules;
        auto p = Params(rules, 4, 2);
        p.reportOverflow = report;
        Recorder rec;
        auto res = text::Layout(ToCp932(Repeat("あ", 12)), p, rec);
        EXPECT_TRUE(res.cut);
        EXPECT_EQ(rec.glyphs.size(), 6u);  // two lines of C - 1
        EXPECT_EQ(rec.errors.size(), report ? 1u : 0u);
        if (report) {
            EXPECT_EQ(rec.errors[0], "1722 メッセージがあふれました ");
        }
    }
    // A text that ends exactly at the last row's end is not cut.
    Rules rules;
    auto p = Params(rules, 4, 1);
    p.reportOverflow = true;
    Recorder rec;
    auto res = text::Layout(ToCp932("あああ\n"), p, rec);
    EXPECT_FALSE(res.cut);
    EXPECT_TRUE(rec.errors.empty());
}

TEST(Layout, NamePlaceholdersDrawTheNamesAndFullWidthSpacesTakeCells) {
    Rules rules;
    auto p = Params(rules, 10, 2);
    Recorder rec;
    auto res = text::Layout(ToCp932("●名●　▲氏▲"), p, rec);
    ASSERT_EQ(rec.glyphs.size(), 4u);
    EXPECT_EQ(rec.glyphs[0].ch, "太");
    EXPECT_EQ(rec.glyphs[1].x, 28);
    EXPECT_EQ(rec.glyphs[2].ch, "山");
    EXPECT_EQ(rec.glyphs[2].x, 28 * 3);
    EXPECT_EQ(res.x, 28 * 5);
}

TEST(Layout, ContinuingAtAnIndentedCursorUsesTheAtLineStartStep) {
    // A text continued after `key` is prefixed with full-width spaces up to the cursor, one fewer
    // while an indent is active (the indent column step supplies it).
    Rules rules;
    auto p = Params(rules, 10, 3);
    p.indent = 0;
    p.startY = 36;
    Recorder rec;
    auto res = text::Layout(ToCp932("　　え"), p, rec);
    ASSERT_EQ(rec.glyphs.size(), 1u);
    EXPECT_EQ(rec.glyphs[0].x, 28 * 3);
    EXPECT_EQ(rec.glyphs[0].y, 36);
    EXPECT_EQ(res.indent, 0);
}

TEST(Layout, LargeCellsUseTheDoublePitch) {
    Rules rules;
    auto p = Params(rules, 10, 3);
    p.cellW = 42;
    Recorder rec;
    text::Layout(ToCp932("あ\nい"), p, rec);
    EXPECT_EQ(Find(rec, "い")->y, 72);
}
