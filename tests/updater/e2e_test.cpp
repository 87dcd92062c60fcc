// lumeno-update as a program: built with its carried files by lumeno-update-build and run headless
// against an installation, with the game's lock held by another process where a test needs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/resources/file.h"
#include "helpers.h"
#include "platform/file.h"
#include "updater/payload.h"

using namespace updtest;

namespace {

const std::string kBin = LUMENO_BIN_DIR;
const char* kTargets[] = {"lumeno", "scr.dat", "cg2.dat", "wav2.dat"};

class UpdaterProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FileExists(kBin + "/lumeno-update") && FileExists(kBin + "/lumeno-update-build"))
            << "build lumeno-update and lumeno-update-build first";
        IsolateEnvironment();
        work = MakeTempDir() + "/";
        game = MakeTempDir() + "/";
        WriteFile(game + "lumeno", "engine 1");
        WriteFile(game + "scr.dat", "scr 1");
        WriteFile(game + "cg.dat", "cg");
        WriteFile(game + "wav2.dat", "wav2 1");
        lumeno::platform::SetPermissions(game + "lumeno", 0755);
        carried = {Bytes(5000, 11), Bytes(1100000, 12), Bytes(333, 13), Bytes(2600000, 14)};
        const char* opts[] = {"--engine", "--scr", "--cg2", "--wav2"};
        std::vector<std::string> args = {kBin + "/lumeno-update-build", "-o", work + "update", "--edition", "GDI版"};
        for (int i = 0; i < 4; ++i) {
            WriteFile(work + kTargets[i], carried[i]);
            args.push_back(opts[i]);
            args.push_back(work + kTargets[i]);
        }
        ASSERT_EQ(RunProgram(args), 0);
    }
    // Runs the updater headless; `answers` are queued message-box answers. Returns the exit status.
    int Update(const std::vector<std::string>& extra, const std::vector<std::string>& answers = {}) {
        std::string input;
        for (const auto& a : answers) input += "0 answer " + a + "\n";
        WriteFile(work + "input", input);
        std::vector<std::string> args = {work + "update", "--headless", "--input", work + "input", "--log", work + "log"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(args);
    }
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::string log = ReadFile(work + "log");
        for (size_t p = 0; p < log.size();) {
            size_t nl = log.find('\n', p);
            lines.push_back(log.substr(p, nl - p));
            p = nl == std::string::npos ? log.size() : nl + 1;
        }
        return lines;
    }
    std::string work, game;
    std::vector<std::string> carried;
};

const std::string kRunningLine =
    "エラー\tゲームが起動しています\\nゲームを終了させてから［再試行］を押して下さい［キャンセル］で終了します\t";

TEST_F(UpdaterProgram, RefusesWhileTheGameRunsThenUpdatesEverything) {
    {
        LockHolder engine;
        ASSERT_TRUE(engine.Start());
        EXPECT_EQ(Update({"--target", game}, {"retry"}), 1);
        EXPECT_EQ(LogLines(), (std::vector<std::string>{kRunningLine + "retry", kRunningLine + "cancel"}));
        EXPECT_EQ(ReadFile(game + "lumeno"), "engine 1");
        EXPECT_FALSE(FileExists(game + "lumeno.old"));
    }
    ASSERT_EQ(Update({"--target", game}), 0);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"情報\t正常にアップデートできました"});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kTargets[i]);
        EXPECT_EQ(ReadFile(game + kTargets[i]), carried[i]);
        FileHandle f;
        ASSERT_TRUE(f.Open(game + kTargets[i], kOpenRead));
        int32_t date = 0, time = 0;
        ASSERT_TRUE(f.GetTimeStamp(&date, &time));
        EXPECT_EQ(date, 20101213);
        EXPECT_EQ(time, 35000);
    }
    EXPECT_EQ(ReadFile(game + "lumeno.old"), "engine 1");
    EXPECT_EQ(ReadFile(game + "scr.old"), "scr 1");
    EXPECT_EQ(ReadFile(game + "wav2.old"), "wav2 1");
    EXPECT_FALSE(FileExists(game + "cg2.old"));
    EXPECT_EQ(ReadFile(game + "cg.dat"), "cg");
    lumeno::platform::PathInfo st = lumeno::platform::GetPathInfo(game + "lumeno");
    ASSERT_TRUE(st.exists);
    EXPECT_TRUE(st.permissions & 0100);  // executable by its owner
}

TEST_F(UpdaterProgram, FolderWithoutImageArchiveIsNotTouched) {
    lumeno::platform::RemoveFile(game + "cg.dat");
    EXPECT_EQ(Update({"--target", game}), 1);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"エラー\tゲームが正常にインストールされていません"});
    EXPECT_EQ(ReadFile(game + "lumeno"), "engine 1");
    EXPECT_FALSE(FileExists(game + "lumeno.old"));
    EXPECT_FALSE(FileExists(game + "lumeno.new"));
}

TEST_F(UpdaterProgram, RegisteredFolderIsUpdatedAndMissingOneIsReported) {
    EXPECT_EQ(Update({}), 1);
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{"エラー\tゲームが正しくインストールされていないか\\nアンインストールされています"});
    EXPECT_EQ(ReadFile(game + "lumeno"), "engine 1");

    ASSERT_EQ(RunProgram({work + "update", "--register", game.substr(0, game.size() - 1)}), 0);
    EXPECT_EQ(Update({}), 0);
    EXPECT_EQ(ReadFile(game + "wav2.dat"), carried[3]);
}

// Every file of the installation with its bytes, to see that nothing changed.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files[e.path().filename().string()] = ReadFile(e.path().string());
    return files;
}

TEST_F(UpdaterProgram, DamagedUpdaterIsRefusedBeforeAnyFileIsTouched) {
    // Two kinds of damage: one flipped bit inside the carried engine, and a shifted data area (each
    // entry then reads the bytes of its neighbour, the last one runs short). Both must be refused
    // before the first target changes, with the installation left byte for byte as it was.
    const std::string original = ReadFile(work + "update");
    lumeno::updater::Payload p;
    ASSERT_TRUE(p.Open(work + "update"));
    lumeno::updater::PayloadIndex index = p.Index();
    const uint64_t dataStart = p.DataStart();
    p.Close();
    const std::string tail = lumeno::updater::PayloadTail(index, dataStart);
    ASSERT_EQ(original.substr(original.size() - tail.size()), tail);

    std::string flipped = original;
    flipped[dataStart + index.entries[0].offset + 1234] ^= 0x10;
    lumeno::updater::PayloadIndex shiftedIndex = index;
    for (auto& e : shiftedIndex.entries) e.offset += 7;
    std::string shifted = original;
    const std::string shiftedTail = lumeno::updater::PayloadTail(shiftedIndex, dataStart);
    shifted.replace(shifted.size() - tail.size(), tail.size(), shiftedTail);

    for (const std::string* program : {&flipped, &shifted}) {
        SCOPED_TRACE(program == &flipped ? "flipped bit" : "shifted data");
        WriteFile(work + "update", *program);
        lumeno::platform::SetPermissions(work + "update", 0755);
        const auto before = Snapshot(game);
        EXPECT_EQ(Update({"--target", game}), 1);
        EXPECT_EQ(LogLines(), std::vector<std::string>{
                                  "エラー\tアップデーターのデータが壊れています\\nアップデーターを入手し直して下さい"});
        EXPECT_EQ(Snapshot(game), before);
    }

    // The same updater undamaged installs everything.
    WriteFile(work + "update", original);
    lumeno::platform::SetPermissions(work + "update", 0755);
    EXPECT_EQ(Update({"--target", game}), 0);
    EXPECT_EQ(ReadFile(game + "lumeno"), carried[0]);
}

TEST_F(UpdaterProgram, PlantedLinksAtTheTemporaryNamesRedirectNothing) {
    // Links planted where the updater writes its temporary copies point at a file of someone else;
    // that file must stay untouched, the links must not become the installed files, and the update
    // must still complete.
    const std::string victim = work + "victim";
    WriteFile(victim, "keep me");
    for (const char* t : kTargets) std::filesystem::create_symlink(victim, game + t + ".new");
    EXPECT_EQ(Update({"--target", game}), 0) << ReadFile(work + "log");
    EXPECT_EQ(ReadFile(victim), "keep me");
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kTargets[i]);
        EXPECT_FALSE(std::filesystem::is_symlink(game + kTargets[i]));
        EXPECT_EQ(ReadFile(game + kTargets[i]), carried[i]);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(game + kTargets[i] + ".new")));
    }
}

TEST_F(UpdaterProgram, CopiesLeftByAKilledUpdateAreRemovedWhenTheNextOneStarts) {
    for (const char* t : kTargets) WriteFile(game + t + ".new", Bytes(3000, 9));
    {
        // even an update that is cancelled at once (the game runs) clears them
        LockHolder engine;
        engine.Start();
        EXPECT_EQ(Update({"--target", game}, {"cancel"}), 1);
    }
    for (const char* t : kTargets) EXPECT_FALSE(FileExists(game + t + ".new")) << t;
    EXPECT_EQ(ReadFile(game + "lumeno"), "engine 1");
}

}  // namespace
