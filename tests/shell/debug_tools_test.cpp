// The developer tools: the editor's arguments, the flag viewer, placeholders, the grey negative, the
// unread search, the copy texts, the switches and the menu items that show them.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/gameconfig.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/resources/archive.h"
#include "engine/script/interpreter.h"
#include "engine/shell/debug_forms.h"
#include "engine/shell/debug_tools.h"
#include "engine/shell/input.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/headless/input_script.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;
using lumeno::Engine;
using lumeno::platform::Sj;
using lumeno::platform::ToUtf8;
namespace debug = lumeno::debug;

namespace {

class DebugToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("lumeno_debug_" + std::to_string(lumeno::platform::ProcessId()));
        fs::remove_all(dir_);
        lumeno::testing::EnterGameFolder(dir_, {"scr", "cg"});
        lumeno::testing::StartHeadlessHost();
        lumeno::platform::ClearInputScript();
        lumeno::testing::CollectErrorReports(reports);
        lumeno::testing::ResetScriptGlobals();
        debug::ResetDebugTools();
        auto& e = Engine();
        e.scrArc = e.cgArc = e.wavArc = nullptr;
        e.debugMode = true;
        e.titleMenuRunning = e.replayRunning = e.extrasRunning = e.optionScreenRunning = false;
        lumeno::testing::FillSpriteSlots(pool);
        ASSERT_TRUE(lumeno::testing::StartSoftwareDisplay(dib));
        state.Create();
        cs.state = &state;
        e.script = &cs;
        ASSERT_TRUE(lumeno::text::BuildFonts(Sj("ＭＳ ゴシック"), 0, 0));
    }
    void TearDown() override {
        auto& e = Engine();
        e.script = nullptr;
        e.scrArc = nullptr;
        e.display = nullptr;
        e.debugMode = false;
        for (auto*& s : e.sprites) s = nullptr;
        debug::ResetDebugTools();
        lumeno::testing::LeaveGameFolder(old_, dir_);
    }

    Sprite* SpriteAt(int n) { return Engine().sprites[n]; }
    uint32_t Pixel(int slot, int x, int y) {
        Surface* bm = SpriteAt(slot)->GetBitmap();
        return bm->GetBits(0)[size_t(y) * size_t(bm->GetWidth()) + size_t(x)];
    }

    fs::path old_, dir_;
    std::vector<std::string> reports;
    std::vector<std::unique_ptr<Sprite>> pool;
    std::unique_ptr<DisplayDevice> dib;
    lumeno::GameState state;
    Interpreter cs;
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// The jump option becomes whole argument items; what the script path or the line brings in never
// splits into more arguments.
TEST(DebugEditor, JumpOptionBuildsWholeArgumentItems) {
    struct Case {
        const char* option;
        std::string path;
        std::vector<std::string> expected;
    };
    const std::string p = "scr/_Open.scr";
    const Case cases[] = {
        {"/j%d %s", p, {"/j12", p}},
        {"%s+%d", p, {p + "+12"}},                 // one item, as that editor wants it
        {"-l %x %s", p, {"-l", "12", p}},          // "%" with any other character gives the line
        {"", p, {p}},                              // no option: the script path alone
        {"\"%s\"  -n%d", p, {p, "-n12"}},          // quotes group and go; blanks between items collapse
        {"/j%d %s", "my scr/a b.scr", {"/j12", "my scr/a b.scr"}},
        {"%s", "x.scr; rm -rf ~", {"x.scr; rm -rf ~"}},  // nothing in the path reaches a shell
        {"+%d %s %", p, {"+12", p, "12"}},           // a last "%" stands for the line
    };
    for (const Case& c : cases) EXPECT_EQ(debug::EditorArguments(c.option, c.path, 12), c.expected) << c.option;
    // the parameter text keeps its room of 1,023 bytes
    std::vector<std::string> longOne = debug::EditorArguments("%s %s", std::string(800, 'a'), 1);
    ASSERT_EQ(longOne.size(), 2u);
    EXPECT_EQ(longOne[0].size() + 1 + longOne[1].size(), 1023u);
}

TEST(DebugEditor, CopyTexts) {
    std::vector<std::string> lines = debug::PageLines("first\nsecond\ncut off");
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(debug::CopyLineText("_Open", 12, lines), "_Open (12)\r\nfirst\r\nsecond\r\n");
    EXPECT_EQ(debug::CopyLineText("a", 1, {std::string(5000, 'x')}).size(), 4095u);
    EXPECT_EQ(debug::StandingCharactersLine("l", "c", "r"), "sp3_cf \"l\" \"c\" \"r\"\n");
    EXPECT_EQ(debug::StandingCharactersLine("", "c", ""), "sp3_cf \"\" \"c\" \"\"\n");
}

TEST_F(DebugToolsTest, FlagGridFollowsItsStartAndTheRecord) {
    debug::FlagViewer& f = debug::FlagForm();
    state.SetFlag(2047, 7);
    state.SetFlag(2000, 3);
    state.SetVar(0, -5);
    state.SetVar(25, 1234567);
    f.EdStartChange("2000", &state);
    EXPECT_EQ(f.FlagCell(1, 0), "  +0");
    EXPECT_EQ(f.FlagCell(10, 0), "  +9");
    EXPECT_EQ(f.FlagCell(0, 1), "2000");
    EXPECT_EQ(f.FlagCell(0, 5), "2040");
    EXPECT_EQ(f.FlagCell(0, 6), "");  // no row past F2047
    EXPECT_EQ(f.FlagCell(1, 1), "   3");
    EXPECT_EQ(f.FlagCell(8, 5), "   7");  // F2047
    EXPECT_EQ(f.FlagCell(9, 5), "");
    EXPECT_EQ(f.FlagCell(10, 5), "");
    EXPECT_EQ(f.SgSystem[0][0], "   A");
    EXPECT_EQ(f.SgSystem[1][0], "     -5");
    EXPECT_EQ(f.SgSystem[1][5], "XXXXXXX");
    EXPECT_EQ(f.SgSystem[1][25], "1234567");
    // every variable's cell shows its own variable
    for (int v = 0; v < 26; ++v) state.SetVar(v, 1000 * v + 11);
    f.EdStartChange("2000", &state);
    for (int v = 0; v < 26; ++v) {
        if (v == 5) continue;  // F is the flag letter
        std::string shown = std::to_string(1000 * v + 11);
        EXPECT_EQ(f.SgSystem[1][v], std::string(7 - shown.size(), ' ') + shown) << char('A' + v);
    }

    // the buttons keep the start within 0 ... 2000
    f.EdStartChange("1950", &state);
    f.BtPrevClick(true, &state);
    EXPECT_EQ(f.EdStart, "2000");
    f.BtPrevClick(true, &state);
    EXPECT_EQ(f.EdStart, "2000");
    f.EdStartChange("50", &state);
    f.BtPrevClick(false, &state);
    EXPECT_EQ(f.EdStart, "0");
    EXPECT_EQ(f.FlagCell(0, 10), "  90");

    // a start below F0 shows no flags from outside the flag store
    state.SetVar(25, 0x01010101);
    f.EdStartChange("-5", &state);
    EXPECT_EQ(f.FlagCell(1, 1), "");
    EXPECT_EQ(f.FlagCell(6, 1), "   0");  // F0
}

TEST_F(DebugToolsTest, MacroLookupShowsTheDefinitionAndItsFlag) {
    lumeno::DefinedWords().Add("Love", "F120");
    lumeno::DefinedWords().Add("Big", "F4000");
    lumeno::DefinedWords().Add("Name", "text");
    state.SetFlag(120, 9);
    debug::FlagViewer& f = debug::FlagForm();
    struct Case {
        const char* macro;
        const char* define;
        const char* value;
    } cases[] = {{"Love", "F120", "9"}, {"love", "", ""}, {"Big", "F4000", ""}, {"Name", "text", ""}, {"None", "", ""}};
    for (const Case& c : cases) {
        f.EdMacroChange(c.macro, &state);
        EXPECT_EQ(f.EdDefine, c.define) << c.macro;
        EXPECT_EQ(f.EdValue, c.value) << c.macro;
    }
}

TEST_F(DebugToolsTest, PlaceholderIsBlackWithTheNameAndWrittenDated1999) {
    ASSERT_TRUE(debug::MakePlaceholderPicture(0, "bg_missing"));
    Sprite* s = SpriteAt(0);
    ASSERT_TRUE(s->IsLoaded());
    EXPECT_EQ(s->GetWidth(), 1024);
    EXPECT_EQ(s->GetHeight(), 600);
    EXPECT_EQ(Pixel(0, 1023, 599), 0xFF000000u);
    EXPECT_EQ(Pixel(0, 600, 10), 0xFF000000u);  // past the name
    int white = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 28 * 6; ++x) white += (Pixel(0, x, y) & 0xFF) > 200;
    EXPECT_GT(white, 20) << "the name in white in the top-left corner";

    fs::path file = dir_ / "cg" / "bg_missing.bmp";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 54u + 600u * 1024u * 3u);
    std::tm t{};
    t.tm_year = 99;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    lumeno::platform::File f;
    ASSERT_TRUE(f.Open(file.string(), lumeno::platform::FileMode::Read));
    int64_t seconds = 0;
    ASSERT_TRUE(f.GetModifiedTime(&seconds));
    EXPECT_EQ(seconds, int64_t(std::mktime(&t)));

    // a name that climbs out of the picture folder still gives the picture, but writes nothing
    ASSERT_TRUE(debug::MakePlaceholderPicture(2, "..\\escaped"));
    EXPECT_TRUE(SpriteAt(2)->IsLoaded());
    EXPECT_FALSE(fs::exists(dir_ / "escaped.bmp"));
}

TEST_F(DebugToolsTest, GreyNegativeOfTheBackground) {
    EXPECT_FALSE(debug::GreyNegative(SpriteAt(0)));  // no picture
    ASSERT_TRUE(SpriteAt(0)->CreateBox(4, 1, 1, 0, 0));
    uint32_t* px = SpriteAt(0)->GetBitmap()->GetBits(0);
    px[0] = 0x80FF0000u;  // 76.245 -> 76
    px[1] = 0xFF000100u;  // 0.587 is truncated, not rounded
    px[2] = 0x40022437u;  // 27.999999999999996 rounds to 28 in single precision
    px[3] = 0xFFFFFFFFu;
    ASSERT_TRUE(debug::GreyNegative(SpriteAt(0)));
    EXPECT_EQ(px[0], 0x80B3B3B3u);
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    EXPECT_EQ(px[2], 0x40E3E3E3u);
    EXPECT_EQ(px[3], 0xFF000000u);
}

// "vo" and a blank, wherever it stands, outside comments and two-byte characters; a read unit does
// not stop the search.
TEST_F(DebugToolsTest, UnreadSearchFindsVoiceCommandsAfterAnyCharacter) {
    struct Case {
        const char* what;
        std::string text;
        long found;  // position, -1 none
    };
    const Case cases[] = {
        {"after another character", "N\r\nxvo a\r\nb\r\nc\r\nd", 4},
        {"after a tab", "N\r\n\tvo\ta\r\n", 4},
        {"vox is not examined", "N\r\nvox a\r\nvo_sel 2\r\n", -1},
        {"comments are skipped", "N\r\n; vo a\r\nwait 1\r\n", -1},
        {"a two-byte character is stepped over whole", "N\r\n\x82vo a\r\n", -1},
        {"at the very end", "N\r\nvo", -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> memo;
        bool found = debug::FindUnreadInScript("scr\\t.scr", reinterpret_cast<const uint8_t*>(c.text.data()),
                                               c.text.size(), &memo);
        EXPECT_EQ(found, c.found >= 0) << c.what;
        if (found && c.found == 4) {
            ASSERT_GE(memo.size(), 3u) << c.what;
            EXPECT_EQ(ToUtf8(memo[0]), "ここが未読です");
            EXPECT_EQ(ToUtf8(memo[1]), "scr\\t.scr 0x4 (4) バイト");
        }
    }
    std::vector<std::string> memo;
    const std::string t = "N\r\nxvo a\r\nb\r\nc\r\nd";
    debug::FindUnreadInScript("scr\\u.scr", reinterpret_cast<const uint8_t*>(t.data()), t.size(), &memo);
    EXPECT_EQ(memo, (std::vector<std::string>{Sj("ここが未読です"), std::string("scr\\u.scr 0x4 (4) ") + Sj("バイト"),
                                              "vo a", "b", "c"}));

    // units registered at their positions: the read one is passed over, the unread one is found
    const std::string two = "N\r\nvo a\r\nvo b\r\n";
    ReadRecord& rl = lumeno::ReadList();
    rl.registerUnit("scr\\r.scr", 0, 3);
    rl.registerUnit("scr\\r.scr", 1, 9);
    rl.isRead("scr\\r.scr", 0, true);
    memo.clear();
    ASSERT_TRUE(debug::FindUnreadInScript("scr\\r.scr", reinterpret_cast<const uint8_t*>(two.data()), two.size(), &memo));
    EXPECT_EQ(memo[1], std::string("scr\\r.scr 0x9 (9) ") + Sj("バイト"));
    rl.isRead("scr\\r.scr", 1, true);
    EXPECT_FALSE(debug::FindUnreadInScript("scr\\r.scr", reinterpret_cast<const uint8_t*>(two.data()), two.size(), nullptr));
}

TEST_F(DebugToolsTest, UnreadSearchOverLooseScriptsElseTheArchive) {
    // the archive: a scrambled script with an unread voice
    std::string plain = "N\r\nwait 1\r\nvo v01\r\n";
    std::vector<uint8_t> scrambled = Bytes(plain);
    const std::vector<uint8_t> key = lumeno::ArchiveKey();
    lumeno::XorScramble(scrambled.data() + 1, scrambled.size() - 1, key, 0);
    scrambled[0] = 'X';
    ASSERT_TRUE(lumeno::pack::WriteArchive("scr.dat", {{"a.scr", Bytes("N\r\nwait 1\r\n")}, {"b.scr", scrambled}}, key));
    Archive arc;
    ASSERT_TRUE(arc.Open("scr.dat", true));
    Engine().scrArc = &arc;
    std::vector<std::string> memo = debug::SearchFirstUnread();
    ASSERT_GE(memo.size(), 3u);
    EXPECT_EQ(memo[1], std::string("scr\\b.scr 0xB (11) ") + Sj("バイト"));
    EXPECT_EQ(memo[2], "vo v01");

    // loose scripts take the archive's place, by name; a folder named like a script is skipped
    fs::create_directories(dir_ / "scr" / "0.scr");
    lumeno::testing::WriteText(dir_ / "scr" / "c.scr", "N\r\nmsg\r\n");
    lumeno::testing::WriteText(dir_ / "scr" / "d.scr", "N\r\nvo d1\r\n");
    lumeno::testing::WriteText(dir_ / "scr" / "e.scr", "N\r\nvo e1\r\n");
    memo = debug::SearchFirstUnread();
    ASSERT_GE(memo.size(), 2u);
    EXPECT_EQ(memo[1], std::string("scr\\d.scr 0x3 (3) ") + Sj("バイト"));

    // nothing unread anywhere
    fs::remove(dir_ / "scr" / "d.scr");
    fs::remove(dir_ / "scr" / "e.scr");
    EXPECT_EQ(debug::SearchFirstUnread(), std::vector<std::string>{Sj("未読は見つかりませんでした")});
    Engine().scrArc = nullptr;
}

TEST_F(DebugToolsTest, SwitchesAndTheirItemsAgree) {
    using debug::DebugItem;
    auto& rt = lumeno::Runtime();
    // branch-ignore needs the script archive: the miss is reported and the switch stays off
    debug::MnDebugRootClick(DebugItem::CmDebugRoot);
    EXPECT_FALSE(rt.branchIgnore);
    EXPECT_EQ(lumeno::testing::CountReports(reports, "scr.dat"), 1);
    lumeno::testing::WriteText(dir_ / "scr.dat", "x");
    debug::MnDebugRootClick(DebugItem::CmDebugRoot);
    EXPECT_TRUE(rt.branchIgnore);
    EXPECT_TRUE(rt.autoPickChoice);  // turned on with it
    debug::MnDebugRootClick(DebugItem::MnDebugRoot);
    EXPECT_FALSE(rt.branchIgnore);
    EXPECT_TRUE(rt.autoPickChoice);  // left on
    debug::MnDebugRootClick(DebugItem::MnDebugSelect);
    EXPECT_FALSE(rt.autoPickChoice);
    debug::MnDebugRootClick(DebugItem::MnExtras);  // not one of its senders
    EXPECT_FALSE(rt.allExtras);

    // background off unloads the background and the title background; turning it off reloads nothing
    ASSERT_TRUE(SpriteAt(0)->CreateBox(8, 8, 1, 1, 0));
    ASSERT_TRUE(SpriteAt(130)->CreateBox(8, 8, 1, 1, 0));
    debug::MnDebugRootClick(DebugItem::CmBackOff);
    EXPECT_TRUE(rt.backgroundOff);
    EXPECT_FALSE(SpriteAt(0)->IsLoaded());
    EXPECT_FALSE(SpriteAt(130)->IsLoaded());
    debug::MnExtrasClick();
    debug::MnMakeCgClick();
    debug::MnAutoSaveClick();
    debug::MnDebugRootClick(DebugItem::CmVoiceChk);
    EXPECT_TRUE(rt.allExtras && rt.makePlaceholders && rt.voiceCheck);

    // every popup twin shows its main item's mark
    std::vector<lumeno::MenuItemState> main = lumeno::MainMenuItems();
    auto mainChecked = [&main](const std::string& name) {
        for (auto& m : main)
            if (m.name == name) return m.checked;
        ADD_FAILURE() << name;
        return false;
    };
    std::vector<lumeno::platform::MenuEntry> popup = lumeno::PopupMenuEntries();
    auto popupChecked = [&popup](const std::string& caption) {
        for (auto& p : popup)
            if (p.caption == caption) return p.checked;
        ADD_FAILURE() << caption;
        return false;
    };
    const std::pair<const char*, const char*> twins[] = {
        {"MnOmake", "おまけＡＬＬオン(&O)"}, {"MnMakeCg", "仮データ自動作成"},
        {"MnDebugRoot", "分岐無視(&R)"},    {"MnDebugSelect", "選択肢を自動で選択(&L)"},
        {"MnBackOff", "背景オフ(&B)"},
    };
    for (auto& [mn, cm] : twins) EXPECT_EQ(mainChecked(mn), popupChecked(cm)) << mn;
    EXPECT_TRUE(mainChecked("MnBackOff"));
    EXPECT_TRUE(mainChecked("MnAutoSave"));
    EXPECT_FALSE(mainChecked("MnDebugRoot"));
    EXPECT_TRUE(popupChecked("音声存在チェック(&V)"));

    // the popup's order: cancel, title, exit, then the debug items
    ASSERT_GE(popup.size(), 16u);
    EXPECT_EQ(popup[0].caption, "キャンセル(&A)");
    EXPECT_EQ(popup[1].caption, "タイトル画面に戻る(&T)");
    EXPECT_EQ(popup[2].caption, "ゲームの終了(&X)");
    EXPECT_EQ(popup[3].caption, "実行中の行(&D)...");
    EXPECT_TRUE(popup[3].separatorBefore);
    EXPECT_EQ(popup[15].caption, "仮データ自動作成");

    // outside the debug mode there are no debug items, and the submenu is hidden
    Engine().debugMode = false;
    for (auto& p : lumeno::PopupMenuEntries()) EXPECT_NE(p.caption, "実行中の行(&D)...");
    for (auto& m : lumeno::MainMenuItems()) {
        if (m.name == "MnDebug" || m.name == "MnBackOff") {
            EXPECT_FALSE(m.visible) << m.name;
        }
    }
}
