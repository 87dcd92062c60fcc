// The developer tools in the real program, driven headless by the input file: the popup's debug
// items, the debug keys and the dialogs they open.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "platform/encoding.h"
#include "platform/file.h"
#include "tests/support/engine_run.h"

namespace fs = std::filesystem;
using lumeno::testing::FreshDir;
using lumeno::testing::ReadText;
using lumeno::testing::RunEngine;
using lumeno::testing::WriteText;

namespace {

// A game of loose files: the script (UTF-8 here, CP932 on disk, CR LF).
fs::path MakeLooseGame(const std::string& name, const std::string& script) {
    fs::path d = FreshDir(name);
    std::string text = "N";
    for (char c : lumeno::platform::ToCp932(script)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    WriteText(d / "scr" / "_Open.scr", text);
    fs::create_directories(d / "cg");
    return d;
}

// Pixel (x, y) of a dumped 24-bit bottom-up frame (the file's bytes).
uint32_t FramePixel(const std::string& b, int x, int y) {
    size_t off = 54 + size_t(599 - y) * 1024 * 3 + size_t(x) * 3;
    if (b.size() < off + 3) return 0xDEADBEEF;
    return uint8_t(b[off]) | uint8_t(b[off + 1]) << 8 | uint8_t(b[off + 2]) << 16;
}

}  // namespace

// The popup's "仮データ自動作成" turns the switch on; a background that does not exist then shows as a
// black picture with its name, and the picture is written for the next run, dated 1 January 1999.
TEST(DebugRun, PlaceholderForAMissingBackground) {
    fs::path game = MakeLooseGame("placeholder", ";\nwait 1\nbg1 nopic\nwait 3\n");
    auto r = RunEngine(game,
                       {"--seconds", "8", "--dump-frames", (game / "fr").string(), "--dump-every", "10", "EnterTestView"},
                       "5 rclick 500 300\n5 answer 仮データ自動作成\n");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.log.find("ファイルが存在しない"), std::string::npos) << r.log;
    fs::path file = game / "cg" / "nopic.bmp";
    ASSERT_TRUE(fs::exists(file)) << r.log;
    lumeno::platform::File f;
    ASSERT_TRUE(f.Open(file.string(), lumeno::platform::FileMode::Read));
    int64_t written = 0;
    ASSERT_TRUE(f.GetModifiedTime(&written));
    std::tm t{};
    t.tm_year = 99;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    EXPECT_EQ(written, int64_t(std::mktime(&t)));

    // the last frame: black, with white ink in the top-left corner
    std::string frame;
    for (const auto& e : fs::directory_iterator(game / "fr"))
        if (e.path().filename().string() > fs::path(frame).filename().string()) frame = e.path().string();
    ASSERT_FALSE(frame.empty());
    std::string px = ReadText(frame);
    EXPECT_EQ(FramePixel(px, 900, 500), 0x000000u);
    int ink = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 28 * 3; ++x) ink += (FramePixel(px, x, y) & 0xFF) > 200;
    EXPECT_GT(ink, 20) << frame;
}

namespace {

// Five pages, a page at lines 4, 6, 8, 10 and 12, then an endless wait; a voice command no run
// reaches (two voice commands) stand after it: the first is unit 0, which the pages before any voice belong to.
const char* kPages =
    ";\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\n一頁目。\nret\n二頁目。\nret\n三頁目。\nret\n四頁目。\nret\n"
    "五頁目。\nret\n@end\nwait 1\ngoto end\nvo seen\nvo never\n";

// The report lines of one caption, in order.
std::vector<std::string> Reports(const std::string& log, const std::string& caption) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(caption + "\t", 0) == 0) out.push_back(line.substr(caption.size() + 1));
    return out;
}

}  // namespace

// "J" asks for a line and fast-forwards to the first page at or past it; the field is emptied once
// the line is reached. "D" then shows where the run stands.
TEST(DebugRun, JumpToALineStopsAtThePageThere) {
    fs::path game = MakeLooseGame("jump", kPages);
    auto r = RunEngine(game, {"--frames", "200", "--seconds", "60", "EnterTestView"},
                       "30 key d\n"
                       "40 key j\n40 set EdJump 10\n40 answer ok\n"
                       "80 key d\n"
                       "90 key j\n90 answer cancel\n");
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> jumps = Reports(r.log, "スキップ先"), lines = Reports(r.log, "デバッグ");
    ASSERT_EQ(jumps.size(), 2u) << r.log;
    EXPECT_EQ(jumps[0], "10\tok");
    EXPECT_EQ(jumps[1], "\tcancel");  // emptied when line 10 was reached
    ASSERT_EQ(lines.size(), 2u) << r.log;
    EXPECT_EQ(lines[0].rfind("_Open (4)", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("_Open (10)", 0), 0u) << lines[1];  // the page at the line, not one before or after it
    EXPECT_TRUE(fs::exists(game / "Save600.dat"));                // the place it left
}

// The debug dialog's unread search over the loose scripts and its editor settings, and the flag
// viewer set to start at F2000, all driven by set lines.
TEST(DebugRun, UnreadSearchAndFlagViewerHeadless) {
    fs::path game = MakeLooseGame("search", kPages);
    auto r = RunEngine(game, {"--frames", "120", "--seconds", "60", "EnterTestView"},
                       "30 key d\n30 set EdJumpOption /j%d %s\n30 set BtUnread 1\n30 answer ok\n"
                       "50 key f\n50 set EdStart 1950\n50 set BtNext 1\n50 set Nothing 1\n50 answer ok\n");
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = Reports(r.log, "デバッグ");
    ASSERT_EQ(lines.size(), 1u) << r.log;
    EXPECT_NE(lines[0].find("ここが未読です\\nscr\\\\_Open.scr 0x"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\\nvo never"), std::string::npos) << lines[0];
    // the editor fields are the settings: saved at the end of the run
    EXPECT_NE(ReadText(game / "lumeno.ini").find("Jump Option=/j%d %s"), std::string::npos);
    std::vector<std::string> flags = Reports(r.log, "フラグ");
    ASSERT_EQ(flags.size(), 2u) << r.log;
    EXPECT_EQ(flags[0], "set Nothing 1: not taken");
    EXPECT_NE(flags[1].find("\\n2000|   0|"), std::string::npos) << flags[1];
    EXPECT_NE(flags[1].find("\\n2040|   0|   0|   0|   0|   0|   0|   0|   0||\\n"), std::string::npos) << flags[1];
    EXPECT_NE(flags[1].find("\tok"), std::string::npos) << flags[1];
}

// "N" fast-forwards to the first page of whichever script is loaded next, whatever its line.
TEST(DebugRun, JumpToTheNextScriptStopsAtItsFirstPage) {
    fs::path game = MakeLooseGame("next_script", ";\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\n一頁目。\nret\n"
                                                 "二頁目。\nret\nchange next\n");
    std::string next = "N";
    for (char c : lumeno::platform::ToCp932(";\n;\n;\n;\n;\nここ。\nret\nそこ。\nret\n@end\nsleep 1\ngoto end\n")) {
        if (c == '\n') next += '\r';
        next += c;
    }
    WriteText(game / "scr" / "next.scr", next);
    auto r = RunEngine(game, {"--frames", "150", "--seconds", "60", "EnterTestView"}, "30 key n\n80 key d\n");
    ASSERT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = Reports(r.log, "デバッグ");
    ASSERT_EQ(lines.size(), 1u) << r.log;
    EXPECT_EQ(lines[0].rfind("next (7)", 0), 0u) << lines[0];
}
