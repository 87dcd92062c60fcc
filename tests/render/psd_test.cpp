// Layered pictures: files from our writer (and from ImageMagick when present), the support rules and
// their error numbers, clipping, PackBits overruns and packed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/unpack.h"
#include "engine/resources/system_error.h"
#include "tests/support/machine_tools.h"
#include "tests/support/psd_sources.h"
#include "tools/lib/psd_writer.h"

using lumeno::tools::PsdLayer;
using lumeno::tools::PsdOptions;
using lumeno::tools::WritePsd;

namespace {

struct ErrorLog {
    std::vector<int> numbers;
    ErrorLog() {
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { numbers.push_back(n); });
    }
    ~ErrorLog() { lumeno::SetSystemErrorSink(nullptr); }
};

PsdLayer MakeLayer(int left, int top, int w, int h, uint32_t seed) {
    PsdLayer L;
    L.left = left;
    L.top = top;
    L.width = w;
    L.height = h;
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i) {
        uint32_t a = (i % 5 == 0) ? 0 : (i % 3 == 0 ? 255 : rng() & 255);
        // runs as well as noise so that PackBits uses both kinds of packet
        uint32_t rgb = (i / 4) % 2 ? 0x102030 : (rng() & 0xFFFFFF);
        L.pixels.push_back(a << 24 | rgb);
    }
    return L;
}

// The layer placed on a cleared canvas, as the decoder must deliver it.
std::vector<uint32_t> Expected(const PsdLayer& L, int W, int H) {
    std::vector<uint32_t> out(size_t(W) * H, 0);
    for (int y = 0; y < L.height; ++y)
        for (int x = 0; x < L.width; ++x) {
            int cx = L.left + x, cy = L.top + y;
            if (cx >= 0 && cy >= 0 && cx < W && cy < H) out[size_t(cy) * W + cx] = L.pixels[size_t(y) * L.width + x];
        }
    return out;
}

std::vector<uint32_t> Decode(LayeredImage& psd, int layer, uint8_t* hasAlpha = nullptr) {
    std::vector<uint32_t> buf(size_t(psd.GetWidth()) * psd.GetHeight(), 0);
    uint8_t a = 0;
    psd.DecodeLayer(reinterpret_cast<uint8_t*>(buf.data()), layer, psd.GetWidth() * 4, &a);
    if (hasAlpha) *hasAlpha = a;
    return buf;
}

}  // namespace

TEST(Psd, LayersRoundTripWithClipping) {
    const int W = 40, H = 30;
    // inside, past every edge, and fully outside
    std::vector<PsdLayer> layers = {MakeLayer(3, 4, 20, 10, 1), MakeLayer(-7, -5, 60, 45, 2),
                                    MakeLayer(30, 25, 25, 9, 3), MakeLayer(100, 100, 4, 4, 4)};
    // PackBits, raw, deflated and deflated row differences.
    for (PsdOptions opt :
         {PsdOptions{true, true}, PsdOptions{false, true}, PsdOptions{true, true, 2}, PsdOptions{true, true, 3}}) {
        SCOPED_TRACE(testing::Message() << "rle " << opt.rle << " zip " << opt.zip);
        ErrorLog log;
        auto file = WritePsd(W, H, layers, opt);
        LayeredImage psd;
        ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "cg\\t.psd"));
        EXPECT_TRUE(psd.UsesLayers());
        EXPECT_EQ(psd.GetLayerCount(), 4);
        for (int i = 0; i < 4; ++i) {
            uint8_t alpha = 0;
            EXPECT_EQ(Decode(psd, i, &alpha), Expected(layers[i], W, H)) << "layer " << i;
            EXPECT_EQ(alpha, 1);
        }
        EXPECT_TRUE(log.numbers.empty());
    }
}

// A deflated channel that cannot be inflated to the layer's size is the channel's overrun (970).
TEST(Psd, DamagedDeflatedChannelReports970) {
    PsdLayer L = MakeLayer(0, 0, 6, 5, 7);
    for (int zip : {2, 3}) {
        auto file = WritePsd(6, 5, {L, L}, PsdOptions{true, true, zip});
        // first channel block of layer 0: u16 compression, then the zlib header (0x78 0xDA)
        size_t at = 0;
        for (size_t i = 0; i + 4 < file.size() && !at; ++i)
            if (file[i] == 0 && file[i + 1] == zip && file[i + 2] == 0x78 && file[i + 3] == 0xDA) at = i;
        ASSERT_NE(at, 0u);
        struct Case {
            const char* what;
            std::function<void(std::vector<uint8_t>&)> damage;
        } cases[] = {
            {"bad header", [&](std::vector<uint8_t>& f) { f[at + 2] = 0x00; }},
            {"damaged stream",
             [&](std::vector<uint8_t>& f) { std::fill(f.begin() + at + 4, f.begin() + at + 12, 0xFF); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " zip " << zip);
            auto bad = file;
            c.damage(bad);
            ErrorLog log;
            LayeredImage psd;
            ASSERT_TRUE(psd.LoadMemory(bad.data(), bad.size(), "x"));
            Decode(psd, 0);
            EXPECT_EQ(log.numbers, std::vector<int>{970});
        }
    }
}

TEST(Psd, SingleLayerUsesMergedImageOpaque) {
    ErrorLog log;
    PsdLayer L = MakeLayer(0, 0, 8, 6, 9);
    auto file = WritePsd(8, 6, {L}, PsdOptions{true, false});
    LayeredImage psd;
    ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "x"));
    EXPECT_FALSE(psd.UsesLayers());
    EXPECT_EQ(psd.GetLayerCount(), 1);
    uint8_t alpha = 9;
    auto px = Decode(psd, 0, &alpha);
    EXPECT_EQ(alpha, 0);
    for (int i = 0; i < 48; ++i) {
        uint32_t a = L.pixels[i] >> 24;
        EXPECT_EQ(px[i] >> 24, 255u);
        if (a == 255) EXPECT_EQ(px[i], L.pixels[i]) << i;
    }
}

TEST(Psd, ThreeChannelLayersWithoutTransparencyReport931) {
    ErrorLog log;
    std::vector<PsdLayer> layers = {MakeLayer(0, 0, 4, 4, 1), MakeLayer(0, 0, 4, 4, 2)};
    auto file = WritePsd(4, 4, layers, PsdOptions{true, false});
    LayeredImage psd;
    ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "x"));
    EXPECT_TRUE(psd.UsesLayers());
    auto px = Decode(psd, 1);
    // colours arrive, the frame stays transparent; 886 (layer 0 not four channels), then 931
    EXPECT_EQ(px[1] & 0xFFFFFFu, layers[1].pixels[1] & 0xFFFFFFu);
    EXPECT_EQ(px[1] >> 24, 0u);
    EXPECT_EQ(log.numbers, (std::vector<int>{886, 886, 886, 886, 931}));  // every channel call checks layer 0
}

TEST(Psd, HeaderAndSupportErrors) {
    auto good = WritePsd(4, 4, {MakeLayer(0, 0, 4, 4, 1), MakeLayer(1, 1, 2, 2, 2)}, PsdOptions{});
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        auto f = good;
        for (size_t i = 0; i < bytes.size(); ++i) f[at + i] = bytes[i];
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int error;
    } cases[] = {
        {"empty", {}, 297},
        {"bad version", with(4, {0, 2}), 333},
        {"reserved byte", with(8, {1}), 333},
        {"colour mode", with(24, {0, 4}), 340},
        {"depth", with(22, {0, 16}), 347},
        {"three channels with merged transparency", with(12, {0, 3}), 382},
        {"five channels", with(12, {0, 5}), 382},
        {"zero width", with(18, {0, 0, 0, 0}), 333},
        {"packed, nothing to unpack", {0, 0, 0, 0, 0xFF, 'a'}, 318},
        {"packed garbage", {'P', 'K', 0, 0, 0, 0}, 333},
    };
    for (const auto& c : cases) {
        ErrorLog log;
        LayeredImage psd;
        EXPECT_FALSE(psd.LoadMemory(c.file.data(), c.file.size(), "p")) << c.what;
        ASSERT_EQ(log.numbers.size(), 1u) << c.what;
        EXPECT_EQ(log.numbers[0], c.error) << c.what;
    }
    // The channel report names the counts.
    std::string text;
    lumeno::SetSystemErrorSink([&](int, const std::string& t) { text = t; });
    LayeredImage psd;
    auto f = with(12, {0, 3});
    psd.LoadMemory(f.data(), f.size(), "cg\\a.psd");
    lumeno::SetSystemErrorSink(nullptr);
    EXPECT_NE(text.find("cg\\a.psd"), std::string::npos);
    EXPECT_NE(text.find("true"), std::string::npos);
    EXPECT_EQ(text.rfind("SCRIPT (382)\n", 0), 0u);
}

// A 4 x 2 layer in PackBits, its rows as repeat runs or as literal runs: a packet that ends exactly at
// the row end is fine; one byte more in the first row is an overrun (970) even though the second row's
// bytes follow, and the frame keeps what was written.
TEST(Psd, PackBitsRunsAtRowEnd) {
    struct Case {
        const char* what;
        uint32_t alpha[4];         // the transparency channel, the first block of layer 0
        std::vector<uint8_t> row;  // its packed row as our writer packs it
        uint8_t overrun;           // the packet's count byte made one longer
    } cases[] = {
        {"repeat", {0xFF, 0xFF, 0xFF, 0xFF}, {0xFD, 0xFF}, 0xFC},
        {"literal", {0x10, 0x20, 0x30, 0x40}, {0x03, 0x10, 0x20, 0x30, 0x40}, 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PsdLayer L = MakeLayer(0, 0, 4, 2, 5);
        for (int x = 0; x < 8; ++x) L.pixels[x] = c.alpha[x % 4] << 24 | 0x112233;
        auto file = WritePsd(4, 2, {L, L}, PsdOptions{true, true});
        // u16 compression 1, a u16 byte count per row, then the rows
        const uint8_t n = uint8_t(c.row.size());
        std::vector<uint8_t> block = {0, 1, 0, n, 0, n};
        block.insert(block.end(), c.row.begin(), c.row.end());
        block.insert(block.end(), c.row.begin(), c.row.end());
        auto it = std::search(file.begin(), file.end(), block.begin(), block.end());
        ASSERT_NE(it, file.end());
        const size_t count = size_t(it - file.begin()) + 6;
        {
            ErrorLog log;
            LayeredImage psd;
            ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "x"));
            auto px = Decode(psd, 0);
            for (int x = 0; x < 8; ++x) EXPECT_EQ(px[x], L.pixels[x]) << x;
            EXPECT_TRUE(log.numbers.empty());
        }
        file[count] = c.overrun;
        ErrorLog log;
        LayeredImage psd;
        ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "x"));
        Decode(psd, 0);
        EXPECT_EQ(log.numbers, std::vector<int>{970});
    }
}

TEST(Psd, PackedFileLoads) {
    auto plain = WritePsd(16, 8, {MakeLayer(0, 0, 16, 8, 1), MakeLayer(2, 2, 5, 5, 2)}, PsdOptions{});
    auto packed = lumeno::tools::PackLzss(plain.data(), plain.size());
    ErrorLog log;
    LayeredImage a, b;
    ASSERT_TRUE(a.LoadMemory(plain.data(), plain.size(), "x"));
    ASSERT_TRUE(b.LoadMemory(packed.data(), packed.size(), "x"));
    EXPECT_EQ(Decode(a, 1), Decode(b, 1));
    // Packed bytes that do not unpack to a layered picture are refused.
    std::vector<uint8_t> junk = {16, 0, 0, 0, 0xFF, 'n', 'o', 't', ' ', 'p', 's', 'd', '!'};
    LayeredImage c;
    EXPECT_FALSE(c.LoadMemory(junk.data(), junk.size(), "x"));
    EXPECT_EQ(log.numbers, std::vector<int>{333});
}

// A real outside writer: ImageMagick writes a layered file from PNG inputs when it is installed.
TEST(Psd, ImageMagickLayeredFile) {
    LUMENO_NEED_TOOL(lumeno::testing::HaveTool("convert"), "ImageMagick (convert)");
    auto dir = std::filesystem::temp_directory_path() / ("lumeno_psd_im_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string d = dir.string();
    std::string cmd = "cd '" + d +
                      "' && convert -size 32x24 xc:'rgba(255,0,0,1)' a.png && convert -size 32x24 xc:none -fill "
                      "'rgba(0,0,255,1)' -draw 'rectangle 4,6 11,13' b.png && convert -size 32x24 xc:'rgba(0,255,0,1)' "
                      "m.png && for c in RLE Zip; do convert m.png a.png b.png -type TrueColorAlpha -compress $c "
                      "layered-$c.psd; done";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* compression : {"RLE", "Zip"}) {
        SCOPED_TRACE(compression);
        std::ifstream in(d + "/layered-" + compression + ".psd", std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
        ErrorLog log;
        LayeredImage psd;
        ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "im.psd"));
        EXPECT_EQ(psd.GetWidth(), 32);
        EXPECT_EQ(psd.GetHeight(), 24);
        ASSERT_GE(psd.GetLayerCount(), 2);
        auto first = Decode(psd, 0);
        EXPECT_EQ(first[0] & 0xFFFFFFu, 0xFF0000u);
        auto second = Decode(psd, 1);
        // the blue rectangle, wherever ImageMagick cropped the layer to
        EXPECT_EQ(second[8 * 32 + 6] & 0xFFFFFFu, 0x0000FFu);
        EXPECT_EQ(second[8 * 32 + 6] >> 24, 255u);
        EXPECT_EQ(second[20 * 32 + 20] >> 24, 0u);
        EXPECT_TRUE(log.numbers.empty());
    }
    std::filesystem::remove_all(dir);
}

// An art tool's file without a Background layer: three channels in the header, a positive layer
// count, every layer with its transparency channel first, PackBits, a correct merged image, and a
// group whose zero-sized divider is the bottom record and whose folder record follows its layers.
// With PsdGroupRecordsAreFrames = 0 the group records, which hold no pixels, are no frames: frame 0
// is the bottom layer. By default they stay frames, as existing games number them.
TEST(Psd, GroupRecordsAreNoFrames) {
    using lumeno::testing::Divider;
    using lumeno::testing::Solid;
    using lumeno::testing::SourceLayer;
    const int W = 16, H = 12;
    SourceLayer hidden = Solid("hidden", 8, 1, 6, 6, 0x8000FF00u);
    hidden.hidden = true;
    std::vector<SourceLayer> layers = {
        Divider(SourceLayer::GroupEnd, "</Layer group>"),
        Solid("red", 0, 0, W, H, 0xFFFF0000u),
        Solid("blue", 2, 3, 5, 4, 0xFF0000FFu),
        Divider(SourceLayer::GroupFolder, "body"),
        hidden,
        Solid("top", 4, 4, 3, 3, 0xFFFFFFFFu),
    };
    auto file = lumeno::testing::WriteSourcePsd(W, H, layers, {});
    lumeno::GameCfg().LoadFromText("PsdGroupRecordsAreFrames = 0\n");
    {
        ErrorLog log;
        LayeredImage psd;
        ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "cg\\art.psd"));
        EXPECT_TRUE(psd.UsesLayers());
        ASSERT_EQ(psd.GetLayerCount(), 4);
        auto red = Decode(psd, 0);
        EXPECT_EQ(red[0], 0xFFFF0000u);
        EXPECT_EQ(red[W * H - 1], 0xFFFF0000u);
        auto blue = Decode(psd, 1);
        EXPECT_EQ(blue[3 * W + 2], 0xFF0000FFu);
        EXPECT_EQ(blue[0], 0u);
        EXPECT_EQ(Decode(psd, 2)[1 * W + 8], 0x8000FF00u);  // hidden layers are frames like any other
        EXPECT_EQ(Decode(psd, 3)[4 * W + 4], 0xFFFFFFFFu);
        EXPECT_TRUE(log.numbers.empty());
    }
    lumeno::GameCfg().Clear();  // by default every record is a frame, as existing games number them
    ErrorLog log;
    LayeredImage psd;
    ASSERT_TRUE(psd.LoadMemory(file.data(), file.size(), "cg\\art.psd"));
    EXPECT_EQ(psd.GetLayerCount(), 6);
    EXPECT_EQ(Decode(psd, 0), std::vector<uint32_t>(W * H, 0u));
    EXPECT_EQ(Decode(psd, 1)[0], 0xFFFF0000u);
    lumeno::GameCfg().Clear();
    EXPECT_TRUE(log.numbers.empty());
}

// A picture file is judged by its head before it is read or unpacked: what cannot be a picture of at
// most 8192 a side is refused with only its head read; real pictures, plain or packed, still read.
TEST(Psd, APictureThatCannotBeOneIsRefusedBeforeItIsRead) {
    namespace fs = std::filesystem;
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("lumeno_picture_head_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "cg");
    fs::current_path(dir);
    auto plain = WritePsd(16, 8, {MakeLayer(0, 0, 16, 8, 1)}, PsdOptions{});
    auto packed = lumeno::tools::PackLzss(plain.data(), plain.size());
    std::vector<uint8_t> wide = plain;
    wide[18] = 0, wide[19] = 0, wide[20] = 0x23, wide[21] = 0x28;  // 9000 wide
    std::vector<uint8_t> random(4 << 20);
    std::mt19937 rng(5);
    for (auto& b : random) b = uint8_t(rng());
    std::vector<uint8_t> huge = packed;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // "unpacks to 4 GB"
    std::vector<uint8_t> tallBmp(64, 0);
    tallBmp[0] = 'B', tallBmp[1] = 'M', tallBmp[18] = 8, tallBmp[22] = 0x10, tallBmp[23] = 0x27;  // 10000 high
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
    } cases[] = {
        {"plain", plain, true},   {"packed", packed, true},      {"too wide", wide, false},
        {"random", random, false}, {"huge unpacked", huge, false}, {"tall bitmap", tallBmp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "cg" / "p.psd", std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        std::vector<uint8_t> out;
        const auto source = lumeno::ReadPictureFile("cg\\p.psd", "", &out);
        EXPECT_EQ(source == lumeno::PictureSource::Disk, c.read);
        EXPECT_EQ(out.size(), c.read ? c.bytes.size() : 0u);
    }
    fs::current_path(old);
    fs::remove_all(dir);
}
