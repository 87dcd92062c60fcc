/*
 * Drives the interpreter's Step loop through the shared ScriptTest fixture and checks how each
 * step recognises words and what it does with them. The words covered are comments, labels,
 * defines, text lines, assignments, undefined words, goto, change, change_kaisou, title,
 * flag_update and flag_load. Tests either call cs.Step directly and check its result, or run a
 * bounded number of steps with RunToEnd. A false result from Step stops the run, as with a label
 * that is not found or a change while recordOnly is set. Results are read back from variables,
 * flags, the script name, the line counter, files on disk and the gathered reports.
 */
#include "fixture.h"

namespace {

using StepTest = ScriptTest;

TEST_F(StepTest, WordsNotBuiltYetKeepTheScriptInStep) {
    // Every parameter-reading default consumes exactly its parameters: the assignment after each
    // line must run, and no word may be reported as undefined.
    ASSERT_TRUE(Load(
        "A=1\r\nA=2\r\nA=3\r\nA=4\r\nA=5\r\nA=6\r\n"
        "macro m set_ff 1 A=7\r\n$text A=8\r\n\\n \\i \\k A=9\r\n"));
    for (int want = 1; want <= 9; ++want) {
        // At most 20 steps are spent on each value, so a word that never finishes fails the test
        // instead of looping forever.
        for (int guard = 0; guard < 20 && state.VarOf('A') != want; ++guard) ASSERT_TRUE(cs.Step());
        EXPECT_EQ(state.VarOf('A'), want);
    }
    // The streamed reports[0] is evaluated only when the expectation fails, so it is read only
    // when reports is not empty.
    EXPECT_TRUE(reports.empty()) << reports[0];
}

TEST_F(StepTest, RecognitionOrder) {
    int texts = 0;
    lumeno::RegisterTextLine([&](Interpreter& s, const lumeno::CommandArgs&) {
        ++texts;
        s.SkipCommandWord();
        return true;
    });
    // The define makes 名前 stand for F11, so 名前=3 sets flag 11. A=F10 runs before the next line
    // sets F10, so A stays 0 for that reason as well.
    ASSERT_TRUE(Load("; comment A=9\r\n;x A=9\r\nwait 0 ; A=9\r\n@ @label define 名前 F11 名前=3 $msg A=F10\r\nF10=1 BG1 x } B=1\r\n"));
    ASSERT_TRUE(RunToEnd(30));
    EXPECT_EQ(state.VarOf('A'), 0);    // comments to the end of their lines
    EXPECT_EQ(texts, 1);               // "$msg" only: the two-byte word with "=" is an assignment
    EXPECT_EQ(state.Flag(11), 3);
    EXPECT_EQ(state.Flag(10), 1);
    EXPECT_EQ(state.VarOf('B'), 1);
    // The stray } after x raises no report, and B=1 after it still runs.
    EXPECT_EQ(Reported("未定義のコマンド BG1"), 1);
    EXPECT_EQ(Reported("未定義のコマンド x"), 1);
    // The first handler captures the local counter by reference. A capture-free handler is
    // registered before the test returns so that no later text line touches the gone counter.
    lumeno::RegisterTextLine([](Interpreter& s, const lumeno::CommandArgs&) {
        s.SkipCommandWord();
        return true;
    });
}

TEST_F(StepTest, EndReportOnceAndAgainAfterTitle) {
    WriteScript("_Open", "A=1\r\n");
    state.SetScriptName("_Open");
    ASSERT_TRUE(cs.Load("scr\\_Open.scr", &state, 1));
    uint32_t t0 = lumeno::platform::TimeGetTime();
    // Step 1 runs A=1 and step 2 reports the end. Steps 3 to 5 idle 100 ms each, which gives the
    // 300 ms.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cs.Step());
    EXPECT_EQ(Reported("最後まで実行しました"), 1);
    EXPECT_GE(lumeno::platform::TimeGetTime() - t0, 300u);  // later end steps idle 100 ms each
    EXPECT_NE(reports[0].find("_Open (2)"), std::string::npos);
    // A return to the title re-arms the report.
    lumeno::Engine().titleRequested = true;
    ASSERT_TRUE(cs.Step());
    ASSERT_TRUE(cs.ReturnToTitle());
    EXPECT_FALSE(lumeno::Engine().titleRequested);
    // The title return starts the script again: one step runs A=1, then the end is reported a
    // second time.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(cs.Step());
    EXPECT_EQ(Reported("最後まで実行しました"), 2);
}

TEST_F(StepTest, GotoScansEveryWordFromTheTop) {
    ASSERT_TRUE(Load("A=1 goto target B=1\r\n; a comment holds @target\r\nC=1\r\n@target D=1\r\n"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('B'), 0);
    EXPECT_EQ(state.VarOf('C'), 1);  // the comment's label wins: execution goes on after it
    EXPECT_EQ(state.VarOf('D'), 1);
    EXPECT_EQ(cs.line, 5);

    // The run goes Back, 目的 (a quoted label), start, and back again, until B reaches 3. The [A=3]
    // part on the first line never runs because goto leaves that line.
    ASSERT_TRUE(Load("goto Back A+=1 [A=3]{ goto end }\r\n@Back goto \"目的\"\r\n@目的 goto start\r\n"
                     "@start B+=1 [B<3]{ goto Back }\r\n@end"));
    ASSERT_TRUE(RunToEnd(100));
    EXPECT_EQ(state.VarOf('B'), 3);

    // Label matching is exact and case-sensitive: neither @Nowhere nor @nowhere2 matches, so Step
    // returns false.
    ASSERT_TRUE(Load("goto nowhere A=1\r\n@Nowhere\r\n@nowhere2"));
    EXPECT_FALSE(cs.Step());
    EXPECT_EQ(Reported("ラベルが見つからない nowhere"), 1);
}

TEST_F(StepTest, GotoWithoutIndexBehavesAlike) {
    // A word longer than the scan buffer makes the interpreter scan live; the first match still wins.
    ASSERT_TRUE(Load("goto x\r\n;" + std::string(1100, 'z') + "\r\n@x A=1\r\n@x A=2\r\n"));
    // The first step is the goto. Its scan meets the 1100-character comment word, reports it as
    // too long, and scans the text live instead.
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(Reported("トークンが長すぎる"), 1);
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(state.VarOf('A'), 1);
    EXPECT_EQ(cs.line, 3);
}

TEST_F(StepTest, ChangeLoadsAnotherScriptOrGoesOn) {
    WriteScript("second", "B=2\r\n");
    lumeno::setSkipMode(true);
    // change nothere reports the missing file, turns skip mode off and lets A=2 run. change second
    // then loads second.scr, so A=3 never runs.
    ASSERT_TRUE(Load("A=1 change nothere A=2 change second A=3\r\n"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(Reported("ファイルが存在しない scr\\nothere.scr"), 1);
    EXPECT_FALSE(lumeno::skipMode());
    EXPECT_EQ(state.VarOf('A'), 2);
    EXPECT_EQ(state.VarOf('B'), 2);
    EXPECT_STREQ(state.ScriptName(), "second");
    EXPECT_STREQ(cs.ReadScriptName, "scr\\second.scr");
    // The tracking value given to Load carries over to the changed script.
    EXPECT_EQ(cs.TrackedScript, 1);
}

TEST_F(StepTest, ChangeEndsAReplayButChangeKaisouDoesNot) {
    WriteScript("next", "B=1\r\n");
    WriteScript("t", "change_kaisou next\r\n");
    ASSERT_TRUE(cs.Load("scr\\t.scr", &state, 0));
    // Loaded with tracking 0, change_kaisou switches scripts and keeps TrackedScript at 0.
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(cs.TrackedScript, 0);
    EXPECT_STREQ(state.ScriptName(), "next");
    WriteScript("t", "change next\r\n");
    ASSERT_TRUE(cs.Load("scr\\t.scr", &state, 0));
    cs.recordOnly = true;
    // A plain change while recordOnly is set makes Step return false and clears recordOnly.
    EXPECT_FALSE(cs.Step());
    EXPECT_FALSE(cs.recordOnly);
}

TEST_F(StepTest, TitleCommand) {
    WriteScript("_Open", "A=7\r\n");
    int cleared = 0;
    lumeno::Hooks().clearSpritesAndSounds = [&] { ++cleared; };
    lumeno::setAutoMode(true);
    ASSERT_TRUE(Load("F5=1 title B=1"));
    // title clears the flags and calls the clear hook once. It turns auto mode off and loads
    // _Open, so B=1 after it never runs.
    ASSERT_TRUE(RunToEnd(3));
    EXPECT_STREQ(state.ScriptName(), "_Open");
    EXPECT_EQ(state.Flag(5), 0);
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(lumeno::autoMode());
    ASSERT_TRUE(cs.Step());
    EXPECT_EQ(state.VarOf('A'), 7);
    EXPECT_EQ(state.VarOf('B'), 0);
    // In a replay the word only reports.
    WriteScript("r", "title B=1");
    ASSERT_TRUE(cs.Load("scr\\r.scr", &state, 0));
    // When loaded with tracking 0, title only reports, and the B=1 after it runs.
    ASSERT_TRUE(RunToEnd(3));
    EXPECT_EQ(Reported("Ｔｏｐスクリプトでは無いので title コマンドは使えません"), 1);
    EXPECT_EQ(state.VarOf('B'), 1);
}

TEST_F(StepTest, FlagUpdateWritesTheRecordAndFlagLoadTakesGlobals) {
    ASSERT_TRUE(Load("A=5 F3=1 F1500=7 F2030=9 flag_update"));
    ASSERT_TRUE(RunToEnd(10));
    std::ifstream f("Save000.dat", std::ios::binary);
    // The record is read back byte for byte and must be exactly kSize long.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(bytes.size(), lumeno::state::kSize);
    uint32_t sum = 0;
    for (size_t i = 4; i < bytes.size(); ++i) sum += bytes[i];
    // The first four bytes hold, little-endian, the sum of every later byte.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24, sum);
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 1000);
    EXPECT_EQ(bytes[72], 5);
    // Flags start at byte 176, one byte each: F3 is byte 179 and F1500 is byte 1676. Byte 72 holds
    // A.
    EXPECT_EQ(bytes[176 + 3], 1);
    EXPECT_EQ(bytes[176 + 1500], 7);

    // The state is rebuilt, so whatever flag_load brings back must come from the file.
    state.Create();
    ASSERT_TRUE(Load("A=9 F4=4 flag_load 0"));
    ASSERT_TRUE(RunToEnd(10));
    // Only the high flags of the record come back (F1500, F2030). A and the low flags are cleared,
    // whether they were saved (F3) or set since (F4), and the script name becomes _Open.
    EXPECT_EQ(state.VarOf('A'), 0);
    EXPECT_EQ(state.Flag(3), 0);
    EXPECT_EQ(state.Flag(4), 0);
    EXPECT_EQ(state.Flag(1500), 7);
    EXPECT_EQ(state.Flag(2030), 9);
    EXPECT_STREQ(state.ScriptName(), "_Open");
    // A missing slot still clears the game's own memory.
    ASSERT_TRUE(Load("B=3 F7=1 F1600=2 flag_load 42"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('B'), 0);
    EXPECT_EQ(state.Flag(7), 0);
    // The high flag F1600 is left as it was when the slot is missing.
    EXPECT_EQ(state.Flag(1600), 2);
}

}  // namespace
