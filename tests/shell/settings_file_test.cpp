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
