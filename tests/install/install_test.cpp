// The demo as the authors' example and the install as a player gets it: the demo built with
// scripts/build-demo lints clean, and the engine installed under a prefix plays it headless.
#include <gtest/gtest.h>

#include "tests/authoring/authoring_support.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

TEST(Install, InstalledEnginePlaysTheLintCleanDemo) {
    fs::path root = FreshDir("install");
    fs::path demo = root / "demo-game";
    ASSERT_TRUE(RunQuiet({std::string(LUMENO_SOURCE_DIR) + "/scripts/build-demo", LUMENO_BIN_DIR, demo.string()}));
    ASSERT_TRUE(fs::exists(demo / "scr.dat"));

    ToolResult lint = RunTool("lumeno-lint", {demo.string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
    EXPECT_EQ(lint.out, "");

    fs::path prefix = root / "prefix";
    ASSERT_TRUE(RunQuiet({"cmake", "--install", LUMENO_BIN_DIR, "--prefix", prefix.string()}));
    for (const char* f : {"bin/lumeno", "bin/lumeno-build", "bin/lumeno-lint", "share/applications/lumeno.desktop",
                          "share/icons/hicolor/scalable/apps/lumeno.svg", "share/man/man6/lumeno.6",
                          "share/man/man1/lumeno-build.1", "share/man/man1/lumeno-lint.1",
                          "share/doc/lumeno/README.md", "share/doc/lumeno/docs/scripting.md",
                          "share/doc/lumeno/docs/game-config.md"})
        EXPECT_TRUE(fs::exists(prefix / f)) << f;
    EXPECT_NE(ReadText(prefix / "share/applications/lumeno.desktop").find("Exec=lumeno"), std::string::npos);

    // The installed program, not the one of the build folder, on the demo: the title menu comes up
    // with no report.
    fs::path log = root / "run.log";
    int rc = Spawn({(prefix / "bin/lumeno").string(), "--headless", "--log", log.string(), "--seconds", "8",
                    "--dump-frames", (root / "frames").string(), "--dump-every", "100", demo.string()},
                   root / "run");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadText(log), "");
    fs::path frame = root / "frames" / "frame000400.bmp";
    ASSERT_TRUE(fs::exists(frame));
    uint32_t dark = 0;
    for (int x = 0; x < 1024; x += 64)
        for (int y = 0; y < 600; y += 60)
            if (FramePixel(frame, x, y) == 0) ++dark;
    EXPECT_LT(dark, 40u) << "the title screen is not drawn";
}
