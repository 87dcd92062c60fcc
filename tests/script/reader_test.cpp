/*
 * Exercises the script reader through the shared ScriptTest fixture. PeekToken is driven by hand:
 * each test moves cs.pos past the word it returned. The other tests load a script with Load or
 * cs.Load and run it with Step or RunToEnd, then check variables, the line counter and the report
 * strings gathered in reports. Loader failures, scrambled files, the voice-unit prescan, define
 * limits and FileExists also leave marks on engine-wide state such as skip and auto mode, or on
 * the read list.
 */
#include "fixture.h"

#include "engine/common/gameconfig.h"

namespace {

using ReaderTest = ScriptTest;

// A quoted word may hold blanks and a CR LF, and comes back without its quotes. Only a blank ends
// an unquoted word.
TEST_F(ReaderTest, PeekTokenQuotesBlanksAndLineBreaks) {
    ASSERT_TRUE(Load("  \"\"x \"a b\r\nc\"\tword\nmore end"));
    char buf[64];
    cs.PeekToken(buf, 64);  // "" → empty word, the position lands after both quotes
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(cs.text()[cs.pos], 'x');
    cs.PeekToken(buf, 64);
    EXPECT_STREQ(buf, "x");
    cs.pos += 1;
    cs.PeekToken(buf, 64);
    EXPECT_STREQ(buf, "a b\r\nc");
    cs.pos += static_cast<int32_t>(strlen(buf));
    cs.PeekToken(buf, 64);
    EXPECT_STREQ(buf, "word\nmore");  // a lone line feed belongs to the word
    cs.pos += static_cast<int32_t>(strlen(buf));
    // Neither the CR LF inside the quoted word nor the lone line feed moves the line counter while
    // words are only peeked.
    EXPECT_EQ(cs.line, 1);
    EXPECT_TRUE(reports.empty());
}

// A 64-byte buffer holds 63 characters plus the terminator. The 63-character word fits with no
// report, while the 64-character word is cut to 63 and reported once.
TEST_F(ReaderTest, PeekTokenCutsAtCapacity) {
    std::string w63(63, 'a'), w64(64, 'b');
    ASSERT_TRUE(Load(w63 + " " + w64 + " next"));
    char buf[64];
    cs.PeekToken(buf, 64);
    EXPECT_EQ(strlen(buf), 63u);
    EXPECT_TRUE(reports.empty());
    // Moving 63 from the start lands on the blank before the b word, which PeekToken skips.
    cs.pos += 63;
    cs.PeekToken(buf, 64);
    EXPECT_EQ(std::string(buf), std::string(63, 'b'));
    EXPECT_EQ(Reported("トークンが長すぎる"), 1);
    // From the first b, 63 more leaves exactly one b unread.
    cs.pos += 63;
    cs.PeekToken(buf, 64);  // the rest of the long word is the next word
    EXPECT_STREQ(buf, "b");
}

TEST_F(ReaderTest, LongLineIsReportedOnEveryStepButRuns) {
    std::string longLine = "A=1 " + std::string(1100, ';');
    ASSERT_TRUE(Load("B=2 " + longLine + "\r\nC=3"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('A'), 1);
    EXPECT_EQ(state.VarOf('C'), 3);
    // Steps starting on the long line: "A=1" and the comment word.
    EXPECT_EQ(Reported("１行が１０２４文字を超えている"), 3);
    // The stored copy of the current line stays within 1023 characters even though the line runs
    // past 1100.
    EXPECT_EQ(strlen(cs.lineText) <= 1023, true);
}

TEST_F(ReaderTest, LoaderErrors) {
    // A missing file fails with code 621, names the file and leaves no text loaded.
    EXPECT_FALSE(cs.Load("scr\\missing.scr", &state, 1));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("SCRIPT (621)"), std::string::npos);
    EXPECT_NE(reports[0].find("オープンできません"), std::string::npos);
    EXPECT_NE(reports[0].find("scr\\missing.scr"), std::string::npos);
    EXPECT_FALSE(cs.HasText());

    // A zero-byte file opens but fails the size check with code 628.
    std::ofstream("scr/empty.scr", std::ios::binary).close();
    EXPECT_FALSE(cs.Load("scr\\empty.scr", &state, 1));
    EXPECT_NE(reports.back().find("SCRIPT (628)"), std::string::npos);
    EXPECT_NE(reports.back().find("サイズがおかしい"), std::string::npos);
    // With no text the next step is the end of the script.
    reports.clear();
    // Step still returns true here, so the caller keeps running.
    EXPECT_TRUE(cs.Step());
    EXPECT_EQ(Reported("最後まで実行しました"), 1);
}

TEST_F(ReaderTest, OneByteScriptEndsAtOnce) {
    ASSERT_TRUE(Load(""));
    // An empty body still gives a one-byte text: the leading byte that the scrambled test reads as
    // N.
    EXPECT_EQ(cs.size, 1);
    EXPECT_TRUE(cs.Step());
    EXPECT_EQ(Reported("最後まで実行しました"), 1);
}

TEST_F(ReaderTest, ScrambledScriptRunsLikePlain) {
    std::string body = Sj("A=5 [A=5]{ B=7 } ; コメント\r\nC=A*2\r\n");
    std::vector<uint8_t> scrambled(body.begin(), body.end());
    // The N header goes on before scrambling, which marks the file with X. Load undoes this, and
    // the text comes back byte for byte with N restored.
    scrambled.insert(scrambled.begin(), 'N');
    ASSERT_TRUE(lumeno::ScrambleScript(&scrambled, lumeno::ArchiveKey()));
    ASSERT_EQ(scrambled[0], 'X');
    {
        std::ofstream f("scr/x.scr", std::ios::binary);
        f.write(reinterpret_cast<const char*>(scrambled.data()), static_cast<std::streamsize>(scrambled.size()));
    }
    ASSERT_TRUE(cs.Load("scr\\x.scr", &state, 1));
    EXPECT_EQ(cs.text()[0], 'N');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cs.text()) + 1, cs.size - 1), body);
    // B is 7 only because the condition [A=5] held, and C is 5 times 2.
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('B'), 7);
    EXPECT_EQ(state.VarOf('C'), 10);
}

TEST_F(ReaderTest, PrescanRegistersVoiceUnits) {
    // vo after a blank in text counts, vo after a letter does not, a commented vo does not,
    // vo_sel 3 is four units at the word and at its number.
    std::string body = "msg \"x vo y\"\r\nabcvo 1\r\n; vo z\r\nvo_sel 3\r\nvox\tv\r\n";
    ASSERT_TRUE(Load(body));
    const std::string name = "scr\\t.scr";
    auto& rl = lumeno::ReadList();
    EXPECT_EQ(rl.unitCount(name), 6);
    // Positions count from the text, which has one leading byte before the body, so each body
    // offset gains 1.
    const int32_t voInText = 1 + static_cast<int32_t>(body.find("vo y"));
    const int32_t sel = 1 + static_cast<int32_t>(body.find("vo_sel"));
    const int32_t num = 1 + static_cast<int32_t>(body.find("3\r"));
    const int32_t vox = 1 + static_cast<int32_t>(body.find("vox"));
    EXPECT_EQ(rl.unitPosition(name, 0), voInText);
    EXPECT_EQ(rl.unitPosition(name, 1), sel);
    // Units 2 to 4 all sit at the number of vo_sel 3, after unit 1 at the word itself.
    for (int u = 2; u <= 4; ++u) EXPECT_EQ(rl.unitPosition(name, u), num);
    EXPECT_EQ(rl.unitPosition(name, 5), vox);
    // The reverse lookup maps the position of vox back to its unit.
    EXPECT_EQ(rl.unitOfPosition(name, vox), 5);
    // Read tracking off for the script: nothing is registered.
    state.SetFlag(2023, 1);
    // The script is loaded only after the flag is set, since registration happens at load time.
    WriteScript("u", "vo a\r\n");
    ASSERT_TRUE(cs.Load("scr\\u.scr", &state, 1));
    EXPECT_EQ(rl.unitCount("scr\\u.scr"), 0);
}

TEST_F(ReaderTest, DefineLimits) {
    std::string body;
    // A thousand defines fill the table.
    for (int i = 0; i < 1000; ++i) body += "define 名" + std::to_string(i) + " " + std::to_string(i) + "\r\n";
    // Both the new word and the redefinition of a word already present are refused, giving the two
    // reports, so 名5 keeps 5.
    body += "define 新 1\r\ndefine 名5 99\r\n";
    ASSERT_TRUE(Load(body));
    ASSERT_TRUE(RunToEnd(3000));
    EXPECT_EQ(Reported("これ以上登録できない"), 2);
    EXPECT_EQ(*lumeno::DefinedWords().Find(Sj("名5"), true), "5");
    EXPECT_EQ(lumeno::DefinedWords().Find(Sj("新"), true), nullptr);
}

TEST_F(ReaderTest, RedefineReplacesValue) {
    // With room in the table, a second define of the same word replaces its value.
    ASSERT_TRUE(Load("define 値 1 define 値 2 A=値"));
    ASSERT_TRUE(RunToEnd(10));
    EXPECT_EQ(state.VarOf('A'), 2);
}

TEST_F(ReaderTest, FileExistsReportsAndStopsSkip) {
    lumeno::setSkipMode(true);
    lumeno::setAutoMode(true);
    ASSERT_TRUE(Load(""));
    EXPECT_TRUE(cs.FileExists("scr\\t.scr", false));
    EXPECT_TRUE(cs.FileExists("SCR\\T.SCR", false));  // case-insensitive file names
    EXPECT_TRUE(lumeno::skipMode());
    // With the second argument true, the check is quiet: no report, and skip mode stays on.
    EXPECT_FALSE(cs.FileExists("wav\\none.wav", true));
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(lumeno::skipMode());
    // With false, the missing file is reported and both skip and auto mode are switched off.
    EXPECT_FALSE(cs.FileExists("wav\\none.wav", false));
    EXPECT_EQ(Reported("ファイルが存在しない wav\\none.wav"), 1);
    EXPECT_FALSE(lumeno::skipMode());
    EXPECT_FALSE(lumeno::autoMode());
}

TEST_F(ReaderTest, ErrorReportCarriesLineFieldAndMemo) {
    ASSERT_TRUE(Load("A=1\r\n  bogus word\r\n"));
    ASSERT_TRUE(RunToEnd(5));
    ASSERT_GE(reports.size(), 1u);
    // The report holds the script name with the line number, a heading, the message naming the
    // first word, and the line text with its leading blanks dropped.
    EXPECT_EQ(reports[0], "t (2)\nスクリプトエラー\n未定義のコマンド bogus\nbogus word");
}

}  // namespace
