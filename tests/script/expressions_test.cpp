/*
 * Tests the interpreter's expression evaluation, assignments, conditions with their blocks, break,
 * random and param_calc. Each script is written into the temporary folder. SetUp loads an empty
 * script so Evaluate can be called directly against state. Tests that run statements load a new
 * script each time, and tests with many cases call state.Create first so every case starts from a
 * fresh record.
 */
#include "fixture.h"

namespace {

class ExprTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ASSERT_TRUE(Load(""));
    }
};

// There is no precedence, so "2+3*4" is (2+3)*4 = 20. Division truncates toward zero: -7/2 gives
// -3. With F1=6 and F2=3, ^ gives 5, & gives 2 and | gives 7. "1,5", "12abc" and "AB" yield only
// their first operand. "F" alone is the variable F, not a flag.
TEST_F(ExprTest, EvaluateLeftToRight) {
    state.SetFlag(1, 6);
    state.SetFlag(2, 3);
    state.SetFlag(2047, 9);
    state.SetVarOf('A', 7);
    state.SetVarOf('F', 11);
    struct Case {
        const char* expr;
        int32_t want;
    } cases[] = {
        {"2+3*4", 20},  {"-5", -5},       {"10/3", 3},    {"-7/2", -3},  {"7%3", 1},
        {"F1^F2", 5},   {"F1&F2", 2},     {"F1|F2", 7},   {"A*2", 14},   {"AB", 7},
        {"F", 11},      {"F2047", 9},     {"1,5", 1},     {"12abc", 12}, {"", 0},
        {"2147483647+1", INT32_MIN},  // wraps like a 32-bit register
    };
    for (auto& c : cases) EXPECT_EQ(cs.Evaluate(c.expr), c.want) << c.expr;
    // No case here reports anything; the error cases are in the next test.
    EXPECT_TRUE(reports.empty());
}

// Every error returns INT32_MIN with exactly one report. F2047 is valid and F2048 is not, so flags
// run from 0 to 2047. Parentheses are rejected. "5%F9" divides by F9, which is 0 in the fresh
// record.
TEST_F(ExprTest, EvaluateErrorsReportAndGiveSmallestInt) {
    struct Case {
        const char* expr;
        const char* message;
    } cases[] = {
        {"F2048", "フラグの範囲を超えている"}, {"a+1", "パラメータが不正"}, {"1+", "パラメータが不正"},
        {"1 2", "パラメータが不正"},           {"(1)", "パラメータが不正"}, {"5/0", "パラメータが不正"},
        {"5%F9", "パラメータが不正"},
    };
    for (auto& c : cases) {
        reports.clear();
        EXPECT_EQ(cs.Evaluate(c.expr), INT32_MIN) << c.expr;
        ASSERT_EQ(reports.size(), 1u) << c.expr;
        EXPECT_EQ(Reported(c.message), 1) << c.expr;
    }
    // The detail names the bad word for flags and the whole expression otherwise.
    reports.clear();
    cs.Evaluate("1+F99999");
    // reports[0] holds the single report from this Evaluate call, because the list was cleared
    // first.
    EXPECT_NE(reports[0].find("F99999"), std::string::npos);
}

TEST_F(ExprTest, Assignments) {
    struct Case {
        const char* script;
        int flag;     // -1: check variable
        char var;
        int32_t want;
    } cases[] = {
        {"F5=300", 5, 0, 255},  {"F5=-1", 5, 0, 0},       {"F6=3 F6-=10", 6, 0, 0}, {"A=-5", -1, 'A', -5},
        {"F3=2+3*4", 3, 0, 20}, {"F1+2=7", 3, 0, 7},      {"B=6 B*=7", -1, 'B', 42}, {"C=9 C/=2", -1, 'C', 4},
        {"D=1 D+=F3", -1, 'D', 1}, {"Fx=4", -1, 'F', 4},  {"E=F2048", -1, 'E', INT32_MIN},
        {"F9=5 F9/=0", 9, 0, 0},
    };
    for (auto& c : cases) {
        state.Create();
        ASSERT_TRUE(Load(c.script));
        // The result is not checked; each case checks only the value that was stored.
        RunToEnd(10);
        if (c.flag >= 0) EXPECT_EQ(state.Flag(c.flag), c.want) << c.script;
        else EXPECT_EQ(state.VarOf(c.var), c.want) << c.script;
    }
}

TEST_F(ExprTest, AssignmentErrorsEndTheRun) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"F2048=1", "フラグの範囲を超えている"},
        {"x=1", "代入できない"},
        {"=1", "代入できない"},
    };
    for (auto& c : cases) {
        reports.clear();
        ASSERT_TRUE(Load(c.script));
        // A bad assignment target makes Step return false, which stops the run, and gives one
        // report.
        EXPECT_FALSE(cs.Step()) << c.script;
        EXPECT_EQ(Reported(c.message), 1) << c.script;
    }
}

TEST_F(ExprTest, DefinedTwoByteNamesStandForFlagsAndNumbers) {
    // 好感 stands for F7 and 十 for 10, so 好感=十+1 stores 11 in F7.
    ASSERT_TRUE(Load("define 好感 F7 define 十 10 define abc F8 好感=十+1 abc=3"));
    RunToEnd(10);
    EXPECT_EQ(state.Flag(7), 11);
    // A name of single-byte characters is never substituted: "abc=3" assigns nothing.
    EXPECT_EQ(state.Flag(8), 0);
    EXPECT_EQ(Reported("代入できない"), 1);
}

TEST_F(ExprTest, Conditions) {
    struct Case {
        int f1, f2;
        const char* cond;
        bool taken;
    } cases[] = {
        {1, 0, "F1=1&F2=0", true},  {1, 1, "F1=1&F2=0", false}, {0, 0, "F1=1|F2=0", true},
        {0, 1, "F1=1|F2=0", false}, {2, 0, "F1>=2", true},      {2, 0, "F1<=2", true},
        {3, 0, "F1<=2", false},     {1, 0, "F1<2", true},       {3, 0, "F1>2", true},
        {3, 0, "F1!2", true},       {2, 0, "F1!2", false},      {2, 0, "F1!=2", true},
        {3, 0, "F1!=2", false},     {5, 0, "F1", false},        {0, 0, "F=0", true},
        {4, 4, "F1=F2", true},      {0, 0, "F9999=0", false},
    };
    for (auto& c : cases) {
        state.Create();
        state.SetFlag(1, c.f1);
        state.SetFlag(2, c.f2);
        ASSERT_TRUE(Load(std::string("[") + c.cond + "]\r\n{\r\n A=1\r\n}\r\nB=1\r\n"));
        ASSERT_TRUE(RunToEnd(20)) << c.cond;
        EXPECT_EQ(state.VarOf('A'), c.taken ? 1 : 0) << c.cond;
        EXPECT_EQ(state.VarOf('B'), 1) << c.cond;
    }
}

TEST_F(ExprTest, FalseConditionSkipsNestedBlocksBracesInCommentsAndText) {
    // F1 is 0, so the outer block is skipped as a whole: the inner block, the brace inside the
    // comment, and the full-width brace inside the text open or close nothing.
    ASSERT_TRUE(Load("[F1=1]\r\n{\r\n [F2=0]\r\n {\r\n A=1 ; } in a comment\r\n }\r\n 「｛」\r\n}\r\nB=2\r\n"));
    ASSERT_TRUE(RunToEnd(20));
    EXPECT_EQ(state.VarOf('A'), 0);
    EXPECT_EQ(state.VarOf('B'), 2);
    // The script has nine lines ending in CR LF, so the line count stands at 10 after the last
    // one.
    EXPECT_EQ(cs.line, 10);
}

// Two-byte characters whose second byte is a brace, a bracket or a backslash (＋ ± ゼ ゾ ソ) are one
// character each wherever a skipped block or a break steps over them: read byte by byte they would
// open or close blocks of their own.
TEST_F(ExprTest, SkippedBlocksStepOverTwoByteCharactersWithBraceTrailBytes) {
    const char* scripts[] = {
        "[F1=1]\r\n{\r\n 「＋±ゼゾソ」\r\n A=1\r\n}\r\nB=2\r\n",       // text in a false block
        "[F1=1]\r\n{\r\n A=1 ; ＋±ゼゾソ\r\n}\r\nB=2\r\n",             // a comment
        "[F1=1]\r\n{\r\n goto \"＋±ゼゾソ\"\r\n A=1\r\n}\r\nB=2\r\n",  // a quoted word
        "[F1=1]\r\n{\r\n ±\r\n ＋\r\n A=1\r\n}\r\nB=2\r\n",            // alone before the brace
        // after a break, which leaves its block and the one around it
        "[F1=0]\r\n{\r\n [F1=0]\r\n {\r\n  break 「＋±ゼゾソ」 A=1\r\n }\r\n 「±」 A=1\r\n}\r\nB=2\r\n",
    };
    for (const char* script : scripts) {
        state.Create();
        reports.clear();
        ASSERT_TRUE(Load(script));
        ASSERT_TRUE(RunToEnd(20)) << script;
        EXPECT_EQ(state.VarOf('A'), 0) << script;
        EXPECT_EQ(state.VarOf('B'), 2) << script;
        // the only report is the one every script gives when it runs to its end
        EXPECT_EQ(reports.size(), size_t(Reported("最後まで実行しました")))
            << script << (reports.empty() ? "" : reports.back());
    }
}

TEST_F(ExprTest, ConditionErrors) {
    struct Case {
        const char* script;
        const char* message;
        bool result;
    } cases[] = {
        {"[F1=0", "スクリプトの終わりになった", false},
        {"[F1=]", "演算が途中で終わっている", false},
        {"[F1=0&]", "演算が途中で終わっている", false},
        {"[F1=0]\r\nA=1", "複文が開始されていない", false},
        {"[F1=1]}", "括弧が閉じていない", false},
        {"[F1=1]{", "スクリプトの終わりになった", false},
        {"[x=1]{}", "不正な文字", false},
        {"[F1 =0]{A=1}", "余分なスペースが入っている", true},
        {"[F1=\n0]{A=1}", "改行で終わっている", true},
    };
    for (auto& c : cases) {
        reports.clear();
        ASSERT_TRUE(Load(c.script));
        // The last two cases report but Step still returns true, so the stray space and the
        // newline only give a report and do not stop the run.
        EXPECT_EQ(cs.Step(), c.result) << c.script;
        EXPECT_EQ(Reported(c.message), 1) << c.script;
    }
}

TEST_F(ExprTest, BranchIgnoreEntersEveryBlock) {
    lumeno::Runtime().branchIgnore = true;
    // F1 is 0, so the condition is false, yet the block runs; a comment may follow the condition
    // before the brace.
    ASSERT_TRUE(Load("[F1=1] ; why\r\n{ A=1 }"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('A'), 1);
}

TEST_F(ExprTest, BreakLeavesTwoBlocks) {
    // The "; }" is a comment, so the inner block closes on the next line; B and C are skipped and
    // D runs.
    ASSERT_TRUE(Load("[F0=0]{ [F0=0]{ A=1 break ; }\r\n B=1 } C=1 } D=1"));
    ASSERT_TRUE(RunToEnd(20));
    EXPECT_EQ(state.VarOf('A'), 1);
    EXPECT_EQ(state.VarOf('B'), 0);
    EXPECT_EQ(state.VarOf('C'), 0);
    EXPECT_EQ(state.VarOf('D'), 1);
}

TEST_F(ExprTest, RandomFollowsTheEngineGenerator) {
    lumeno::SeedRandom(12345);
    // Reference: state = state * 22695477 + 1, value = (state >> 16) & 0x7FFF, seed advanced once.
    uint32_t s = 12345u * 22695477u + 1u;
    s = s * 22695477u + 1u;
    // expected is the second application of the step to 12345, taken modulo 100. "random 0" and
    // "random 1" both leave R at 0.
    int expected = static_cast<int>((s >> 16) & 0x7FFF) % 100;
    ASSERT_TRUE(Load("random 100 B=R random 0 C=R random 1 D=R"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('B'), expected);
    EXPECT_EQ(state.VarOf('C'), 0);
    EXPECT_EQ(state.VarOf('D'), 0);
}

TEST_F(ExprTest, ParamCalcSortsStably) {
    struct Case {
        int in[5];
        int first, second;
    } cases[] = {
        {{30, 28, 0, 0, 0}, 1, 2},  // equal scores keep the lower number first
        {{0, 0, 0, 0, 16}, 5, 1},
        {{10, 0, 30, 32, 0}, 3, 4},
    };
    for (auto& c : cases) {
        state.Create();
        // F771..F775 are numbered 1 to 5; param_calc stores the chosen numbers in F0 and F1.
        for (int i = 0; i < 5; ++i) state.SetFlag(771 + i, c.in[i]);
        ASSERT_TRUE(Load("param_calc set_ff 99"));
        ASSERT_TRUE(RunToEnd(5));
        EXPECT_EQ(state.Flag(0), c.first);
        EXPECT_EQ(state.Flag(1), c.second);
    }
    // No undefined-command report means both param_calc and set_ff are known words.
    EXPECT_EQ(Reported("未定義のコマンド"), 0);
}

}  // namespace
