// lumeno-psd: makes the engine's layered pictures.
//   lumeno-psd create [--raw] [--no-alpha] [--pack] [--scramble] [--size WxH] OUT.psd LAYER...
//       LAYER is IMAGE.png[@X,Y] or IMAGE.rgba:WxH[@X,Y] (raw 8-bit R,G,B,A rows). The canvas is the
//       first layer's size unless --size is given. --raw writes uncompressed channels, --no-alpha
//       three-channel layers (a single such layer is shown through the merged image), --pack the
//       packed form, --scramble the head scrambling of pictures stored in the image archive.
//   lumeno-psd info FILE.psd        canvas, how the engine will read it, and one line per layer: its
//       frame number (the cell a script selects), name, rectangle, channels, compression, visibility
//   lumeno-psd scramble IN OUT      head scrambling for the image archive (psd or bmp by extension)
//   lumeno-psd demo DIR             the demo game's pictures (archive-ready: heads scrambled)
// --config FILE (anywhere): the game's game.cfg, whose PsdHeadKey and BmpHeadKey scramble the heads.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "lumeno_version.h"
#include "engine/common/ascii.h"
#include "engine/common/gameconfig.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_source.h"
#include "tools/lib/psd_writer.h"
#include "tools/lib/tool_messages.h"
#include "tools/lib/tool_config.h"

using lumeno::tools::PsdLayer;

namespace {

// Prints the usage to standard output and returns 0, so help that is asked for counts as success,
// while wrong arguments go through Usage instead.
int Help() {
    std::fprintf(stdout,
                 "usage: lumeno-psd create [--raw] [--no-alpha] [--pack] [--scramble] [--size WxH] OUT.psd "
                 "LAYER...\n       lumeno-psd info FILE.psd\n       lumeno-psd scramble IN OUT\n"
                 "       lumeno-psd demo DIR\n  LAYER: IMAGE.png[@X,Y] or IMAGE.rgba:WxH[@X,Y]\n"
                 "  --config FILE: the game's game.cfg (PsdHeadKey, BmpHeadKey) for --scramble and scramble\n");
    return 0;
}

int Usage(const std::string& what) { return lumeno::tools::UsageError("lumeno-psd", what); }

// Canvas, the engine's reading, and the layers with the frame each becomes.
int Info(const std::string& path) {
    std::vector<uint8_t> data;
    if (!lumeno::pack::ReadWholeFile(path, &data))
        return std::fprintf(stderr, "lumeno-psd: %s: cannot read the file\n", path.c_str()), 1;
    std::vector<uint8_t> plain = data;
    // When the file lacks the 8BPS signature, three readings are tried in order: a copy passed
    // through ScrambleHead with PsdHeadKey, then the untouched bytes unpacked, then that scrambled
    // copy unpacked. If none works, plain stays the file as read and ReadSourcePsd reports the
    // error.
    if (!(plain.size() >= 4 && std::memcmp(plain.data(), "8BPS", 4) == 0)) {
        std::vector<uint8_t> unpacked;
        std::vector<uint8_t> copy = data;
        // Finish packs before it scrambles, so a file made with both --pack and --scramble is
        // recognised only by the third reading.
        lumeno::ScrambleHead(copy.data(), copy.size(), lumeno::PsdHeadKey());
        if (copy.size() >= 4 && std::memcmp(copy.data(), "8BPS", 4) == 0) plain = copy;
        else if (lumeno::UnpackPacked(data.data(), data.size(), &unpacked)) plain = unpacked;
        else if (lumeno::UnpackPacked(copy.data(), copy.size(), &unpacked)) plain = unpacked;
    }
    lumeno::tools::SourcePsd src;
    std::string error;
    if (!lumeno::tools::ReadSourcePsd(plain, false, &src, &error))
        return std::fprintf(stderr, "lumeno-psd: %s: %s\n", path.c_str(), error.c_str()), 1;
    // PsdHiddenLayers is compared with "drop" without regard to case. Only that setting, together
    // with a non-empty gap, takes frame numbers away from hidden layers below.
    const bool dropHidden = lumeno::AsciiCaseCompare(lumeno::GameCfg().GetString("PsdHiddenLayers").c_str(), "drop") == 0;
    // An empty gap means the engine loads these bytes as they are. Otherwise gap describes what
    // lumeno-build changes, and the listing numbers frames as in the converted picture.
    std::string gap = lumeno::tools::EngineFormGap(src, dropHidden);
    std::printf("%s: %dx%d, %d-bit %s%s, %zu layer record(s)\n", path.c_str(), src.width, src.height, src.depth,
                src.mode == 1 ? "grey" : "RGB", src.version == 2 ? ", large document (PSB)" : "", src.layers.size());
    if (gap.empty()) {
        LayeredImage psd;
        lumeno::tools::PrintDecoderErrors("lumeno-psd", path);
        // LoadMemory gets the decoded bytes rather than the file as stored, so the frame count
        // printed is that of the plain picture.
        if (!psd.LoadMemory(plain.data(), plain.size(), path.c_str())) return 1;
        std::printf("the engine reads %d frame(s) from its %s\n", psd.GetLayerCount(),
                    psd.UsesLayers() ? "layers" : "merged image");
    } else {
        std::printf("lumeno-build converts it (%s); the frame numbers below are those of the converted picture\n",
                    gap.c_str());
    }
    std::printf("frame  name  rectangle  channels  compression  visibility\n");
    // With no gap, every layer record takes the next number, group records included. With a gap,
    // any non-pixel record gets "-", and so does a hidden layer when dropHidden is set, and the
    // counter skips them. Records pixel, group end, pixel with a gap print 0, -, 1.
    int frame = 0;
    for (const auto& L : src.layers) {
        bool hidden = L.hidden || L.hiddenByGroup;
        std::string number;
        if (!gap.empty() && L.kind != lumeno::tools::SourcePsdLayer::Pixels) number = "-";
        else if (!gap.empty() && hidden && dropHidden) number = "-";
        else number = std::to_string(frame++);
        std::string channels, compression;
        // Channel ids are joined by commas. A compression name already in the string is not added
        // again, names are joined by '/', and a channel without a compression entry counts as "?".
        for (size_t k = 0; k < L.channelIds.size(); ++k) {
            channels += (k ? "," : "") + std::to_string(L.channelIds[k]);
            const char* c = k < L.compressions.size() ? lumeno::tools::CompressionName(L.compressions[k]) : "?";
            if (compression.find(c) == std::string::npos)
                compression += (compression.empty() ? "" : "/") + std::string(c);
        }
        const char* kind = L.kind == lumeno::tools::SourcePsdLayer::GroupEnd      ? " (group end)"
                           : L.kind == lumeno::tools::SourcePsdLayer::GroupFolder ? " (group)"
                                                                                  : "";
        // A layer's own hidden flag wins over the group's, so a layer hidden both ways prints
        // "hidden".
        std::printf("%s  \"%s\"%s  %d,%d %dx%d  %s  %s  %s\n", number.c_str(), L.name.c_str(), kind, L.left, L.top,
                    L.Width(), L.Height(), channels.empty() ? "none" : channels.c_str(),
                    compression.empty() ? "-" : compression.c_str(),
                    L.hidden          ? "hidden"
                    : L.hiddenByGroup ? "hidden (group)"
                                      : "visible");
    }
    // A file with no layer records is listed as its merged image alone, frame 0.
    if (src.layers.empty()) std::printf("0  (the merged image)\n");
    return 0;
}

// Only s is lowered before comparing; suffix is used as given, so it must be written in lower
// case. "X.PNG" matches ".png" but never ".PNG".
bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// Fills L from one LAYER word. Both branches pack R,G,B,A bytes as A<<24|R<<16|G<<8|B; bytes
// 10,20,30,255 become 0xFF0A141E.
bool ReadLayer(std::string spec, PsdLayer* L) {
    // The @X,Y tail is cut off only when both numbers parse, so a name containing '@' without them
    // stays whole and the offset keeps its earlier value.
    size_t at = spec.rfind('@');
    if (at != std::string::npos && std::sscanf(spec.c_str() + at + 1, "%d,%d", &L->left, &L->top) == 2)
        spec.resize(at);
    size_t colon = spec.rfind(':');
    // The raw form needs a name ending in .rgba before the last ':'. The size must be two positive
    // numbers and the file at least W*H*4 bytes; any bytes past that are ignored.
    if (colon != std::string::npos && EndsWith(spec.substr(0, colon), ".rgba")) {
        if (std::sscanf(spec.c_str() + colon + 1, "%dx%d", &L->width, &L->height) != 2 || L->width <= 0 ||
            L->height <= 0)
            return false;
        std::vector<uint8_t> raw;
        if (!lumeno::pack::ReadWholeFile(spec.substr(0, colon), &raw) ||
            raw.size() < size_t(L->width) * L->height * 4)
            return false;
        for (size_t i = 0; i < size_t(L->width) * L->height; ++i)
            L->pixels.push_back(uint32_t(raw[i * 4 + 3]) << 24 | uint32_t(raw[i * 4]) << 16 |
                                uint32_t(raw[i * 4 + 1]) << 8 | raw[i * 4 + 2]);
        // The raw layer's name drops the :WxH part; a PNG layer is named by its whole path with
        // the offset removed.
        L->name = spec.substr(0, colon);
        return true;
    }
    int n = 0;
    // Four components are requested whatever the PNG holds, so the buffer is always RGBA and n is
    // not consulted.
    unsigned char* px = stbi_load(spec.c_str(), &L->width, &L->height, &n, 4);
    if (!px) return false;
    for (size_t i = 0; i < size_t(L->width) * L->height; ++i)
        L->pixels.push_back(uint32_t(px[i * 4 + 3]) << 24 | uint32_t(px[i * 4]) << 16 | uint32_t(px[i * 4 + 1]) << 8 |
                            px[i * 4 + 2]);
    stbi_image_free(px);
    L->name = spec;
    return true;
}

// The key is applied only when scramble is set. Packing comes first, so the scrambled head is that
// of the packed stream.
std::vector<uint8_t> Finish(std::vector<uint8_t> file, bool pack, bool scramble, const std::string& key) {
    if (pack) file = lumeno::tools::PackLzss(file.data(), file.size());
    if (scramble) lumeno::ScrambleHead(file.data(), file.size(), key);
    return file;
}

// --- demo pictures --------------------------------------------------------------------------------

uint32_t Rgb(int r, int g, int b, int a = 255) {
    // Each component is clamped to 0..255 before packing, so Rgb(300,-5,0) gives 0xFFFF0000; alpha
    // defaults to opaque.
    auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

PsdLayer Background() {
    PsdLayer L{0, 0, 1024, 600, {}, "background"};
    L.pixels.resize(1024 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) {
            uint32_t p;
            if (y < 380) {  // evening sky
                // t runs from 0 at the top to 254 at y=379, so red climbs 60→250, green 80→164 and
                // blue falls 160→76.
                int t = y * 255 / 380;
                p = Rgb(60 + t * 3 / 4, 80 + t / 3, 160 - t / 3);
            } else {  // hills and a path
                // The hill line swings 18 pixels about y=380 with a period of about 565 pixels,
                // and earth fills above it. The path's half-width is twice the depth below 380; at
                // y=400 it covers x 473..551. Grass green varies 120..128.
                int hill = 380 + int(18 * std::sin(x / 90.0));
                bool path = std::abs(x - 512) < (y - 380) * 2;
                p = y < hill ? Rgb(200, 150, 120) : path ? Rgb(190, 170, 130) : Rgb(70, 120 + (x * 7 + y * 3) % 9, 60);
            }
            // The moon is tested last, so it covers whatever was drawn within 40 pixels of
            // (800,120).
            double d = std::hypot(x - 800, y - 120);
            if (d < 40) p = Rgb(255, 240, 200);  // the moon
            L.pixels[size_t(y) * 1024 + x] = p;
        }
    return L;
}

// A simple figure; expression 0 smiles, 1 looks surprised.
PsdLayer Character(int expression) {
    const int W = 400, H = 600;
    // The layer starts fully transparent (all zero), so only the painted shapes cover what lies
    // beneath.
    PsdLayer L{0, 0, W, H, std::vector<uint32_t>(size_t(W) * H, 0), expression ? "surprised" : "smile"};
    // put drops points outside the 400x600 layer, so shapes may run past its edges.
    auto put = [&](int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < W && y < H) L.pixels[size_t(y) * W + x] = c;
    };
    auto ellipse = [&](int cx, int cy, int rx, int ry, uint32_t c) {
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x) {
                double dx = double(x - cx) / rx, dy = double(y - cy) / ry, d = dx * dx + dy * dy;
                // A point is inside when dx²+dy² ≤ 1. The outer band, above 0.92, keeps the colour
                // but takes alpha 0xA0, softening the rim.
                if (d <= 1.0) put(x, y, d > 0.92 ? (c & 0x00FFFFFF) | 0xA0000000u : c);
            }
    };
    // The dress is a trapezoid whose half-width grows from 70 at y=250 to 186 at y=599.
    for (int y = 250; y < 600; ++y) {  // dress
        int half = 70 + (y - 250) / 3;
        for (int x = 200 - half; x < 200 + half; ++x) put(x, y, Rgb(90, 110, 200));
    }
    // Later shapes overwrite earlier ones: the face lies over the hair, and the features lie over
    // the face.
    ellipse(200, 160, 95, 110, Rgb(60, 40, 30));   // hair
    ellipse(200, 175, 75, 85, Rgb(250, 220, 200));  // face
    if (expression == 0) {
        ellipse(170, 165, 9, 4, Rgb(40, 30, 30));
        ellipse(230, 165, 9, 4, Rgb(40, 30, 30));
        // The mouth curve y=215+(x-200)²/80 is at 215 in the middle and 220 at x=180 and x=220.
        for (int x = 180; x <= 220; ++x) put(x, 215 + (x - 200) * (x - 200) / 80, Rgb(180, 60, 60));
    } else {
        // Eyes 12 pixels tall instead of 4 and a round mouth make the second expression.
        ellipse(170, 165, 9, 12, Rgb(40, 30, 30));
        ellipse(230, 165, 9, 12, Rgb(40, 30, 30));
        ellipse(200, 220, 8, 10, Rgb(150, 50, 50));
    }
    return L;
}

int Demo(const std::string& dir) {
    const std::string& key = lumeno::PsdHeadKey();
    // Neither demo picture is packed; both have their heads scrambled with PsdHeadKey. The
    // character file holds the two expressions in the order smile, then surprised.
    auto bg = Finish(lumeno::tools::WritePsd(1024, 600, {Background()}, {true, false}), false, true, key);
    auto ch = Finish(lumeno::tools::WritePsd(400, 600, {Character(0), Character(1)}, {true, true}), false, true, key);
    // When bg01.psd cannot be written, ch01.psd is not tried; a bg01.psd already written stays
    // when ch01.psd fails.
    if (!lumeno::pack::WriteWholeFile(dir + "/bg01.psd", bg) || !lumeno::pack::WriteWholeFile(dir + "/ch01.psd", ch)) {
        std::fprintf(stderr, "lumeno-psd: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (lumeno::PrintVersionIfAsked(argc, argv, "lumeno-psd")) return 0;
    lumeno::tools::PrintDecoderErrors("lumeno-psd", "");
    std::vector<std::string> args(argv, argv + argc);
    lumeno::tools::ToolConfig config;
    std::string configError;
    // Take edits args in place, and everything below sees only the words it leaves.
    if (!config.Take(&args, &configError)) return Usage(configError);
    // argv is rebuilt over the kept strings so indexes match a command line without --config. The
    // pointers stay valid only while args is not changed.
    std::vector<char*> kept;
    for (auto& a : args) kept.push_back(a.data());
    argc = int(kept.size());
    argv = kept.data();
    if (argc < 2) return Usage("give a command: create, info, scramble or demo");
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") return Help();
    // A known command with the wrong number of words falls through to the usage message further
    // down.
    if (cmd == "demo" && argc == 3) return Demo(argv[2]);
    if (cmd == "scramble" && argc == 4) {
        std::vector<uint8_t> data;
        if (!lumeno::pack::ReadWholeFile(argv[2], &data))
            return std::fprintf(stderr, "lumeno-psd: %s: cannot read the file\n", argv[2]), 1;
        // The key follows the input's extension (.bmp in any case selects BmpHeadKey, anything
        // else PsdHeadKey); the output name is not consulted.
        lumeno::ScrambleHead(data.data(), data.size(),
                             EndsWith(argv[2], ".bmp") ? lumeno::BmpHeadKey() : lumeno::PsdHeadKey());
        return lumeno::pack::WriteWholeFile(argv[3], data) ? 0 : 1;
    }
    if (cmd == "info" && argc == 3) return Info(argv[2]);
    if (cmd == "info" || cmd == "scramble" || cmd == "demo")
        return Usage("\"" + cmd + "\" takes " +
                     (cmd == "scramble" ? "two files (IN OUT)"
                      : cmd == "info"   ? "one file"
                                        : "one folder"));
    if (cmd != "create") return Usage("unknown command \"" + cmd + "\"");
    lumeno::tools::PsdOptions opt;
    bool pack = false, scramble = false;
    int width = 0, height = 0, i = 2;
    // Options are read only up to the first word not starting with '-', so in "create out.psd
    // --raw" the --raw would be taken as a layer.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string a = argv[i];
        if (a == "--raw") opt.rle = false;
        else if (a == "--no-alpha") opt.transparency = false;
        else if (a == "--pack") pack = true;
        else if (a == "--scramble") scramble = true;
        else if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) ++i;
        else return Usage("unknown option \"" + a + "\" for create");
    }
    if (argc - i < 2) return Usage("create needs the file to write and at least one layer");
    std::string out = argv[i++];
    std::vector<PsdLayer> layers;
    for (; i < argc; ++i) {
        PsdLayer L;
        if (!ReadLayer(argv[i], &L))
            return std::fprintf(stderr, "lumeno-psd: %s: cannot read the layer (a PNG, or IMAGE.rgba:WxH)\n", argv[i]),
                   1;
        layers.push_back(std::move(L));
    }
    // If either side is missing or not positive, both come from the first layer's offset plus
    // size: 640x480 placed @10,20 gives 650x500.
    if (width <= 0 || height <= 0) {
        width = layers[0].left + layers[0].width;
        height = layers[0].top + layers[0].height;
    }
    if (width > LayeredImage::kMaxSide || height > LayeredImage::kMaxSide) return std::fprintf(stderr, "lumeno-psd: canvas too large\n"), 1;
    // The head key is passed on every create but used only with --scramble.
    auto file = Finish(lumeno::tools::WritePsd(width, height, layers, opt), pack, scramble, lumeno::PsdHeadKey());
    if (!lumeno::pack::WriteWholeFile(out, file)) return std::fprintf(stderr, "lumeno-psd: cannot write %s\n", out.c_str()), 1;
    return 0;
}
