// The title menu (navigation, new game), the option screen's sliders and pages, the CG gallery's
// labels, percentage and viewer, the music room, the seen marks, the replay sandbox, `extra`, and
// the content tables of the game configuration.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/flow/extras.h"
#include "engine/flow/extras_tables.h"
#include "engine/flow/option_screen.h"
#include "engine/flow/title_menu.h"
#include "tests/text/text_fixture.h"

namespace {

using namespace lumeno::flow;
using lumeno::GameState;

class TitleTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        RegisterExtrasCommands();
        lumeno::CgRegistry().Clear();
        Content() = ContentTables();
        auto& e = lumeno::Engine();
        e.titleMenuRunning = e.extrasRunning = e.replayRunning = e.optionScreenRunning = false;
        TitleMusic().clear();
        lumeno::Runtime().endReportArmed = false;
    }
    void TearDown() override {
        lumeno::CgRegistry().Clear();
        Content() = ContentTables();
        lumeno::GameCfg().Clear();
        TextTest::TearDown();
    }
    void Tables(const std::string& text) {
        lumeno::GameCfg().LoadFromText(text);
        errors = LoadContentTables(lumeno::GameCfg());
    }
    std::vector<TableError> errors;
};

TEST(TitleNavigation, KeysSkipTheHiddenItems) {
    struct Case {
        int from;
        bool down, extras, bonus;
        int to;
    } cases[] = {
        {1, true, false, false, 4},   // Down from Load with F2000 clear and no bonus: Option
        {1, true, false, true, 3},    // ... with the bonus item shown: the bonus item
        {1, true, true, false, 2},    // extras shown: Extras
        {2, true, true, false, 4},    // past the hidden bonus item
        {5, true, false, false, 0},   // wraps
        {-1, true, false, false, 0},  // nothing highlighted: the first
        {4, false, false, false, 1},  // Up from Option with both hidden: Load
        {4, false, true, false, 2},   {4, false, false, true, 3}, {0, false, false, false, 5},  // wraps
        {-1, false, false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.down ? " down" : " up"));
        int got = c.down ? TitleStepDown(c.from, c.extras, c.bonus) : TitleStepUp(c.from, c.extras, c.bonus);
        EXPECT_EQ(got, c.to);
    }
}

TEST_F(TitleTest, NewGameFromTheMenuKeepsOnlyTheGlobalFlags) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int f1023;
        const char* unlock;  // the extras item shows once F2000 is set
        bool extrasShown;
    } cases[] = {
        // after the fade-in, which a press would cut short
        {"first item", {"40 key down press", "45 key enter press"}, 0, "", false},
        // Up from nothing: End, Option, then the bonus item (shown: F1991-F1993 set)
        {"bonus item",
         {"40 key up press", "42 key up press", "44 key up press", "46 key enter press"},
         1,
         "F2000=1 ",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.Create();
        texttest::fs::path leftover = dir_ / "Save700.dat";
        std::ofstream(leftover, std::ios::binary) << "old";
        state.PutI32(lumeno::state::kBacklogCount, 7);
        Input(c.keys);
        int extrasShown = -1;
        onFrame = [&] {
            if (lumeno::Engine().titleMenuRunning)
                extrasShown = Sp(lumeno::slot::kTitleItemFirst + kItemExtras).IsVisible() ? 1 : 0;
        };
        ASSERT_TRUE(Run(std::string(c.unlock) +
                        "A=5 F10=3 F1023=0 F1024=1 F1500=9 F1991=1 F1992=1 F1993=1 F2047=4 S=3\r\nmenu\r\nB=2\r\n"));
        lumeno::platform::ClearInputScript();
        onFrame = nullptr;
        EXPECT_EQ(extrasShown, c.extrasShown ? 1 : 0);
        EXPECT_EQ(state.VarOf('A'), 0);
        EXPECT_EQ(state.VarOf('B'), 2);  // the title script goes on after the menu
        EXPECT_EQ(state.Flag(10), 0);
        EXPECT_EQ(state.Flag(1023), c.f1023);
        EXPECT_EQ(state.Flag(1024), 1);
        EXPECT_EQ(state.Flag(1500), 9);
        EXPECT_EQ(state.Flag(2047), 4);
        EXPECT_EQ(state.GetI32(lumeno::state::kBacklogCount), 0);
        EXPECT_STREQ(state.ScriptName(), "_Open");
        EXPECT_EQ(state.GetI32(lumeno::state::kVersionField), lumeno::state::kVersion);
        EXPECT_FALSE(texttest::fs::exists(leftover));
        EXPECT_FALSE(lumeno::Engine().titleMenuRunning);
    }
}

TEST(OptionSliders, MappingsAndPages) {
    struct Case {
        SliderKind kind;
        int p, value;
    } cases[] = {
        {SliderKind::Speed, 0, 255},      {SliderKind::Speed, 1, 255},  // an odd offset is made even
        {SliderKind::Speed, 10, 245},     {SliderKind::Speed, 255, 1},      {SliderKind::ReadDimLumi, 0, 254},
        {SliderKind::ReadDimLumi, 1, 254}, {SliderKind::ReadDimLumi, 255, 0}, {SliderKind::Reversed, 0, 255},
        {SliderKind::Plain, 300, 255},    {SliderKind::Plain, -5, 0},       {SliderKind::Group, 169, 256},
        {SliderKind::Group, 200, 256},    {SliderKind::Group, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.kind)) + " p " + std::to_string(c.p));
        EXPECT_EQ(SliderValue(c.kind, c.p), c.value);
    }
    for (int p = 0; p < 256; ++p) EXPECT_EQ(SliderValue(SliderKind::Speed, p) % 2, 1) << p;
    EXPECT_EQ(SliderOffset(SliderKind::Reversed, 200), 55);
    EXPECT_EQ(SliderOffset(SliderKind::Group, 256), 170);
    EXPECT_EQ(NextOptionPage(1, 1), 0);
    EXPECT_EQ(NextOptionPage(0, -1), 1);
    EXPECT_EQ(NextOptionPage(0, 1), 1);
}

TEST_F(TitleTest, OptionScreenDragsASliderTurnsPagesAndWritesTheSettings) {
    ASSERT_TRUE(Run("A=1\r\n"));
    OptionPage() = 0;
    // ReadDimLumi's track at x 145, row 314: pressed and dragged to its left end, then Page Down to
    // page 1 and Esc
    Input({"3 move 200 310", "4 down left 200 310", "6 move 100 310", "8 up left 100 310", "10 key pagedown press",
           "14 key escape press"});
    lumeno::Settings().Message.ReadDimLumi = 10;
    EXPECT_FALSE(OptionScreen(cs));
    EXPECT_EQ(lumeno::Settings().Message.ReadDimLumi, 254);
    EXPECT_EQ(OptionPage(), 1);
    EXPECT_FALSE(OptionsDialogRequested());
    EXPECT_FALSE(lumeno::Engine().optionScreenRunning);
    EXPECT_TRUE(texttest::fs::exists(dir_ / lumeno::SettingsFileName()));
}

TEST(CgGallery, CellLabelsAndPercentageDigits) {
    EXPECT_EQ(CgCellLabel(1, 2, false), "1/2");
    EXPECT_EQ(CgCellLabel(2, 2, false), "2");
    EXPECT_EQ(CgCellLabel(2, 2, true), "2/2");
    EXPECT_EQ(CgCellLabel(0, 3, false), "0/3");
    EXPECT_EQ(PercentDigits(0), (std::array<int, 3>{-1, -1, 0}));  // only the last place
    EXPECT_EQ(PercentDigits(7), (std::array<int, 3>{-1, -1, 7}));
    EXPECT_EQ(PercentDigits(42), (std::array<int, 3>{-1, 4, 2}));
    EXPECT_EQ(PercentDigits(100), (std::array<int, 3>{1, 0, 0}));
}

TEST_F(TitleTest, PercentageCountsNamedSeenVariantsUpToTheFirstMissingCell) {
    EXPECT_EQ(CgPercentage(state), 0);  // no table: 0 %, no division by zero
    Tables("CgCell0 = NULL 1100\nCgCell1 = ev_a F1101 ev_b F1102\nCgCell2 = ev_c 1103\nCgCell4 = ev_d 1104\n");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(CgPercentage(state), 0);  // cell 0 ends page 1 but not the count; the NULL pair is not counted
    state.SetFlag(1100, 1);
    state.SetFlag(1101, 1);
    state.SetFlag(1104, 1);  // beyond the missing cell 3: not counted
    EXPECT_EQ(CgPercentage(state), 33);
    EXPECT_EQ(SeenVariantCount(Content().cg[1], state), 1);
    EXPECT_EQ(CgCellLabel(SeenVariantCount(Content().cg[1], state), VariantCount(Content().cg[1]), false), "1/2");
    EXPECT_TRUE(Content().cg[0].EndsPage());
    EXPECT_TRUE(Content().cg[3].EndsPage());
}

// The screen rectangle of a sprite's opaque pixels, or an empty one.
struct Ink {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Ink InkOf(Sprite& s) {
    Ink r;
    Surface* bm = s.GetBitmap();
    if (!bm) return r;
    for (int y = 0; y < bm->GetHeight(); ++y)
        for (int x = 0; x < bm->GetWidth(); ++x)
            if ((bm->GetBits(s.GetFrame())[size_t(y) * bm->GetWidth() + x] >> 24) != 0) {
                r.left = std::min(r.left, s.GetX() + x), r.right = std::max(r.right, s.GetX() + x);
                r.top = std::min(r.top, s.GetY() + y), r.bottom = std::max(r.bottom, s.GetY() + y);
            }
    return r;
}
bool Overlap(const Ink& a, const Ink& b) {
    return !a.Empty() && !b.Empty() && a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

TEST_F(TitleTest, CgCountsStandClearOfTheThumbnailsAndThePercentageHasItsSign) {
    // six cells (two rows), one seen of two variants in each: "1/2" everywhere, 50 %
    std::string table;
    for (int i = 0; i < 6; ++i) {
        const std::string k = std::to_string(i);
        table += "CgCell" + k + " = a" + k + " " + std::to_string(1100 + 2 * i) + " b" + k + " " +
                 std::to_string(1101 + 2 * i) + "\n";
        state.SetFlag(1100 + 2 * i, 1);
    }
    Tables(table);
    ASSERT_TRUE(errors.empty());
    std::vector<std::vector<uint32_t>> digits(10, std::vector<uint32_t>(32 * 44, 0xFFFFFFFFu));
    WriteLayered("_Om_No", 32, 44, digits);
    std::vector<Ink> cells, labels, number;
    Ink sign;
    onFrame = [&] {
        if (!Sp(lumeno::slot::kCellLabelFirst).IsLoaded()) return;
        for (int i = 0; i < 6; ++i) {
            Sprite& c = Sp(lumeno::slot::kCellFirst + i);  // the whole thumbnail
            cells.push_back({c.GetX(), c.GetY(), c.GetX() + c.GetWidth() - 1, c.GetY() + c.GetHeight() - 1});
            labels.push_back(InkOf(Sp(lumeno::slot::kCellLabelFirst + i)));
        }
        for (int k = 0; k < 3; ++k) number.push_back(InkOf(Sp(lumeno::slot::kPercentFirst + k)));
        sign = InkOf(Sp(lumeno::slot::kPercentSign));
        lumeno::Engine().closing = true;
    };
    cs.state = &state;
    ExtrasSection() = 0;
    RunExtras(cs);
    lumeno::Engine().closing = false;
    ASSERT_EQ(labels.size(), 6u);
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        ASSERT_FALSE(labels[i].Empty());
        for (const Ink& c : cells) EXPECT_FALSE(Overlap(labels[i], c));
        // under its own cell, at its right edge
        EXPECT_GT(labels[i].top, cells[i].bottom);
        EXPECT_LE(labels[i].right, cells[i].right);
        EXPECT_GT(labels[i].left, (cells[i].left + cells[i].right) / 2);
    }
    ASSERT_EQ(number.size(), 3u);
    EXPECT_TRUE(number[0].Empty());  // " 50"
    ASSERT_FALSE(sign.Empty()) << "no % after the digits";
    EXPECT_GT(sign.left, number[2].right);
    EXPECT_FALSE(Overlap(sign, number[2]));
}

TEST_F(TitleTest, ViewerStepsThroughSeenVariantsAndScrollsWithinTheScreen) {
    Tables("CgCell0 = a 1101 b 1102 c 1103 d 1104\n");
    const CgCell& cell = Content().cg[0];
    state.SetFlag(1102, 1);
    state.SetFlag(1104, 1);
    EXPECT_EQ(FirstShownVariant(cell, state, false), 1);
    EXPECT_EQ(NextShownVariant(cell, state, 1, 1, false), 3);
    EXPECT_EQ(NextShownVariant(cell, state, 3, 1, false), -1);  // the last seen: decide leaves
    EXPECT_EQ(NextShownVariant(cell, state, 1, -1, false), -1);
    EXPECT_EQ(NextShownVariant(cell, state, 1, -1, true), 0);

    // 1280 wide: left by 8 per frame while the mouse is right of 924, stopping at -256
    ViewerScroll v;
    ScrollViewer(1280, 600, 1000, 300, &v);
    EXPECT_EQ(v.x, -8);
    EXPECT_TRUE(v.arrows[3]);
    for (int i = 0; i < 40; ++i) ScrollViewer(1280, 600, 1000, 300, &v);
    EXPECT_EQ(v.x, -256);
    EXPECT_FALSE(v.arrows[3]);
    EXPECT_TRUE(v.arrows[2]);
    EXPECT_EQ(v.y, 0);
    EXPECT_FALSE(v.arrows[0] || v.arrows[1]);  // 600 high: no vertical scrolling
    for (int i = 0; i < 40; ++i) ScrollViewer(1280, 600, 50, 300, &v);
    EXPECT_EQ(v.x, 0);
    EXPECT_FALSE(v.arrows[2]);
    // the middle of the screen leaves it where it is
    ViewerScroll still;
    ScrollViewer(1024, 900, 500, 300, &still);
    EXPECT_EQ(still.y, 0);
    EXPECT_TRUE(still.arrows[1]);
}

TEST_F(TitleTest, MusicRoomTogglingEmptiesTheTitleMusic) {
    Tables("Music0 = 2000 bgm01\nMusic1 = 2000 bgm02\n");
    WriteVoice("bgm01", 200);
    WriteVoice("bgm02", 200);
    ASSERT_TRUE(Run("A=1\r\n"));
    int playing = MusicRoomDecide(cs, 20, -1);
    EXPECT_EQ(playing, 20);
    EXPECT_EQ(TitleMusic(), "wav\\bgm01.wav");
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kMusicName), "bgm01");
    playing = MusicRoomDecide(cs, 21, playing);
    EXPECT_EQ(TitleMusic(), "wav\\bgm02.wav");
    playing = MusicRoomDecide(cs, 21, playing);  // the playing track again: off
    EXPECT_EQ(playing, -1);
    EXPECT_TRUE(TitleMusic().empty());
    playing = MusicRoomDecide(cs, 20, playing);
    EXPECT_EQ(MusicRoomDecide(cs, 79, playing), -1);  // the stop button
    EXPECT_TRUE(TitleMusic().empty());
}

TEST_F(TitleTest, SeenMarksMatchWithoutCaseAndRewriteTheFlagStore) {
    ASSERT_TRUE(Run("def_cg EV_A F1101\r\ndef_cg ev_b 1102\r\ndef_cg ev_c F3000\r\ndef_cg EV_A F1103\r\n"));
    MarkSeen(cs, "ev_a");  // the replaced value
    MarkSeen(cs, "EV_B");
    MarkSeen(cs, "ev_c");  // outside the flag area: ignored
    MarkSeen(cs, "ev_d");  // not registered
    EXPECT_EQ(state.Flag(1101), 0);
    EXPECT_EQ(state.Flag(1103), 1);
    EXPECT_EQ(state.Flag(1102), 1);
    GameState store;
    ASSERT_EQ(store.ReadChecked("Save000.dat"), GameState::ReadResult::Ok);
    EXPECT_EQ(store.Flag(1102), 1);
    EXPECT_EQ(store.Flag(1103), 1);
    EXPECT_TRUE(reports.empty()) << reports.front();

    // The registry holds 1000 keys; the next one, and then even a redefinition, is refused.
    lumeno::CgRegistry().Clear();
    std::string lines;
    for (int i = 0; i < 1001; ++i) lines += "def_cg k" + std::to_string(i) + " " + std::to_string(i) + "\r\n";
    lines += "def_cg k0 F5\r\n";
    ASSERT_TRUE(Run(lines));
    EXPECT_EQ(lumeno::CgRegistry().count(), 1000);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "これ以上登録できない"), 2);
    EXPECT_EQ(*lumeno::CgRegistry().Find("k0", true), "0");
}

TEST_F(TitleTest, ReplayPlaysOnATemporaryRecordAndLeavesTheLiveOneAlone) {
    ASSERT_TRUE(Run("A=3 F5=1 F1200=2\r\n"));
    state.PutI32(lumeno::state::kBacklogCount, 4);
    state.PutText(lumeno::state::kMusicName, 64, "bgm07");

    // Without the flag store nothing is played.
    ReplayRun(cs, "r", 9, false);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "ファイルが存在しない"), 1);

    ASSERT_TRUE(state.WriteFile(lumeno::SaveFileName(0)));
    std::ofstream("scr/r.scr", std::ios::binary)
        << "NA=99 F5=7 F1200=8 B=L F1=K window_off flag_update kaisou_end A=100\r\n";
    state.SetFlag(2044, 0);
    state.PutU8(lumeno::state::kEffectState, 0);
    std::vector<uint8_t> before(state.data(), state.data() + GameState::size());
    ReplayRun(cs, "r", 9, false);
    EXPECT_EQ(std::memcmp(before.data(), state.data(), GameState::size()), 0) << "the live record changed";
    EXPECT_EQ(lumeno::Engine().script, &cs);
    EXPECT_FALSE(lumeno::Engine().replayRunning);

    // The sandbox's own record as the replay's flag_update wrote it: the scene began without local
    // flags, backlog or music, with K = 1 and L = the value; kaisou_end ended it before A=100.
    GameState sandbox;
    ASSERT_EQ(sandbox.ReadChecked("Save000.dat"), GameState::ReadResult::Ok);
    EXPECT_EQ(sandbox.VarOf('A'), 99);
    EXPECT_EQ(sandbox.VarOf('B'), 9);
    EXPECT_EQ(sandbox.Flag(1), 1);
    EXPECT_EQ(sandbox.Flag(1200), 8);
    EXPECT_EQ(sandbox.GetI32(lumeno::state::kBacklogCount), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(sandbox.data() + lumeno::state::kMusicName), "");
    EXPECT_STREQ(sandbox.ScriptName(), "r");
    EXPECT_EQ(sandbox.U8(lumeno::state::kWindowOff), 1);  // the message window's words wrote the copy
}

TEST_F(TitleTest, ExtraRefusesIndicesBeyondThePool) {
    WriteLayered("ov", 8, 8, {std::vector<uint32_t>(64, 0xFF00FF00)});
    ASSERT_TRUE(Run("extra 2 ov\r\nextra 270 ov\r\nextra 269 ov\r\nA=1\r\n"));
    EXPECT_TRUE(Sp(132).IsLoaded());
    EXPECT_TRUE(Sp(399).IsLoaded());
    EXPECT_EQ(lumeno::testing::CountReports(reports, "パラメータが不正"), 1);
    EXPECT_EQ(state.VarOf('A'), 1);
    ASSERT_TRUE(Run("extra -1 x\r\n"));
    EXPECT_FALSE(Sp(132).IsLoaded());
    EXPECT_TRUE(Sp(399).IsLoaded());  // beyond 329: kept
}

TEST_F(TitleTest, AffectionDisplayComposesNamesAndGaugesIntoTheBar) {
    lumeno::GameCfg().LoadFromText("Heroines = aa bb cc dd\n");
    std::vector<std::vector<uint32_t>> names, gauges;
    for (uint32_t k = 0; k < 4; ++k) names.push_back(std::vector<uint32_t>(20 * 10, 0xFF000010u + k));
    for (uint32_t k = 0; k < 10; ++k) gauges.push_back(std::vector<uint32_t>(30 * 8, 0xFF000020u + k));
    WriteLayered("_Koaa", 20, 10, names);
    WriteLayered("_KoPara", 30, 8, gauges);
    WriteLayered("_KoPara2", 30, 8, gauges);
    WriteLayered("_KoClose", 8, 8, {std::vector<uint32_t>(64, 0xFFFFFFFFu)});
    ASSERT_TRUE(Run("F100=1 F101=3 F102=7 koukando_disp 0\r\n"));
    Surface* bar = Sp(62).GetBitmap();
    ASSERT_NE(bar, nullptr);
    auto at = [bar](int x, int y) { return bar->GetBits(0)[size_t(y) * bar->GetWidth() + x]; };
    EXPECT_EQ(at(5, 5), 0xFF000012u);     // heroine 1's name at cell 2 (nothing rose)
    EXPECT_EQ(at(100, 18), 0xFF000025u);  // her gauge: value 3 -> cell 2 x 2 + 1
    EXPECT_EQ(at(300, 18), 0xFF000029u);  // heroine 2: above 5 -> cell 8 + 1
    EXPECT_EQ(at(490, 18) >> 24, 0u);     // heroine 3 has no affection: no gauge
    EXPECT_EQ(Sp(64).GetAlpha(), lumeno::Settings().Affection.Alpha);
    ASSERT_TRUE(Run("F100=0 koukando_disp 1\r\n"));  // mode 0 leaves it as it is
    EXPECT_TRUE(Sp(62).IsLoaded());
    ASSERT_TRUE(Run("F100=2 koukando_disp 0\r\n"));
    EXPECT_FALSE(Sp(62).IsLoaded());
    EXPECT_FALSE(Sp(64).IsLoaded());
}

TEST_F(TitleTest, BadTableRowsAreReportedOnceEachAndLeftOut) {
    Tables(
        "; content\n"
        "CgCell0 = ev_a 1101 ev_b\n"  // 2: a name without its flag
        "CgCell1 = ev_c 1102\n"       // 3: good
        "CgCell1 = ev_d 1103\n"       // 4: duplicate
        "CgCell2 = ev_e 4000\n"       // 5: flag outside the area
        "CgCell80 = ev_f 1104\n"      // 6: beyond the gallery
        "Music0 = 2000\n"             // 7: missing column
        "Music1 = 2000 " +
        std::string(70, 'x') +
        "\n"                                    // 8: name too long
        "Music2 = 2000 bgm03\n"                 // 9: good
        "Recollection0 = -\n"                   // 10: a gap
        "Recollection1 = F1901 kaisou01 x\n"    // 11: bad number
        "Recollection16 = 1901 k 0\n"           // 12: more than the page holds
        "VoiceRoom0 = 10 20 1991 wav\\t.wav\n"  // 13: good
        "VoiceRoom7 = 1 2 3 x\n"                // 14: beyond the room
        "Musical = 1\n");                       // 15: not a table row
    std::vector<int> lines;
    for (auto& e : errors) lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{2, 4, 5, 6, 7, 8, 11, 12, 14}));
    EXPECT_TRUE(Content().cg[0].variants.empty());
    EXPECT_EQ(Content().cg[1].variants[0].name, "ev_c");
    EXPECT_TRUE(Content().cg[2].variants.empty());
    EXPECT_FALSE(Content().music[0].present);
    EXPECT_EQ(Content().music[2].name, "bgm03");
    EXPECT_TRUE(Content().recollections[0].gap);
    EXPECT_FALSE(Content().recollections[1].present);
    EXPECT_EQ(Content().voices[0].path, "wav\\t.wav");

    // Reported as script errors of the configuration file, one each, with the line.
    LoadAndReportContentTables(cs, lumeno::GameCfg());
    ASSERT_EQ(reports.size(), 9u);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "game.cfg (4)"), 1);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "キーが重複している"), 1);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "フラグ番号が範囲外"), 1);
}

}  // namespace
