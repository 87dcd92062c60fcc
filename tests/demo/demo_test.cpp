// The demo game as a player sees it: built by scripts/build-demo from demo/, its scenes run headless
// and its pictures read back from the archives. These catch faults in the demo's own recipes and
// scripts that no engine test can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    // One file of an archive of the demo ("cg.dat", "wav.dat"), extracted once.
    std::vector<uint8_t> Member(const std::string& archive, const std::string& name) {
        fs::path out = game.parent_path() / (archive + ".files");
        if (!fs::exists(out)) {
            // the sound archive is written plain
            std::string cmd = "'" LUMENO_BIN_DIR "/lumeno-pack' extract " + std::string(archive == "wav.dat" ? "--plain '" : "'") +
                              (game / archive).string() + "' '" + out.string() + "' > /dev/null";
            EXPECT_EQ(std::system(cmd.c_str()), 0);
        }
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(lumeno::pack::ReadWholeFile((out / name).string(), &bytes)) << name;
        return bytes;
    }
    // A demo picture's first layer (or its merged image), 0xAARRGGBB.
    std::vector<uint32_t> Picture(const std::string& name, int* w, int* h) {
        std::vector<uint8_t> bytes = Member("cg.dat", name + ".psd");
        lumeno::ScrambleHead(bytes.data(), bytes.size(), lumeno::PsdHeadKey());
        LayeredImage psd;
        if (!psd.LoadMemory(bytes.data(), bytes.size(), name.c_str())) return {};
        *w = psd.GetWidth(), *h = psd.GetHeight();
        std::vector<uint32_t> px(size_t(*w) * *h);
        uint8_t alpha = 0;
        const bool ok = psd.UsesLayers() && psd.GetLayerCount() > 0
                            ? psd.DecodeLayer(reinterpret_cast<uint8_t*>(px.data()), 0, *w * 4, &alpha)
                            : psd.DecodeMerged(reinterpret_cast<uint8_t*>(px.data()), *w * 4);
        return ok ? px : std::vector<uint32_t>{};
    }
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

// The option screen's pictures name what each rail and box sets: label ink beside every rail and
// around every pair of boxes of both pages.
TEST_F(DemoGame, OptionScreenRailsAndBoxesHaveTheirLabels) {
    struct Place {
        const char* picture;
        int x0, y0, x1, y1;  // where the label must have ink
        const char* what;
    } places[] = {
        {"_Op1Back", 16, 162, 140, 177, "speed rail"},     {"_Op1Back", 16, 233, 140, 248, "window rail"},
        {"_Op1Back", 16, 307, 140, 322, "read text rail"}, {"_Op1Back", 16, 346, 140, 361, "read edge rail"},
        {"_Op1Back", 16, 419, 140, 434, "auto wait rail"}, {"_Op1Back", 16, 498, 140, 513, "skip wait rail"},
        {"_Op1Back", 500, 115, 680, 144, "display"},       {"_Op1Back", 715, 115, 850, 144, "window box"},
        {"_Op1Back", 890, 115, 1020, 144, "full screen box"}, {"_Op1Back", 476, 300, 620, 319, "dim read boxes"},
        {"_Op1Back", 476, 452, 620, 471, "skip boxes"},    {"_Op1Back", 476, 530, 620, 549, "choice boxes"},
        {"_Op2Back", 52, 64, 140, 78, "music rail"},       {"_Op2Back", 52, 107, 140, 121, "sound rail"},
        {"_Op2Back", 52, 150, 140, 164, "voice rail"},     {"_Op2Back", 24, 395, 200, 420, "voice group"},
    };
    for (const Place& p : places) {
        int w = 0, h = 0;
        std::vector<uint32_t> px = Picture(p.picture, &w, &h);
        ASSERT_EQ(px.size(), size_t(1024 * 600)) << p.picture;
        int ink = 0;
        for (int y = p.y0; y < p.y1; ++y)
            for (int x = p.x0; x < p.x1; ++x) ink += (px[size_t(y) * w + x] & 0xFFFFFF) == 0xFFECBE;
        EXPECT_GT(ink, 20) << p.picture << ": no label for the " << p.what;
    }
}

// Over the story's grey road the message window's inside is dark enough for read text (drawn at
// brightness 128) as for unread text: most of its pixels darker than a quarter of full light.
TEST_F(DemoGame, TheMessageWindowDarkensTheRoadBehindTheText) {
    WriteText(game / "scr" / "_Open.scr", "Nchange story\r\n");
    fs::path frames = game.parent_path() / "frames";
    EngineResult r = RunEngine(game, {"--seconds", "5", "--dump-frames", frames.string(), "--dump-every", "30"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(frames)) files.push_back(e.path());
    ASSERT_FALSE(files.empty());
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile(files.back().string(), &bmp));
    std::vector<int> light;
    for (int y = 393 + 12; y < 393 + 195; y += 3)
        for (int x = 81 + 12; x < 81 + 850; x += 3) {
            const uint32_t c = BmpPixel(bmp, x, y);
            light.push_back(int((c >> 16 & 0xFF) * 30 + (c >> 8 & 0xFF) * 59 + (c & 0xFF) * 11) / 100);
        }
    std::sort(light.begin(), light.end());
    EXPECT_LT(light[light.size() / 2], 56) << files.back().filename();
}

// The demo's voices last about as long as their lines take to read (auto mode goes on when the voice
// ends): each at least three seconds.
TEST_F(DemoGame, VoicesLastAsLongAsTheirLines) {
    for (const char* name : {"ch0v01.wav", "ch0v02.wav"}) {
        std::vector<uint8_t> w = Member("wav.dat", name);
        uint32_t rate = 0, frames = 0;
        auto u32 = [&](size_t o) { return uint32_t(w[o]) | uint32_t(w[o + 1]) << 8 | uint32_t(w[o + 2]) << 16 | uint32_t(w[o + 3]) << 24; };
        for (size_t pos = 12; pos + 8 <= w.size();) {
            const uint32_t size = u32(pos + 4);
            if (std::memcmp(w.data() + pos, "fmt ", 4) == 0) rate = u32(pos + 12);
            if (std::memcmp(w.data() + pos, "fact", 4) == 0) frames = u32(pos + 8);
            pos += 8 + size + (size & 1);
        }
        ASSERT_GT(rate, 0u) << name;
        EXPECT_GE(double(frames) / rate, 3.0) << name;
    }
}

}  // namespace

namespace {

// Light text pixels (the message text is white) in a rectangle of a dumped frame.
int TextPixels(const std::vector<uint8_t>& bmp, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint32_t p = BmpPixel(bmp, x, y);
            if ((p >> 16 & 0xFF) > 0xE0 && (p >> 8 & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0) ++n;
        }
    return n;
}

}  // namespace

// The English demo, a UTF-8 game, played from its story to the title it ends at: every page, the
// choice and the scenes run without a report, and its wrapped pages show text in the rows of the
// message window.
TEST_F(DemoGame, TheEnglishDemoPlaysToItsEnd) {
    const fs::path en = game.parent_path() / "game-en";
    ASSERT_TRUE(fs::exists(en / "scr.dat"));
    ASSERT_TRUE(fs::exists(en / "fonts" / "DejaVuSans.ttf"));
    // A loose first script starts the story; when the demo comes back to the title, the flag it
    // left in the flag store ends the run there.
    WriteText(en / "scr" / "_Open.scr",
              "Nflag_load 0\r\n[F1990=0]\r\n{\r\n  F1990=1\r\n  flag_update\r\n  change story\r\n}\r\n");
    std::string input;
    for (int f = 40; f < 4000; f += 40) input += std::to_string(f) + " key down\n" + std::to_string(f + 20) + " key return\n";
    const fs::path frames = game.parent_path() / "frames-en";
    EngineResult r = RunEngine(en, {"--until-end", "--seconds", "120", "--dump-frames", frames.string(), "--dump-every", "10"},
                               input);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    // the one report is the end of the script at the title
    EXPECT_EQ(r.log.find("最後まで実行しました"), r.log.rfind("最後まで実行しました")) << r.log;
    EXPECT_NE(r.log.find("最後まで実行しました"), std::string::npos) << r.log;
    EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 1) << r.log;
    // pages whose text fills two or three rows of the window (x 121..940, rows of 36 from y 425)
    int wrapped = 0, pages = 0;
    for (const auto& e : fs::directory_iterator(frames)) {
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(lumeno::pack::ReadWholeFile(e.path().string(), &bmp));
        int rows = 0;
        for (int k = 0; k < 3; ++k) rows += TextPixels(bmp, 121, 425 + 36 * k, 941, 461 + 36 * k) > 30 ? 1 : 0;
        pages += rows > 0;
        wrapped += rows >= 2;
    }
    EXPECT_GT(pages, 10);
    EXPECT_GT(wrapped, 3);
}
