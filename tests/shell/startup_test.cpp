// Start-up, the instance lock, the switches and the exit path, through the real program.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/common/gameconfig.h"
#include "engine/resources/instance_lock.h"
#include "platform/encoding.h"
#include "platform/lock.h"
#include "tests/support/engine_run.h"
#include "tests/support/posix.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;
using lumeno::testing::FreshDir;
using lumeno::testing::ReadText;
using lumeno::testing::RunEngine;
using lumeno::testing::StartEngine;

namespace {

// A game folder with the archives asked for; the script archive holds "_Open.scr" (its bytes as
// given, an empty script by default) when asked.
fs::path MakeGame(const std::string& name, bool scr, bool cg, bool wav, bool openScript,
                  const std::string& script = ";\r\n") {
    lumeno::testing::GameFiles files;
    files.withScr = scr;
    files.withCg = cg;
    files.withWav = wav;
    if (openScript) files.scr.push_back({"_Open.scr", std::vector<uint8_t>(script.begin(), script.end())});
    return lumeno::testing::MakeGame(name, files);
}

const std::string kCaption = "ver 3.51\t";
// the exit code of a start-up that stopped after its report
constexpr int kStopped = 3;

// The start-up's own reports (the interpreter's script reports are tested with the interpreter).
std::string ShellLines(const std::string& log) {
    std::string out, line;
    std::istringstream in(log);
    while (std::getline(in, line))
        if (line.rfind(kCaption, 0) == 0 || line.rfind("ドライブの設定", 0) == 0) out += line + "\n";
    return out;
}
// the game-disc dialog with no optical drive to offer
const std::string kNoDisc = "ドライブの設定\tゲームディスクの場所を指定して下さい\t\n";

}  // namespace

TEST(Startup, MissingDataFilesAreReportedInOrderOutsideDebugMode) {
    struct Case {
        const char* name;
        bool scr, cg, wav, open;
        std::vector<std::string> args;
        std::string expectedLog;
        int exitCode;
    };
    const std::string noScr = kCaption + "データファイルが読めません\\nscr.dat\n";
    const std::string noCg = kCaption + "データファイルが読めません\\ncg.dat\n";
    const std::string noWav = kCaption + "データファイルが読めません\\nwav.dat\n";
    const std::string noScenario = kCaption + "シナリオが初期化できません\n";
    const std::string notDebug = noScr + noCg + noScenario;
    const std::vector<Case> cases = {
        // without wav.dat the game disc is asked for; no disc ends the start-up
        {"all_missing", false, false, false, false, {}, noScr + noCg + kNoDisc + noWav, kStopped},
        {"no_wav", true, true, false, true, {}, kNoDisc + noWav, kStopped},
        {"no_script_archive", false, true, true, false, {}, noScr + noScenario, kStopped},
        {"no_open_script", true, true, true, false, {}, noScenario, kStopped},
        {"complete", true, true, true, true, {}, "", 0},
        // the missing picture archive is reported and the game goes on
        {"no_cg", true, false, true, true, {}, noCg, 0},
        // debug mode: data files may be missing and the first script too
        {"debug_all_missing", false, false, false, false, {"EnterTestView"}, "", 0},
        {"debug_later_wins", false, false, false, false, {"LeaveTestViews", "EnterTestView"}, "", 0},
        {"debug_turned_off", false, false, true, false, {"EnterTestView", "LeaveTestViews"}, notDebug, kStopped},
        {"debug_after_empty_ignored", false, false, true, false, {"", "EnterTestView"}, notDebug, kStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path game = MakeGame(c.name, c.scr, c.cg, c.wav, c.open);
        std::vector<std::string> args = {"--frames", "3", "--seconds", "20"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunEngine(game, args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(ShellLines(r.log), c.expectedLog);
    }
}

TEST(Startup, SecondCopyExitsAtOnceWhileTheLockIsHeld) {
    fs::path game = MakeGame("lock", true, true, true, true);
    fs::path rt = game / "run";
    setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
    {
        InstanceLock held;
        ASSERT_TRUE(held.OpenOrCreate(kEngineMutexName));
        auto r = RunEngine(game, {"--frames", "3", "--seconds", "20"}, "", rt);
        EXPECT_EQ(r.exitCode, 1);
        // the one report says why; nothing else ran
        EXPECT_EQ(r.log, "ver 3.51\tこのゲームは既に起動しています。\\n起動中のゲームのウィンドウをお使いください。\n");
        EXPECT_FALSE(fs::exists(game / "lumeno.ini"));
        // and it left the running copy a request for its window, beside the lock
        EXPECT_TRUE(fs::is_regular_file(rt / "XXX_MUTEX_OBJECT.request"));
    }
    // released: the engine runs and ends normally, saving its settings
    auto r = RunEngine(game, {"--frames", "3", "--seconds", "20"}, "", rt);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(fs::exists(game / "lumeno.ini"));
    unsetenv("XDG_RUNTIME_DIR");
}

// A running copy takes a second copy's request for its window within a moment (and brings its window
// forward; headless runs have none).
TEST(Startup, TheRunningCopyTakesASecondCopysRequest) {
    fs::path game = MakeGame("lock_request", true, true, true, true);
    fs::path rt = game / "run";
    const pid_t first = StartEngine(game, {});
    setenv("XDG_RUNTIME_DIR", rt.c_str(), 1);
    using Clock = std::chrono::steady_clock;
    bool running = false;
    for (auto end = Clock::now() + std::chrono::seconds(60); !running && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        InstanceLock probe;
        running = !probe.OpenOrCreate(kEngineMutexName);
    }
    ASSERT_TRUE(running) << "the first copy never held the lock";
    ASSERT_TRUE(lumeno::platform::LeaveLockRequest(kEngineMutexName));
    const fs::path request = rt / "XXX_MUTEX_OBJECT.request";
    ASSERT_TRUE(fs::exists(request));
    bool taken = false;
    for (auto end = Clock::now() + std::chrono::seconds(20); !taken && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        taken = !fs::exists(request);
    }
    EXPECT_TRUE(taken);
    kill(first, SIGTERM);
    waitpid(first, nullptr, 0);
    unsetenv("XDG_RUNTIME_DIR");
}

// Runs the engine without a runtime folder of its own (the shared temporary folder `tmp` instead),
// as user `uid` when given; returns its exit code.
int RunAsUser(const fs::path& game, const fs::path& tmp, uid_t uid) {
    // A copy of the program in the shared folder: the build folder may be closed to other users.
    const fs::path copy = tmp / "lumeno";
    if (!fs::exists(copy)) {
        fs::copy_file(fs::path(LUMENO_BIN_DIR) / "lumeno", copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    std::string bin = copy.string();
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (uid != getuid()) {
            // the sanitizer's suppression file may lie where the other user cannot read it
            unsetenv("LSAN_OPTIONS");
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (setgid(uid) != 0 || setuid(uid) != 0) _exit(126);
        }
        execl(bin.c_str(), bin.c_str(), "--headless", "--frames", "3", "--seconds", "20", game.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Startup, WithoutARuntimeFolderTheLockBelongsToItsUser) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    const uid_t other = 65534;  // nobody
    fs::path mine = MakeGame("user_mine", true, true, true, true);
    fs::path theirs = MakeGame("user_theirs", true, true, true, true);
    fs::path tmp = FreshDir("user_tmp");
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    for (const auto& e : fs::recursive_directory_iterator(theirs)) fs::permissions(e.path(), fs::perms::all);
    fs::permissions(theirs, fs::perms::all);
    // A lock file left at the old shared place by this user's earlier engine, and the game running now.
    { std::ofstream(tmp / "XXX_MUTEX_OBJECT.lock") << ""; }
    fs::permissions(tmp / "XXX_MUTEX_OBJECT.lock", fs::perms::owner_read | fs::perms::owner_write);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    InstanceLock held;
    ASSERT_TRUE(held.OpenOrCreate(kEngineMutexName));
    // this user's second engine still stops at once; the other user's engine runs
    EXPECT_EQ(RunAsUser(mine, tmp, getuid()), 1);
    EXPECT_EQ(RunAsUser(theirs, tmp, other), 0);
    EXPECT_TRUE(fs::exists(theirs / "lumeno.ini"));
    struct stat st {};
    ASSERT_EQ(lstat((tmp / ("lumeno-" + std::to_string(other))).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    held.Close();
    unsetenv("TMPDIR");
}

TEST(Startup, ALockFolderPlantedByAnotherUserDoesNotStopTheGame) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to plant a folder of another user";
    fs::path game = MakeGame("planted_lock", true, true, true, true);
    fs::path tmp = FreshDir("planted_tmp");
    fs::path cache = FreshDir("planted_cache");
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    // another user took this user's lock folder name first
    const fs::path planted = tmp / ("lumeno-" + std::to_string(getuid()));
    fs::create_directory(planted);
    ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    fs::permissions(planted, fs::perms::all);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(RunAsUser(game, tmp, getuid()), 0);
    EXPECT_TRUE(fs::exists(game / "lumeno.ini"));
    struct stat st {};
    ASSERT_EQ(lstat((cache / ("lumeno-" + std::to_string(getuid()))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    unsetenv("XDG_CACHE_HOME");
}

TEST(Startup, LeftoversOfAKilledRunAreRemovedAtTheNextStart) {
    fs::path game = MakeGame("leftovers", true, true, true, true);
    const char* leftovers[] = {"Save000.dat.tmp", "lumeno.ini.tmp", "SaveXXX.dat.tmp", "Save001s.bmp.tmp",
                               "Save002b.bmp.tmp", "20101213_035000.bmp.tmp"};
    const char* kept[] = {"notes.tmp", "Save000.dat", "mine.dat.tmp", "Save1.dat.tmp", "lumeno.ini.tmp.tmp"};
    for (const char* n : leftovers) std::ofstream(game / n) << std::string(300, 'x');
    for (const char* n : kept) std::ofstream(game / n) << "keep";
    auto r = RunEngine(game, {"--frames", "3", "--seconds", "20"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* n : leftovers) EXPECT_FALSE(fs::exists(game / n)) << n;
    for (const char* n : kept) EXPECT_EQ(ReadText(game / n), "keep") << n;
}

TEST(Startup, CloseAsksAndNoKeepsTheGameRunning) {
    // a script that keeps presenting frames
    fs::path game = MakeGame("close", true, true, true, true, ";\r\n@loop\r\nwait 1\r\ngoto loop\r\n");
    // the first close is refused; the second is accepted and saves the settings
    auto r = RunEngine(game, {"--frames", "400", "--seconds", "60"}, "5 close\n0 answer no\n10 close\n0 answer yes\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.log,
              "確認\t本当に終了してもよろしいですか？\tno\n"
              "確認\t本当に終了してもよろしいですか？\tyes\n");
    EXPECT_TRUE(fs::exists(game / "lumeno.ini"));
}

TEST(Startup, AnswersGoToTheQuestionsDueAtTheirFrame) {
    // neither a picture archive nor a cg folder: its report (OK only) comes first; the loose opening
    // script then runs
    const std::string report = kCaption + "データファイルが読めません\\ncg.dat\n";
    const std::string ask = "確認\t本当に終了してもよろしいですか？\t";
    struct Case {
        const char* name;
        std::string input, expectedLog;
    };
    const std::vector<Case> cases = {
        // the report takes its default and leaves the answer to the question
        {"report_before_question", "0 answer yes\n5 close\n", report + ask + "yes\n"},
        // an answer waits for a question shown at or after its frame
        {"answer_waits_for_its_frame", "50 answer yes\n5 close\n60 close\n", report + ask + "no\n" + ask + "yes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path game = MakeGame(c.name, true, false, true, false);
        lumeno::testing::WriteText(game / "scr" / "_Open.scr", "N;\r\n@loop\r\nwait 1\r\ngoto loop\r\n");
        auto r = RunEngine(game, {"--frames", "200", "--seconds", "20"}, c.input);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.log, c.expectedLog);
    }
}

TEST(Startup, StoppedStartUpEndsWithoutSaving) {
    fs::path game = MakeGame("stopped", true, true, true, false);
    auto r = RunEngine(game, {"--frames", "3", "--seconds", "20"});
    EXPECT_EQ(r.exitCode, kStopped);
    EXPECT_FALSE(fs::exists(game / "lumeno.ini"));
}

TEST(Startup, TerminationSignalEndsThroughTheNormalPath) {
    fs::path game = MakeGame("sigterm", true, true, true, true, ";\r\n@loop\r\nwait 1\r\ngoto loop\r\n");
    fs::path frames = game / "frames";
    fs::create_directories(frames);
    pid_t pid = lumeno::testing::StartEngine(game, {"--dump-frames", frames.string(), "--dump-every", "50"});
    // Ready: a frame of the script's loop was presented, so the start-up is over.
    for (int i = 0; i < 1500 && fs::is_empty(frames); ++i) usleep(20000);
    if (fs::is_empty(frames)) {
        lumeno::testing::StopProcess(pid, SIGKILL);
        FAIL() << "no frame within 30 seconds";
    }
    EXPECT_EQ(lumeno::testing::StopProcess(pid, SIGTERM), 0);
    // the settings and the read record were saved as after a confirmed close
    EXPECT_TRUE(fs::exists(game / "lumeno.ini"));
    EXPECT_TRUE(fs::exists(game / "SaveXXX.dat"));
}

// A headless run answers the popup menu like a question and logs the items and the choice.
TEST(Startup, PopupMenuIsAnsweredAndLogged) {
    const std::string script = lumeno::platform::ToCp932(
        ";\r\nwindow 0 100 400 824 150 20 30 10 3 NULL 0 0\r\nあ\r\nret\r\n@loop\r\nwait 1\r\ngoto loop\r\n");
    fs::path game = MakeGame("popup", true, true, true, true, script);
    auto r = RunEngine(game, {"--frames", "60", "--seconds", "20"}, "20 rclick 500 300\n20 answer キャンセル\n");
    EXPECT_EQ(r.exitCode, 0);
    const std::string line = "ポップアップメニュー\t";
    size_t at = r.log.find(line);
    ASSERT_NE(at, std::string::npos) << r.log;
    std::string logged = r.log.substr(at, r.log.find('\n', at) - at);
    // the form's order: cancel, title, exit first; the dialogs and the display switch last
    EXPECT_EQ(logged.rfind("ポップアップメニュー\tキャンセル\\nタイトル画面に戻る\\nゲームの終了\\n", 0), 0u) << logged;
    EXPECT_NE(logged.find("キーボード説明\tキャンセル"), std::string::npos) << logged;
}
