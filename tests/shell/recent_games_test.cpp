// The game chooser's list of recent games: the file read tolerantly and written whole, and a game
// opened from the list by a headless answer line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/shell/recent_games.h"
#include "tests/support/engine_run.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;
using lumeno::shell::RecentGame;

namespace {

// Each test has a config folder of its own.
class RecentGames : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    fs::path ListFile() const { return home_ / "config/lumeno/recent-games"; }

    fs::path home_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

TEST(RecentGamesText, DamagedLinesCostOnlyThemselves) {
    const struct {
        const char* text;
        std::vector<RecentGame> want;
    } cases[] = {
        {"", {}},
        {"100\t/a\n200\t/b\n", {{"/a", 100}, {"/b", 200}}},
        {"100\t/a\r\n", {{"/a", 100}}},                                   // written on another system
        {"100\t/a", {{"/a", 100}}},                                       // no last line break
        {"x1\t/a\n100\t/b\n", {{"/b", 100}}},                             // a stray byte in the number
        {"100 /a\n\t/b\n100\trelative\n100\t\n", {}},                     // no tab, no date, no absolute folder
        {"99999999999999999999\t/a\n5\t/b\n", {{"/b", 5}}},               // a number past 64 bits
        {"300\t/a\n100\t/a\n", {{"/a", 300}}},                            // the newer line of one folder wins
        {"100\t/a b/c\td\n", {{"/a b/c\td", 100}}},                       // folders with spaces and tabs
    };
    for (const auto& c : cases) {
        auto got = lumeno::shell::ParseRecentGames(c.text);
        ASSERT_EQ(got.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].folder, c.want[i].folder) << c.text;
            EXPECT_EQ(got[i].lastPlayed, c.want[i].lastPlayed) << c.text;
        }
    }
    // A NUL inside a line (not cut by a C string) drops that line only.
    auto got = lumeno::shell::ParseRecentGames(std::string_view("100\t/a\0b\n7\t/c\n", 15));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].folder, "/c");
}

TEST_F(RecentGames, RememberingPutsTheGameFirstKeepsTheListShortAndRewritesADamagedFile) {
    fs::create_directories(ListFile().parent_path());
    WriteText(ListFile(), "garbage line\n50\t/old\n\xff\xfe\n40\t/older\n");
    std::string why;
    ASSERT_TRUE(lumeno::shell::RememberGame("/new", 60, &why)) << why;
    EXPECT_EQ(ReadText(ListFile()), "60\t/new\n50\t/old\n40\t/older\n");
    ASSERT_TRUE(lumeno::shell::RememberGame("/older", 70, &why)) << why;
    EXPECT_EQ(ReadText(ListFile()), "70\t/older\n60\t/new\n50\t/old\n");
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(lumeno::shell::RememberGame("/g" + std::to_string(i), 100 + i, &why));
    auto list = lumeno::shell::LoadRecentGames();
    ASSERT_EQ(list.size(), lumeno::shell::kRecentGamesKept);
    EXPECT_EQ(list.front().folder, "/g19");
    EXPECT_FALSE(fs::exists(ListFile().string() + ".tmp"));
}

TEST_F(RecentGames, AListThatCannotBeWrittenSaysWhereAndWhy) {
    // A file where the config folder should be.
    WriteText(home_ / "config", "not a folder");
    std::string why;
    EXPECT_FALSE(lumeno::shell::RememberGame("/game", 1, &why));
    EXPECT_NE(why.find("config/lumeno"), std::string::npos) << why;
    fs::remove(home_ / "config");
    // The list file's name taken by a folder.
    fs::create_directories(ListFile());
    why.clear();
    EXPECT_FALSE(lumeno::shell::RememberGame("/game", 1, &why));
    EXPECT_NE(why.find("recent-games"), std::string::npos) << why;
}

TEST_F(RecentGames, AHeadlessAnswerOpensAGameOfTheListAndTheListRemembersIt) {
    fs::path game = MakeGame("chosen_game", ";\nwait 1\n");
    WriteText(game / "game.cfg", "Title = 選ばれたゲーム\n");
    WriteText(game / "Save002s.bmp", "BM");
    fs::path gone = home_ / "gone";
    fs::create_directories(ListFile().parent_path());
    WriteText(ListFile(), "1000\t" + game.string() + "\n900\t" + gone.string() + "\n");
    fs::path empty = home_ / "empty";
    fs::create_directories(empty);

    auto run = [&](const std::string& input, std::vector<std::string> args) {
        WriteText(home_ / "input.txt", input);
        std::vector<std::string> argv = {std::string(LUMENO_BIN_DIR) + "/lumeno", "--headless", "--log",
                                         (home_ / "run.log").string(), "--input", (home_ / "input.txt").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        EngineResult r;
        r.exitCode = Spawn(argv, home_ / "run", &empty);
        r.log = ReadText(home_ / "run.log");
        return r;
    };

    // The first game: its title, date and the picture of its save in the list, and the game runs.
    auto r = run("0 answer 1\n", {"--choose", "--until-end", "--seconds", "20", "EnterTestView"});
    EXPECT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("1 選ばれたゲーム | "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find((game / "Save002s.bmp").string()), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("2 gone | "), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("最後まで実行しました"), std::string::npos) << r.log;
    auto list = lumeno::shell::LoadRecentGames();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].folder, fs::canonical(game).string());
    EXPECT_GT(list[0].lastPlayed, 1000);  // played now

    // A game whose folder has gone, a number past the list and no answer open nothing and end well.
    const std::string before = ReadText(ListFile());
    for (const char* input : {"0 answer 2\n", "0 answer 9\n", ""}) {
        r = run(input, {"--choose", "--until-end", "--seconds", "20"});
        EXPECT_EQ(r.exitCode, 0) << input << r.log;
        EXPECT_EQ(r.log.find("最後まで実行しました"), std::string::npos) << input << r.log;
    }
    EXPECT_EQ(ReadText(ListFile()), before);

    // Headless without --choose and without a game: the start-up's report and its exit code, as
    // before the chooser, and the list untouched.
    r = run("", {"--until-end", "--seconds", "5"});
    EXPECT_EQ(r.exitCode, 3) << r.log;
    EXPECT_EQ(ReadText(ListFile()), before);
}
