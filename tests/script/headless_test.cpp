// The interpreter inside the real engine: `lumeno --headless` on a small game folder, with input
// from an input file, checked through the report log and the flag store "Save000.dat".
#include "fixture.h"

#include "engine/common/gameconfig.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace {

class HeadlessTest : public ScriptTest {
protected:
    // Packs the scripts into "scr.dat" (plus small picture and sound archives) and runs the engine.
    std::string Run(const std::vector<std::pair<std::string, std::string>>& scripts, const std::string& input,
                    const std::string& stop = "--until-end --seconds 120") {
        lumeno::testing::GameFiles files;
        for (auto& [name, body] : scripts)
            files.scr.push_back({lumeno::platform::ToCp932(name) + ".scr", lumeno::testing::ScriptFile(body)});
        files.cg = {{"none.bmp", {0}}};
        files.wav = {{"none.wav", {0}}};
        lumeno::testing::WriteGameFiles(fs::current_path(), files);
        std::vector<std::string> args;
        std::istringstream words(stop);
        for (std::string w; words >> w;) args.push_back(w);
        auto r = lumeno::testing::RunEngine(fs::current_path(), args, input);
        EXPECT_EQ(r.exitCode, 0) << r.log;
        return r.log;
    }

    // Flags and variables as the script stored them with flag_update.
    bool ReadStore() { return state.ReadChecked("Save000.dat") == lumeno::GameState::ReadResult::Ok; }
};

TEST_F(HeadlessTest, WaitAndSleepWithCtrlAndClicksFromTheInputFile) {
    const char* script =
        "; timing under input\r\n"
        "timer_reset wait 3 timer_get F1=A\r\n"      // Ctrl held: cut short
        "timer_reset sleep 2 timer_get F2=A\r\n"     // Ctrl held: sleep runs to its end
        "timer_reset wait 4 timer_get F3=A F4=C\r\n"  // a click: C set, the wait runs on
        "flag_update\r\n";
    std::string log = Run({{"_Open", script}}, "5 key ctrl down\n60 key ctrl up\n200 click 500 300\n");
    ASSERT_TRUE(ReadStore());
    EXPECT_EQ(state.Flag(1), 0);
    EXPECT_EQ(state.Flag(2), 2);
    EXPECT_EQ(state.Flag(3), 4);
    EXPECT_EQ(state.Flag(4), 1);
    EXPECT_NE(log.find("デバッグ\t_Open (6)\\nスクリプトエラー\\n最後まで実行しました"), std::string::npos) << log;
    EXPECT_EQ(log.find("未定義"), std::string::npos) << log;
}

TEST_F(HeadlessTest, DemoStyleScriptRunsThroughTwoScripts) {
    const char* open =
        "; variables, flags, conditions, goto, change and waits\r\n"
        "define 回数 F20\r\n"
        "A=0 回数=0\r\n"
        "@loop\r\n"
        "A+=1 回数+=2\r\n"
        "[A<3]\r\n{\r\n  wait 0.1\r\n  goto loop\r\n}\r\n"
        "[A=3&F20=6]\r\n{\r\n  F21=1\r\n}\r\n"
        "B=A*10+F20 ; left to right: (3*10)+6\r\n"
        "sleep 0.5\r\n"
        "change 二番目\r\n"
        "F22=99 ; never reached\r\n";
    const char* second =
        "C=B-1 F23=C\r\n"
        "flag_update\r\n";
    std::string log = Run({{"_Open", open}, {"二番目", second}}, "");
    ASSERT_TRUE(ReadStore());
    EXPECT_EQ(state.VarOf('A'), 3);
    EXPECT_EQ(state.Flag(20), 6);
    EXPECT_EQ(state.Flag(21), 1);
    EXPECT_EQ(state.VarOf('B'), 36);
    EXPECT_EQ(state.Flag(23), 35);
    EXPECT_EQ(state.Flag(22), 0);
    EXPECT_STREQ(lumeno::platform::ToUtf8(state.ScriptName()).c_str(), "二番目");
    EXPECT_NE(log.find("二番目 (3)\\nスクリプトエラー\\n最後まで実行しました"), std::string::npos) << log;
}

TEST_F(HeadlessTest, ReturnToTitleDuringALongWaitRestartsOpen) {
    // The title question is answered yes during a 100-second wait; "_Open" starts again at once and
    // counts its runs in a global flag carried through the flag store.
    const char* open =
        "flag_load 0 F1500+=1\r\n"
        "flag_update\r\n"
        "wait 100\r\n";
    std::string log = Run({{"_Open", open}}, "60 key t\n60 answer yes\n", "--seconds 20");
    ASSERT_TRUE(ReadStore());
    EXPECT_EQ(state.Flag(1500), 2);
    EXPECT_NE(log.find("タイトル画面に戻りますか？\tyes"), std::string::npos) << log;
    EXPECT_EQ(log.find("最後まで実行しました"), std::string::npos) << log;
}

TEST_F(HeadlessTest, ScriptsThatNeverWaitStillEndAtTheirStopCondition) {
    // Loops that present no frame: a jump back to a label, a change to the script itself, and a loop
    // with an error inside. Each run must end by its --seconds or --frames (the runner kills it
    // otherwise), and the repeated error is written a few times and then once with its count.
    struct Case {
        const char* body;
        const char* stop;
    };
    const Case cases[] = {
        {"@a\r\ngoto a\r\n", "--seconds 2"},
        {"A+=1\r\nchange _Open\r\n", "--seconds 2"},
        {"@a\r\ngoto a\r\n", "--frames 30"},
        {"@a\r\nbogus\r\ngoto a\r\n", "--seconds 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + c.stop);
        std::string log = Run({{"_Open", c.body}}, "", c.stop);
        if (std::strstr(c.body, "bogus")) {
            size_t lines = 0;
            for (size_t at = log.find("未定義のコマンド"); at != std::string::npos; at = log.find("未定義のコマンド", at + 1))
                ++lines;
            EXPECT_EQ(lines, 4u) << log;
            EXPECT_NE(log.find("\\nbogus ["), std::string::npos) << log;
            EXPECT_NE(log.find(" times in a row]"), std::string::npos) << log;
        }
    }
}

// A script error that ends the run (a missing label) is a failed run: its report and the end are in
// the log and the exit code says so. A script that runs off its end idles after its report, and the
// popup's return to the title still works from there (the report comes again from the new run).
TEST_F(HeadlessTest, AScriptErrorEndsTheRunWithItsReportAndTheEndIdlesUntilTheTitle) {
    lumeno::testing::GameFiles files;
    files.scr.push_back({"_Open.scr", lumeno::testing::ScriptFile("F1=1\r\ngoto nowhere\r\nF2=1\r\n")});
    files.cg = {{"none.bmp", {0}}};
    files.wav = {{"none.wav", {0}}};
    lumeno::testing::WriteGameFiles(fs::current_path(), files);
    auto r = lumeno::testing::RunEngine(fs::current_path(), {"--seconds", "30"}, "");
    EXPECT_EQ(r.exitCode, 4) << r.log;
    EXPECT_NE(r.log.find("_Open (2)\\nスクリプトエラー\\nラベルが見つからない nowhere"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("スクリプトエラーで終了しました"), std::string::npos) << r.log;

    const std::string log = Run({{"_Open", "F1=1\r\n"}}, "30 rclick 500 300\n30 answer タイトル画面に戻る\n30 answer yes\n",
                                "--seconds 10");
    const std::string report = "_Open (2)\\nスクリプトエラー\\n最後まで実行しました";
    const size_t first = log.find(report);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(report, first + 1), std::string::npos) << "no second run after the title:\n" << log;
    EXPECT_NE(log.find("タイトル画面に戻りますか？\tyes"), std::string::npos) << log;
}

}  // namespace
