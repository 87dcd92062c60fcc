// The command line of the real program: where the paths of the options point, what is refused with
// the usage text, and how queued answers meet the boxes of a run.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/encoding.h"
#include "tests/support/engine_run.h"

namespace fs = std::filesystem;
using lumeno::testing::FreshDir;
using lumeno::testing::ReadText;
using lumeno::testing::RunProgram;
using lumeno::testing::WriteText;

namespace {

// A debug-mode game of one loose script that keeps presenting frames.
fs::path MakeLoopingGame(const fs::path& d) {
    std::string text = "N";
    for (char c : lumeno::platform::ToCp932(";\n@loop\nwait 1\ngoto loop\n")) {
        if (c == '\n') text += '\r';
        text += c;
    }
    WriteText(d / "scr" / "_Open.scr", text);
    return d;
}

}  // namespace

TEST(CommandLine, PathsAreTakenFromTheCurrentFolder) {
    fs::path root = FreshDir("paths");
    fs::path here = root / "here";
    fs::path game = MakeLoopingGame(root / "game");
    fs::create_directories(here);
    WriteText(here / "in.txt", "0 answer no\n5 close\n");
    auto r = RunProgram({"--headless", "--log", "run.log", "--input", "in.txt", "--dump-frames", "frames/deep",
                         "--dump-every", "10", "--audio-out", "out.wav", "--frames", "20", "../game", "EnterTestView"},
                        here, root / "run");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(here / "run.log"), "確認\t本当に終了してもよろしいですか？\tno\n");
    EXPECT_TRUE(fs::exists(here / "frames" / "deep" / "frame000020.bmp"));  // the missing folders were made
    ASSERT_TRUE(fs::exists(here / "out.wav"));
    EXPECT_GT(fs::file_size(here / "out.wav"), 44u);
    for (const char* stray : {"run.log", "frames", "out.wav"}) EXPECT_FALSE(fs::exists(game / stray)) << stray;
}

TEST(CommandLine, BadArgumentsAreRefusedWithTheUsage) {
    fs::path root = FreshDir("refused");
    fs::path game = MakeLoopingGame(root / "game");
    WriteText(root / "bad_line.txt", "0 answer yes\n5 clik 10 10\n");
    WriteText(root / "extra_word.txt", "5 click 10 10 now\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;  // part of the message
        bool usage;        // a mistake on the command line itself points to --help
    };
    const std::string g = game.string();
    const std::vector<Case> cases = {
        {{"--second", "3", g}, "unknown option --second", true},
        {{"--frames", "x", g}, "--frames", true},
        {{"--seconds", "soon", g}, "--seconds", true},
        {{"--dump-every", "0", g}, "--dump-every", true},
        {{g, "--log"}, "--log needs a value", true},
        {{"nowhere"}, "no such game folder: nowhere", true},
        {{"--choose", g}, "--choose takes no game folder", true},
        {{g, "entertestview"}, "no such game folder: entertestview", true},  // switches are exact
        {{"--input", "absent.txt", g}, (root / "absent.txt").string(), false},
        {{"--input", "bad_line.txt", g}, (root / "bad_line.txt").string() + ":2:", false},
        {{"--input", "extra_word.txt", g}, (root / "extra_word.txt").string() + ":1:", false},
        // the run's own files: an input that is a folder, a log that cannot be written, a frame folder
        // that cannot be made
        {{"--input", "game", g}, (root / "game").string() + ": not an input file", false},
        {{"--log", "game", g}, (root / "game").string() + ": cannot write the log file", false},
        {{"--dump-frames", "bad_line.txt/x", g}, (root / "bad_line.txt" / "x").string() + ": cannot make the frame folder", false},
    };
    for (const Case& c : cases) {
        std::string name;
        for (auto& a : c.args) name += a + " ";
        SCOPED_TRACE(name);
        // a stop condition first, so a run that wrongly starts still ends
        std::vector<std::string> args = {"--headless", "--seconds", "2"};
        if (c.args[0] == "--seconds") args = {"--headless", "--frames", "3"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunProgram(args, root, root / "run");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // one line for the mistake and one pointing to --help, never the whole usage
        EXPECT_EQ(r.err.find("usage: lumeno"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Try 'lumeno --help' for the usage.") != std::string::npos, c.usage) << r.err;
        if (c.usage) EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_FALSE(fs::exists(game / "lumeno.ini"));  // nothing ran
    }
}

// A frame dump that cannot be written ends the run with its reason and a failure code instead of a run
// that looks complete; the log keeps a backslash apart from a line break.
TEST(CommandLine, AFailedFrameDumpEndsTheRunAndTheLogEscapesBackslashes) {
    fs::path root = FreshDir("dump_fails");
    fs::path game = root / "game";
    WriteText(game / "scr" / "_Open.scr", "N" + lumeno::platform::ToCp932(";\r\nbg1 nosuch\r\n@loop\r\nwait 1\r\ngoto loop\r\n"));
    fs::create_directories(root / "frames" / "frame000002.bmp");  // a folder where a frame goes
    auto r = RunProgram({"--headless", "--log", "run.log", "--dump-frames", "frames", "--frames", "50", "game",
                         "EnterTestView"},
                        root, root / "run");
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("frame000002.bmp: cannot write the frame"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(root / "frames" / "frame000010.bmp"));
    const std::string log = ReadText(root / "run.log");
    EXPECT_NE(log.find("cg\\\\nosuch"), std::string::npos) << log;
}
