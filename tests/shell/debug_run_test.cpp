// The developer tools in the real program, driven headless by the input file: the popup's debug
// items, the debug keys and the dialogs they open.
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

#include "platform/encoding.h"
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
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    std::tm t{};
    t.tm_year = 99;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&t));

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
