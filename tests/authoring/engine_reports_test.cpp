// The engine's own reports for an author's common mistakes.
#include <gtest/gtest.h>

#include "engine/common/gameconfig.h"
#include "platform/encoding.h"
#include "tests/authoring/authoring_support.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

namespace {

const char kScript[] =
    "; 最初のスクリプト\n"
    "window 0 81 393 862 207 40 32 26 3 NULL 0 0\n"
    "set_read_mode 1\n"
    "wait 0.1\n"
    "こんにちは\n"
    "ret\n";

std::string WithCrLf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A game of loose folders only (no archive), the first script written as given.
fs::path LooseGame(const std::string& name, const std::string& openBytes) {
    fs::path game = FreshDir(name);
    WriteText(game / "scr" / "_Open.scr", openBytes);
    fs::create_directories(game / "cg");
    fs::create_directories(game / "wav");
    return game;
}

}  // namespace

// A script saved the way an editor saves it gets one report that names the cause, and none of the
// reports running such a text would give.
TEST(EngineReports, ScriptInTheWrongFormIsReportedOnceWithItsCause) {
    const std::string sjis = lumeno::platform::ToCp932(kScript);
    const struct {
        const char* name;
        std::string bytes;
        std::vector<const char*> causes;
    } cases[] = {
        {"fine", "N" + WithCrLf(sjis), {}},
        {"no_marker", WithCrLf(sjis), {"marker byte missing"}},
        {"utf8", "N" + WithCrLf(kScript), {"not Shift-JIS?"}},
        {"lf", "N" + sjis, {"LF line ends"}},
        {"as_saved", kScript, {"marker byte missing", "not Shift-JIS?", "LF line ends"}},
        {"bom", "\xEF\xBB\xBF" + std::string(kScript), {"not Shift-JIS?", "LF line ends"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path game = LooseGame(std::string("format_") + c.name, c.bytes);
        auto r = RunEngine(game, {"--until-end", "--seconds", "10"}, "30 click 500 300\n");
        if (c.causes.empty()) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(Count(r.log, "\n"), 1u) << r.log;  // only the end of the script
            EXPECT_EQ(Count(r.log, "最後まで実行しました"), 1u) << r.log;
            continue;
        }
        EXPECT_EQ(Count(r.log, "スクリプトの形式が正しくない"), 1u) << r.log;
        for (const char* cause : c.causes) EXPECT_EQ(Count(r.log, cause), 1u) << cause << "\n" << r.log;
        for (const char* cascade : {"パラメータが不正", "未定義のコマンド", "window が定義されていません", "トークンが長すぎる"})
            EXPECT_EQ(Count(r.log, cascade), 0u) << cascade << "\n" << r.log;
    }
}

// Loose scr/, cg/ and wav/ folders take the place of the archives: no unreadable-data report and no
// drive question. A folder with neither the archive nor the loose folder still gets both.
TEST(EngineReports, LooseFoldersStandInForTheArchives) {
    const std::string open = "N" + WithCrLf(lumeno::platform::ToCp932("wait 0.1\n"));
    fs::path loose = LooseGame("loose_folders", open);
    auto r = RunEngine(loose, {"--until-end", "--seconds", "10"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(Count(r.log, "データファイルが読めません"), 0u) << r.log;
    EXPECT_EQ(Count(r.log, "ドライブの設定"), 0u) << r.log;
    EXPECT_EQ(Count(r.log, "\n"), 1u) << r.log;  // only the end of the script

    fs::path bare = FreshDir("no_data");
    WriteText(bare / "scr" / "_Open.scr", open);  // scripts loose; no cg, no wav of either kind
    r = RunEngine(bare, {"--until-end", "--seconds", "10"});
    EXPECT_NE(r.log.find("データファイルが読めません\\ncg.dat"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("データファイルが読めません\\nwav.dat"), std::string::npos) << r.log;
    EXPECT_EQ(Count(r.log, "データファイルが読めません\\nscr.dat"), 0u) << r.log;
    EXPECT_EQ(Count(r.log, "ドライブの設定"), 1u) << r.log;
}
