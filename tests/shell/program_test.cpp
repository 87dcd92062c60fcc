// The whole program wired together: a picture command, a text page and its click wait, run headless
// from loose files, checked in the dumped frames and the report log.
#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "tests/support/engine_run.h"
#include "tools/lib/bmp_writer.h"

namespace fs = std::filesystem;
using lumeno::testing::ReadText;
using lumeno::testing::RunEngine;
using lumeno::testing::WriteText;

namespace {

// A game of loose files: the script (UTF-8 here, CP932 on disk, CR LF) and a plain green background.
fs::path MakeLooseGame(const std::string& name, const std::string& script) {
    lumeno::testing::GameFiles files;
    files.withScr = files.withCg = files.withWav = false;
    files.loose = {{"scr/_Open.scr", lumeno::testing::ScriptFile(script)},
                   {"cg/green.bmp", lumeno::tools::WriteBmp24(1024, 600, std::vector<uint32_t>(1024 * 600, 0xFF20A040u))}};
    return lumeno::testing::MakeGame(name, files);
}

// Pixel (x, y) of a dumped 24-bit bottom-up frame (the file's bytes).
uint32_t FramePixel(const std::string& b, int x, int y) {
    size_t off = 54 + size_t(599 - y) * 1024 * 3 + size_t(x) * 3;
    if (b.size() < off + 3) return 0xDEADBEEF;
    return uint8_t(b[off]) | uint8_t(b[off + 1]) << 8 | uint8_t(b[off + 2]) << 16;
}

int InkInRow(const std::string& bmp, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
        if (FramePixel(bmp, x, y) != FramePixel(bmp, 1000, y)) ++n;
    return n;
}

const char* kEnd = "最後まで実行しました";

}  // namespace

TEST(Program, PictureTextAndClickWait) {
    const std::string script =
        ";\nbg1 green\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\nこんにちは、世界。\nret\n";
    // Without a click the page waits: the script never reaches its end.
    fs::path waiting = MakeLooseGame("page_waits", script);
    auto r = RunEngine(waiting, {"--seconds", "1.2", "--dump-frames", (waiting / "fr").string(), "--dump-every", "30",
                                 "EnterTestView"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.log.find(kEnd), std::string::npos) << r.log;
    fs::path framePath = waiting / "fr" / "frame000060.bmp";
    ASSERT_TRUE(fs::exists(framePath));
    std::string frame = ReadText(framePath);
    EXPECT_EQ(FramePixel(frame, 512, 100), 0x20A040u);  // the background picture
    int ink = 0;
    for (int y = 425; y < 455; ++y) ink += InkInRow(frame, y, 120, 380);
    EXPECT_GT(ink, 200);  // the glyphs of the page

    // A click from the input file ends the wait and the script runs to its end.
    fs::path clicked = MakeLooseGame("page_clicked", script);
    r = RunEngine(clicked, {"--until-end", "--seconds", "5", "EnterTestView"}, "40 click 500 300\n");
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.log.find(kEnd), std::string::npos) << r.log;
}

TEST(Program, MissingPictureIsReportedAndTheScriptGoesOn) {
    fs::path game = MakeLooseGame("no_picture", ";\nbg1 nothing\nwait 1\n");
    auto r = RunEngine(game, {"--seconds", "5", "EnterTestView"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.log.find("ファイルが存在しない"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find(kEnd), std::string::npos) << r.log;
}

TEST(Program, WaitsEndWithoutFramePacing) {
    // Display/DrawWait 4 paces nothing; a headless frame must still let virtual time pass.
    fs::path game = MakeLooseGame("unpaced", ";\nwait 1\n");
    WriteText(game / "lumeno.ini", "[Display]\r\nDrawWait=4\r\n");
    auto r = RunEngine(game, {"--until-end", "--seconds", "30", "EnterTestView"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.log.find(kEnd), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("_Open (3)"), std::string::npos) << r.log;  // ended by the script, not by --seconds
}
