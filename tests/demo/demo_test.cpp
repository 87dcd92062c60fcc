// The demo game as a player sees it: built by scripts/build-demo from demo/, its scenes run headless
// and its pictures read back from the archives. These catch faults in the demo's own recipes and
// scripts that no engine test can see.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/resources/layered_image.h"
#include "engine/resources/unpack.h"
#include "tests/support/engine_run.h"
#include "tools/lib/archive_writer.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

namespace {

// Pixel (x, y) of a BMP written by --dump-frames (24 or 32 bits, bottom-up), as 0xRRGGBB.
uint32_t BmpPixel(const std::vector<uint8_t>& b, int x, int y) {
    auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
    uint32_t off = u32(10);
    int w = int(u32(18)), h = int(u32(22));
    int bpp = b[28] | b[29] << 8;
    size_t rowBytes = (size_t(w) * bpp / 8 + 3) / 4 * 4;
    size_t o = off + size_t(h - 1 - y) * rowBytes + size_t(x) * bpp / 8;
    return uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 1]) << 8 | b[o];
}

class DemoGame : public ::testing::Test {
protected:
    fs::path game;
    void SetUp() override {
        game = FreshDir("demo") / "game";
        std::string cmd = "cd '" LUMENO_SOURCE_DIR "' && scripts/build-demo '" LUMENO_BIN_DIR "' '" + game.string() +
                          "' > '" + (game.parent_path() / "build.txt").string() + "' 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadText(game.parent_path() / "build.txt");
        ASSERT_TRUE(fs::exists(game / "cg.dat"));
    }
};

// While the sound scene pans towards the speaking character, the background still reaches both
// edges of the screen: no frame shows a black strip at the left or right edge.
TEST_F(DemoGame, SoundScenePansWithoutUncoveringTheEdges) {
    // A loose first script in front of the archive starts the sound scene directly.
    WriteText(game / "scr" / "_Open.scr", "Nchange sound\r\n");
    fs::path frames = game.parent_path() / "frames";
    EngineResult r = RunEngine(game, {"--seconds", "6", "--dump-frames", frames.string(), "--dump-every", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    int checked = 0;
    for (const auto& e : fs::directory_iterator(frames)) {
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(lumeno::pack::ReadWholeFile(e.path().string(), &bmp));
        // frames before the background is up are black by design
        if (BmpPixel(bmp, 512, 100) == 0) continue;
        ++checked;
        for (int x : {0, 1, 1022, 1023})
            for (int y : {50, 200, 350}) EXPECT_NE(BmpPixel(bmp, x, y), 0u) << e.path().filename() << " x " << x << " y " << y;
    }
    EXPECT_GT(checked, 40);
}

// The icon bar's descriptions fit their box: each label is centred in the 120-pixel tip, not cut at
// its right edge.
TEST_F(DemoGame, IconBarTipsShowTheirWholeLabel) {
    fs::path out = game.parent_path() / "cg";
    std::string cmd = "'" LUMENO_BIN_DIR "/lumeno-pack' extract '" + (game / "cg.dat").string() + "' '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile((out / "_iMessage.psd").string(), &bytes));
    lumeno::ScrambleHead(bytes.data(), bytes.size(), lumeno::PsdHeadKey());
    LayeredImage psd;
    ASSERT_TRUE(psd.LoadMemory(bytes.data(), bytes.size(), "_iMessage.psd"));
    ASSERT_EQ(psd.GetLayerCount(), 9);
    const int W = psd.GetWidth(), H = psd.GetHeight();
    std::vector<uint32_t> px(size_t(W) * H);
    for (int k = 0; k < 9; ++k) {
        uint8_t alpha = 0;
        std::fill(px.begin(), px.end(), 0u);
        ASSERT_TRUE(psd.DecodeLayer(reinterpret_cast<uint8_t*>(px.data()), k, W * 4, &alpha));
        // the tip of button k lies at x = 153 + 76 k, y = 545, 120 x 24; its text is pale yellow
        int x0 = 153 + 76 * k, left = 1 << 30, right = -1;
        for (int y = 545; y < 569; ++y)
            for (int x = x0; x < x0 + 120; ++x)
                if ((px[size_t(y) * W + x] & 0xFFFFFF) == 0xFFF0C8) left = std::min(left, x - x0), right = std::max(right, x - x0);
        ASSERT_GE(right, 0) << "tip " << k << " has no text";
        int margin = 119 - right;
        EXPECT_NEAR(left, margin, 4) << "tip " << k << ": text from " << left << " to " << right;
    }
}

}  // namespace
