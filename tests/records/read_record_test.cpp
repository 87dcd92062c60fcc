// The already-read record on disk: written when the program ends, never left damaged by a program
// killed at any moment, and taken up again by the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/records/read_record.h"
#include "platform/encoding.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;
using lumeno::testing::ReadText;

namespace {

// A game whose first script shows two voiced pages (clicked through) and then idles.
fs::path MakeVoicedGame() {
    return lumeno::testing::MakeGame("read_record",
                                     "window 0 100 400 824 150 20 30 10 3 NULL 0 0\nvo a\nあ\nret\n"
                                     "vo b\nい\nret\n@loop\nwait 1\ngoto loop\n");
}

// A large record: 400 other scripts of 4,096 units each, about 1.6 MB.
void SeedLargeRecord(const fs::path& file) {
    std::string body;
    for (int s = 0; s < 400; ++s) {
        body += "scr\\s" + std::to_string(s) + ".scr";
        body.push_back('\0');
        for (int u = 0; u < 4096; ++u) body.push_back(char((u + s) % 3 == 0));
        body.push_back(char(0xFF));
    }
    lumeno::testing::WriteText(file, body);
}

}  // namespace

TEST(ReadRecord, SurvivesAKillWhileWritingAndCarriesTheMarksToTheNextRun) {
    fs::path game = MakeVoicedGame();
    fs::path record = game / "SaveXXX.dat";
    SeedLargeRecord(record);
    const std::string input = "10 click 500 300\n40 click 500 300\n";
    lumeno::testing::WriteText(game / "input.txt", input);
    const std::vector<std::string> args = {"--input", (game / "input.txt").string(), "--frames", "120"};

    // A whole run: the two pages are marked and the record is written at the end.
    ASSERT_EQ(lumeno::testing::StopProcess(lumeno::testing::StartEngine(game, args), 0), 0);
    const std::string written = ReadText(record);
    ReadRecord list;
    ASSERT_TRUE(list.load(record.string()));
    EXPECT_TRUE(list.isRead("scr\\_Open.scr", 0, false));
    EXPECT_TRUE(list.isRead("scr\\_Open.scr", 1, false));
    EXPECT_TRUE(list.isRead("scr\\s7.scr", 2, false));  // the seeded marks came through
    EXPECT_FALSE(list.isRead("scr\\s7.scr", 3, false));

    // Killed the moment it starts writing the record at its end (a new file beside the record, or
    // the record itself changing): the record is always whole afterwards. Each run marks the same
    // pages, so a whole record reads the same every time.
    auto recordTouched = [&](fs::file_time_type before) {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(game, ec))
            if (f.path().filename().string().rfind("SaveXXX.dat", 0) == 0 && f.path() != record) return true;
        return fs::last_write_time(record, ec) != before || fs::file_size(record, ec) != written.size();
    };
    for (int k = 0; k < 4; ++k) {
        fs::file_time_type before = fs::last_write_time(record);
        pid_t pid = lumeno::testing::StartEngine(game, args);
        int status = 0;
        bool killed = false;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (recordTouched(before)) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                killed = true;
                break;
            }
        }
        EXPECT_TRUE(killed) << "the run ended before the test saw it write";
        ASSERT_TRUE(ReadText(record) == written) << "after kill " << k;
        for (const auto& f : fs::directory_iterator(game))  // what an interrupted write left
            if (f.path().filename().string().rfind("SaveXXX.dat", 0) == 0 && f.path() != record) fs::remove(f.path());
    }
    // and the next run starts from it and ends normally
    ASSERT_EQ(lumeno::testing::StopProcess(lumeno::testing::StartEngine(game, args), 0), 0);
    EXPECT_TRUE(ReadText(record) == written);
}
