// The settings file the engine writes at the end of a run is read back at the next start.
#include <gtest/gtest.h>

#include "engine/common/gameconfig.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;

TEST(SettingsFile, ValuesSurviveARun) {
    lumeno::testing::GameFiles files;
    files.scr = {{"_Open.scr", {';'}}};
    fs::path game = lumeno::testing::MakeGame("settings_run", files);
    lumeno::testing::WriteText(game / "lumeno.ini", "[Volume]\r\nBgm=77\r\n[Display]\r\nDrawWait=2\r\n");
    auto r = lumeno::testing::RunEngine(game, {"--frames", "2", "--seconds", "20"});
    ASSERT_EQ(r.exitCode, 0);
    std::string ini = lumeno::testing::ReadText(game / "lumeno.ini");
    EXPECT_NE(ini.find("Bgm=77"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DrawWait=2"), std::string::npos) << ini;
    // every other key written with its default
    EXPECT_NE(ini.find("ReadedLumi=128"), std::string::npos) << ini;
}

namespace {

// Runs the engine in `game` as a child and waits at most `seconds` of real time; a run still going
// then is killed and answers -1.
int RunWithin(const fs::path& game, const std::vector<std::string>& args, int seconds) {
    pid_t pid = lumeno::testing::StartEngine(game, args);
    for (int i = 0; i < seconds * 50; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

// The files the engine reads from the game folder at start and in play are outside data: a FIFO or a
// device under their names neither hangs the run nor makes it read without end.
TEST(SettingsFile, AFifoOrADeviceUnderAGameFilesNameIsPassedOver) {
    struct Case {
        const char* name;
        const char* file;
        bool fifo;  // else a link to a zero device (a node of the test's own, so nothing of the machine's is at stake)
    } cases[] = {
        {"settings FIFO", "lumeno.ini", true},
        {"flag store FIFO", "Save000.dat", true},
        {"read record FIFO", "SaveXXX.dat", true},
        {"settings zero device", "lumeno.ini", false},
        {"read record zero device", "SaveXXX.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumeno::testing::GameFiles files;
        files.scr = {{"_Open.scr", lumeno::testing::ScriptFile("flag_load 0\n")}};
        fs::path game = lumeno::testing::MakeGame("special_file", files);
        const fs::path zero = game.parent_path() / "zero_device";
        if (c.fifo) {
            ASSERT_EQ(mkfifo((game / c.file).c_str(), 0644), 0);
        } else {
            if (getuid() != 0) continue;  // making a device node needs root
            fs::remove(zero);
            ASSERT_EQ(mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
            fs::create_symlink(zero, game / c.file);
        }
        EXPECT_EQ(RunWithin(game, {"--frames", "3", "--seconds", "20"}, 60), 0);
        if (!c.fifo) {
            // the device is never written: the link in the game folder is what gets replaced
            struct stat st {};
            ASSERT_EQ(stat(zero.c_str(), &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
        }
    }
}

// A settings file far past any real one is not read (memory stays flat), is told, and the run goes on
// with the defaults.
TEST(SettingsFile, AHugeSettingsFileIsToldAndNotRead) {
    lumeno::testing::GameFiles files;
    files.scr = {{"_Open.scr", {';'}}};
    fs::path plain = lumeno::testing::MakeGame("settings_plain", files);
    auto base = lumeno::testing::RunEngine(plain, {"--frames", "2", "--seconds", "20"});
    ASSERT_EQ(base.exitCode, 0);
    fs::path game = lumeno::testing::MakeGame("settings_huge", files);
    lumeno::testing::WriteText(game / "lumeno.ini", "[Volume]\r\nBgm=77\r\n" + std::string(20 << 20, '\n'));
    auto r = lumeno::testing::RunEngine(game, {"--frames", "2", "--seconds", "20"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_LT(r.peakKb - base.peakKb, 64 * 1024) << r.peakKb << " kB against " << base.peakKb;
    EXPECT_NE(r.log.find("設定ファイルが大きすぎる"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("lumeno.ini"), std::string::npos) << r.log;
}

// The settings file and a save that are links to private files stay private: the new contents go to
// the link's target with its mode, and the link stays.
TEST(SettingsFile, ALinkedSettingsFileOrSaveIsWrittenThroughKeepingItsMode) {
    lumeno::testing::GameFiles files;
    files.scr = {{"_Open.scr", lumeno::testing::ScriptFile("flag_update\n")}};
    fs::path game = lumeno::testing::MakeGame("settings_link", files);
    fs::path priv = lumeno::testing::FreshDir("settings_link_private");
    for (const char* name : {"lumeno.ini", "Save000.dat"}) {
        lumeno::testing::WriteText(priv / name, name == std::string("lumeno.ini") ? "[Volume]\r\nBgm=77\r\n" : "");
        fs::permissions(priv / name, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(priv / name, game / name);
    }
    auto r = lumeno::testing::RunEngine(game, {"--frames", "3", "--seconds", "20"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* name : {"lumeno.ini", "Save000.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(game / name));
        EXPECT_EQ(fs::status(priv / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_GT(fs::file_size(priv / name), 20u);
    }
    EXPECT_NE(lumeno::testing::ReadText(priv / "lumeno.ini").find("Bgm=77"), std::string::npos);
}

// A termination signal ends the run also while it waits on a FIFO settings file: a wait that does not
// take the request is cut after a second; the normal end (settings saved) is given a little longer on
// a loaded machine.
TEST(SettingsFile, TerminationEndsARunWaitingOnAFifoWithinASecond) {
    lumeno::testing::GameFiles files;
    files.scr = {{"_Open.scr", lumeno::testing::ScriptFile(";\n@loop\nwait 1\ngoto loop\n")}};
    fs::path game = lumeno::testing::MakeGame("fifo_term", files);
    ASSERT_EQ(mkfifo((game / "lumeno.ini").c_str(), 0644), 0);
    pid_t pid = lumeno::testing::StartEngine(game, {"--frames", "100000000", "--seconds", "100000"});
    usleep(3000 * 1000);  // well into the start-up, or the loop
    kill(pid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 150 && !ended; ++i) {
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
        if (!ended) usleep(20000);
    }
    EXPECT_TRUE(ended) << "still running 3 s after SIGTERM";
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}
