// Layered pictures as art tools save them: lumeno-build turns each into the engine's form, which the
// engine's reader then loads without a report; what nothing converts is refused by name; lumeno-psd
// info lists the frames a script's cell numbers select.
#include <gtest/gtest.h>

#include "engine/common/gameconfig.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "platform/encoding.h"
#include "tests/authoring/authoring_support.h"
#include "tests/support/psd_sources.h"
#include "tools/lib/psd_writer.h"

namespace fs = std::filesystem;
using namespace lumeno::testing;

namespace {

constexpr int W = 32, H = 24;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// A character: a Background or a bottom layer of red, a blue square above it, a hidden green one.
std::vector<SourceLayer> Character(bool background) {
    SourceLayer bottom = Solid(background ? "Background" : "からだ", 0, 0, W, H, kRed);
    bottom.background = background;
    SourceLayer hidden = Solid("hidden", 20, 2, 6, 6, kGreen);
    hidden.hidden = true;
    return {bottom, Solid("blue", 4, 4, 8, 8, kBlue), hidden};
}

struct Probe {
    int frame, x, y;
    uint32_t argb;
};

struct Source {
    const char* name;
    std::vector<SourceLayer> layers;
    SourceOptions options;
    std::vector<Probe> probes;
    bool kept = false;  // already what the engine reads as the author sees it
};

std::vector<Source> Sources() {
    SourceOptions zip, predicted, deep, deepBlock, large, flat;
    zip.compression = 2;
    predicted.compression = 3;
    deep.depth = 16;
    deepBlock.depth = 16, deepBlock.lr16 = true, deepBlock.compression = 3;
    large.psb = true;
    flat.merged = false;
    // A group whose divider is the bottom record; its folder follows the blue layer.
    std::vector<SourceLayer> group = {Divider(SourceLayer::GroupEnd, "</Layer group>"), Solid("red", 0, 0, W, H, kRed),
                                      Solid("blue", 4, 4, 8, 8, kBlue), Divider(SourceLayer::GroupFolder, "body"),
                                      Solid("top", 30, 0, 2, 2, kGreen)};
    // A mask that lets the left half of the layer through; a disabled one changes nothing.
    SourceLayer masked = Solid("masked", 0, 0, W, H, kBlue);
    masked.mask = true, masked.maskLeft = 0, masked.maskTop = 0, masked.maskWidth = W / 2, masked.maskHeight = H;
    masked.maskBytes.assign(size_t(W / 2) * H, 255);
    masked.maskDefault = 0;
    SourceLayer unmasked = masked;
    unmasked.name = "unmasked";
    unmasked.maskDisabled = true;
    const std::vector<Probe> character = {
        {0, 0, 0, kRed}, {0, 31, 23, kRed}, {1, 5, 5, kBlue}, {1, 0, 0, 0u}, {2, 21, 3, kGreen}};
    return {
        {"background", Character(true), {}, character},
        {"layers", Character(false), {}, character, true},
        {"group", group, {}, {{0, 0, 0, kRed}, {1, 5, 5, kBlue}, {1, 0, 0, 0u}, {2, 31, 1, kGreen}}},
        {"mask",
         {Solid("red", 0, 0, W, H, kRed), masked, unmasked},
         {},
         {{0, 1, 1, kRed}, {1, 1, 1, kBlue}, {1, 20, 1, 0u}, {2, 20, 1, kBlue}}},
        {"zip", Character(false), zip, character},
        {"zippred", Character(true), predicted, character},
        {"deep", Character(true), deep, character},
        {"deepblock", Character(false), deepBlock, character},
        {"large", Character(true), large, character},
        {"nomerged", Character(true), flat, character},
    };
}

struct ErrorLog {
    std::vector<int> numbers;
    ErrorLog() {
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { numbers.push_back(n); });
    }
    ~ErrorLog() { lumeno::SetSystemErrorSink(nullptr); }
};

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(lumeno::pack::WriteWholeFile(p.string(), bytes));
}

}  // namespace

// Every source form converts; the engine's reader loads the result without a report, with the frames
// from the bottom layer up and the pixels of the source.
TEST(ArtPictures, EveryOrdinaryFormBecomesTheEnginesForm) {
    fs::path root = FreshDir("art_pictures");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "wait 1\ntitle\n");
    const auto sources = Sources();
    for (const Source& s : sources)
        WriteBytes(src / "cg" / (std::string(s.name) + ".psd"), WriteSourcePsd(W, H, s.layers, s.options));
    // A file in the engine's form is kept byte for byte.
    lumeno::tools::PsdLayer own{0, 0, W, H, std::vector<uint32_t>(size_t(W) * H, kRed), "own"};
    auto ownFile = lumeno::tools::WritePsd(W, H, {own, own}, lumeno::tools::PsdOptions{});
    WriteBytes(src / "cg" / "own.psd", ownFile);

    ToolResult b = RunTool("lumeno-build", {"--loose", src.string(), (root / "game").string()});
    ASSERT_EQ(b.exitCode, 0) << b.err << b.out;
    EXPECT_EQ(ReadText(root / "game" / "cg" / "own.psd"), std::string(ownFile.begin(), ownFile.end()));
    EXPECT_EQ(b.out.find("own.psd"), std::string::npos) << b.out;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(b.out.find(std::string(s.name) + ".psd: converted") == std::string::npos, s.kept) << b.out;
        std::string built = ReadText(root / "game" / "cg" / (std::string(s.name) + ".psd"));
        ErrorLog log;
        LayeredImage psd;
        ASSERT_TRUE(psd.LoadMemory(reinterpret_cast<const uint8_t*>(built.data()), built.size(), s.name));
        EXPECT_TRUE(psd.UsesLayers());
        EXPECT_EQ(psd.GetLayerCount(), 3);
        for (const Probe& p : s.probes) {
            std::vector<uint32_t> frame(size_t(W) * H, 0);
            uint8_t alpha = 0;
            psd.DecodeLayer(reinterpret_cast<uint8_t*>(frame.data()), p.frame, W * 4, &alpha);
            uint32_t got = frame[size_t(p.y) * W + p.x];
            // a transparent pixel's colour is whatever the layer had there
            if (p.argb == 0) got &= 0xFF000000u;
            EXPECT_EQ(got, p.argb) << "frame " << p.frame << " at " << p.x << "," << p.y;
        }
        EXPECT_TRUE(log.numbers.empty());
    }
}

// Hidden layers are left out when the game says so.
TEST(ArtPictures, HiddenLayersDroppedOnRequest) {
    fs::path root = FreshDir("art_hidden");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "wait 1\ntitle\n");
    WriteText(src / "game.cfg", "PsdHiddenLayers = drop\n");
    WriteBytes(src / "cg" / "ch.psd", WriteSourcePsd(W, H, Character(true), {}));
    ToolResult b = RunTool("lumeno-build", {"--loose", src.string(), (root / "game").string()});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    EXPECT_NE(b.out.find("1 hidden layer(s) left out"), std::string::npos) << b.out;
    std::string built = ReadText(root / "game" / "cg" / "ch.psd");
    LayeredImage psd;
    ASSERT_TRUE(psd.LoadMemory(reinterpret_cast<const uint8_t*>(built.data()), built.size(), "ch"));
    EXPECT_EQ(psd.GetLayerCount(), 2);
}

// CMYK, indexed and 32-bit floating-point pictures are refused by name and reason, and no game
// folder is written.
TEST(ArtPictures, UnconvertibleFormsAreRefusedAndNothingIsWritten) {
    fs::path root = FreshDir("art_refused");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "wait 1\ntitle\n");
    SourceOptions cmyk, indexed, floats;
    cmyk.mode = 4;
    indexed.mode = 2;
    floats.depth = 32;
    WriteBytes(src / "cg" / "cmyk.psd", WriteSourcePsd(W, H, Character(false), cmyk));
    WriteBytes(src / "cg" / "indexed.psd", WriteSourcePsd(W, H, {}, indexed));
    WriteBytes(src / "cg" / "float.psd", WriteSourcePsd(W, H, Character(false), floats));
    ToolResult b = RunTool("lumeno-build", {src.string(), (root / "game").string()});
    EXPECT_EQ(b.exitCode, 1);
    for (auto [file, reason] : {std::pair{"cmyk.psd", "CMYK colour cannot be converted"},
                                std::pair{"indexed.psd", "indexed colour cannot be converted"},
                                std::pair{"float.psd", "32-bit floating-point channels cannot be converted"}}) {
        size_t at = b.err.find(file);
        ASSERT_NE(at, std::string::npos) << b.err;
        EXPECT_NE(b.err.substr(at, b.err.find('\n', at) - at).find(reason), std::string::npos) << b.err;
    }
    EXPECT_FALSE(fs::exists(root / "game"));
}

// info names each layer with the frame it becomes, its rectangle, channels, compression and
// visibility; the group's records get no frame number.
TEST(ArtPictures, InfoListsTheFrames) {
    fs::path root = FreshDir("art_info");
    const auto sources = Sources();
    WriteBytes(root / "group.psd", WriteSourcePsd(W, H, sources[2].layers, {}));
    WriteBytes(root / "chara.psd", WriteSourcePsd(W, H, Character(false), SourceOptions{2}));
    ToolResult r = RunTool("lumeno-psd", {"info", (root / "group.psd").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("32x24, 8-bit RGB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-  \"</Layer group>\" (group end)  0,0 0x0  -1,0,1,2  PackBits  visible"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("0  \"red\"  0,0 32x24  -1,0,1,2  PackBits  visible"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1  \"blue\"  4,4 8x8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-  \"body\" (group)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2  \"top\"  30,0 2x2"), std::string::npos) << r.out;
    r = RunTool("lumeno-psd", {"info", (root / "chara.psd").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("0  \"からだ\"  0,0 32x24  -1,0,1,2  deflate  visible"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2  \"hidden\"  20,2 6x6  -1,0,1,2  deflate  hidden"), std::string::npos) << r.out;
}

// A tool's error reaches the terminal in UTF-8 and plain words: the file, then what is wrong.
TEST(ArtPictures, ToolErrorsAreUtf8PlainWords) {
    fs::path root = FreshDir("art_errors");
    WriteText(root / "立ち絵.psd", std::string("8BPS\0\1 not a header", 20));
    // The engine's form, a merged image of 8000 x 8000 declared over a few bytes: the engine's reader
    // refuses it (its data cannot fill the canvas).
    std::vector<uint8_t> huge = {'8',  'B',  'P', 'S', 0,    1,    0, 0, 0, 0, 0, 0, 0, 3, 0, 0,
                                 0x1F, 0x40, 0,   0,   0x1F, 0x40, 0, 8, 0, 3, 0, 0, 0, 0, 0, 0,
                                 0,    0,    0,   0,   0,    0,    0, 1, 1, 2, 3, 4, 5, 6};
    WriteBytes(root / "切れた.psd", huge);
    for (const char* name : {"立ち絵.psd", "切れた.psd"}) {
        SCOPED_TRACE(name);
        ToolResult r = RunTool("lumeno-psd", {"info", (root / name).string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(std::string("lumeno-psd: ") + (root / name).string() + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("SCRIPT"), std::string::npos) << r.err;
        EXPECT_EQ(lumeno::platform::ToCp932(r.err).find('?'), std::string::npos) << r.err;  // valid UTF-8 throughout
    }
}

// The engine plays the built game, and the art tool's file as it is in a game that asks for layers
// only: a group around one red layer shows that layer, without a report but the
// script's end. (A picture of several frames plays them as an animation, so one frame is shown.)
TEST(ArtPictures, EngineShowsTheGroupedLayer) {
    fs::path root = FreshDir("art_engine");
    fs::path src = root / "src";
    WriteText(src / "scr" / "_Open.txt", "bg1 group\nwait 1\n");
    auto file = WriteSourcePsd(W, H,
                               {Divider(SourceLayer::GroupEnd, "</Layer group>"), Solid("red", 0, 0, W, H, kRed),
                                Divider(SourceLayer::GroupFolder, "body")},
                               {});
    WriteBytes(src / "cg" / "group.psd", file);
    fs::path built = root / "built", loose = root / "loose";
    ToolResult b = RunTool("lumeno-build", {src.string(), built.string()});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    b = RunTool("lumeno-build", {"--loose", src.string(), loose.string()});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    WriteBytes(loose / "cg" / "group.psd", file);  // the art tool's bytes, unconverted
    WriteText(loose / "game.cfg", "PsdGroupRecordsAreFrames = 0\n");  // the game asks for layers only
    for (const fs::path& game : {built, loose}) {
        SCOPED_TRACE(game.filename().string());
        fs::create_directories(game / "run");
        auto r = RunEngine(game, {"--until-end", "--seconds", "20", "--dump-frames", (game / "frames").string(),
                                  "--dump-every", "30"});
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(Count(r.log, "\n"), 1u) << r.log;
        EXPECT_NE(r.log.find("最後まで実行しました"), std::string::npos) << r.log;
        fs::path frame = game / "frames" / "frame000030.bmp";
        ASSERT_TRUE(fs::exists(frame));
        EXPECT_EQ(FramePixel(frame, 1, 1), 0xFF0000u);
        EXPECT_EQ(FramePixel(frame, 31, 23), 0xFF0000u);
    }
}
