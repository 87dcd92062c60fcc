// Layered pictures (and the packed form's unpacker) from arbitrary bytes. A picture that loads has
// the size its header declares, within the side limit and within what its data can fill; a refused
// one says why.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "fuzz/oracles.h"
#include "tools/lib/psd_writer.h"

using lumeno::fuzz::Check;

namespace {
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        lumeno::SetSystemErrorSink([](int, const std::string& text) { lumeno::fuzz::CheckReportText(text); });
        return true;
    }();
    (void)once;
    std::vector<uint8_t> unpacked;
    const bool wasPacked = lumeno::UnpackPacked(data, size, &unpacked);
    LayeredImage psd;
    lumeno::ResetLastSystemError();
    if (!psd.LoadMemory(data, size, "fuzz.psd")) {
        Check(lumeno::LastSystemErrorNumber() != 0);  // never refused in silence
        return 0;
    }
    // The document the loader read: the bytes as they are, or what they unpack to.
    const bool plain = size >= 4 && std::memcmp(data, "8BPS", 4) == 0;
    Check(plain || wasPacked);
    const uint8_t* doc = plain ? data : unpacked.data();
    const size_t docSize = plain ? size : unpacked.size();
    Check(docSize >= 26);
    const int w = psd.GetWidth(), h = psd.GetHeight(), layers = psd.GetLayerCount();
    Check(w >= 1 && w <= LayeredImage::kMaxSide && h >= 1 && h <= LayeredImage::kMaxSide);
    Check(uint32_t(w) == Be32(doc + 18) && uint32_t(h) == Be32(doc + 14));
    Check(layers >= 1 && layers <= 32768);
    Check(LayeredImage::DataCanFill(docSize, uint64_t(w), uint64_t(h), uint64_t(layers)));
    // Decode only canvases small enough for a quick run; the checks are the same for large ones.
    if (int64_t(w) * h > (1 << 20)) return 0;
    std::vector<uint32_t> buf(size_t(w) * h);
    for (int i = 0; i < layers && i < 8; ++i) {
        uint8_t alpha = 0;
        psd.DecodeLayer(reinterpret_cast<uint8_t*>(buf.data()), i, w * 4, &alpha);
    }
    psd.DecodeMerged(reinterpret_cast<uint8_t*>(buf.data()), w * 4);
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    using namespace lumeno::tools;
    PsdLayer a{1, 2, 6, 5, std::vector<uint32_t>(30, 0x80FF2010u), "a"};
    PsdLayer b{-2, -1, 9, 4, std::vector<uint32_t>(36, 0xFF00FF00u), "b"};
    for (int i = 0; i < 36; i += 3) b.pixels[i] = 0x12345678u;
    auto add = [&](const std::vector<uint8_t>& v) { seeds->emplace_back(v.begin(), v.end()); };
    add(WritePsd(8, 6, {a, b}, PsdOptions{true, true}));
    add(WritePsd(8, 6, {a, b}, PsdOptions{false, true}));
    add(WritePsd(8, 6, {a}, PsdOptions{true, false}));
    add(WritePsd(8, 6, {a, b}, PsdOptions{true, true, 2}));
    add(WritePsd(8, 6, {a, b}, PsdOptions{true, true, 3}));
    auto packed = WritePsd(8, 6, {a, b}, PsdOptions{true, true});
    add(PackLzss(packed.data(), packed.size()));
}
