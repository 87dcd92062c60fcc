// The settings file the engine writes at the end of a run is read back at the next start.
#include <gtest/gtest.h>

#include "engine/common/gameconfig.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;

TEST(SettingsFile, ValuesSurviveARun) {
    fs::path game = lumeno::testing::FreshDir("settings_run");
    auto key = lumeno::ArchiveKey();
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "scr.dat").string(), {{"_Open.scr", {';'}}}, key));
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "cg.dat").string(), {}, key));
    ASSERT_TRUE(lumeno::pack::WriteArchive((game / "wav.dat").string(), {}, {}));
    lumeno::testing::WriteText(game / "lumeno.ini", "[Volume]\r\nBgm=77\r\n[Display]\r\nDrawWait=2\r\n");
    auto r = lumeno::testing::RunEngine(game, {"--frames", "2", "--seconds", "20"});
    ASSERT_EQ(r.exitCode, 0);
    std::string ini = lumeno::testing::ReadText(game / "lumeno.ini");
    EXPECT_NE(ini.find("Bgm=77"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DrawWait=2"), std::string::npos) << ini;
    // every other key written with its default
    EXPECT_NE(ini.find("ReadedLumi=128"), std::string::npos) << ini;
}
