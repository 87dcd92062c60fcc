// BMP pictures (24-bit, 8-bit with palette, RLE8, packed) from arbitrary bytes. A picture that loads
// is one frame of the size its header declares, within the side limit and within what its data can
// fill; a refused one says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/render/surface.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "fuzz/oracles.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

using lumeno::fuzz::Check;

namespace {
int32_t Le32(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        lumeno::SetSystemErrorSink([](int, const std::string& text) { lumeno::fuzz::CheckReportText(text); });
        lumeno::Engine().renderMode = lumeno::RenderMode::Software;
        return true;
    }();
    (void)once;
    // Large declared sizes are legal pictures; keep runs quick by skipping their pixel work.
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        int64_t w = Le32(data + 18), h = Le32(data + 22);
        if (h < 0) h = -h;
        if (w * h > (1 << 22)) return 0;
    }
    Surface bmp;
    lumeno::ResetLastSystemError();
    if (!bmp.LoadBmpMemory(data, size, "fuzz.bmp")) {
        Check(lumeno::LastSystemErrorNumber() != 0);  // never refused in silence
        return 0;
    }
    // The file the loader read: the bytes as they are, or what they unpack to.
    std::vector<uint8_t> unpacked;
    const uint8_t* file = data;
    size_t fileSize = size;
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        Check(lumeno::UnpackPacked(data, size, &unpacked));
        file = unpacked.data();
        fileSize = unpacked.size();
    }
    Check(fileSize >= 54);
    const int w = bmp.GetWidth(), h = bmp.GetHeight();
    Check(bmp.GetFrameCount() == 1);
    Check(w >= 1 && w <= LayeredImage::kMaxSide && h >= 1 && h <= LayeredImage::kMaxSide);
    Check(w == Le32(file + 18) && h == std::abs(int64_t(Le32(file + 22))));
    const uint32_t pixelOffset = uint32_t(Le32(file + 10));
    Check(LayeredImage::DataCanFill(fileSize > pixelOffset ? fileSize - pixelOffset : 0, uint64_t(w), uint64_t(h), 1));
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    using namespace lumeno::tools;
    std::vector<uint32_t> px(5 * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 0x030507);
    std::vector<uint8_t> idx = {1, 1, 1, 1, 2, 3, 4, 5, 5, 5, 0, 0, 0, 7, 7, 1, 2, 3, 4, 5};
    std::vector<uint32_t> pal = {0, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x123456, 0x654321};
    auto add = [&](const std::vector<uint8_t>& v) { seeds->emplace_back(v.begin(), v.end()); };
    add(WriteBmp24(5, 3, px));
    add(WriteBmp8(5, 4, idx, pal, false));
    add(WriteBmp8(5, 4, idx, pal, true));
    auto b = WriteBmp24(5, 3, px);
    add(PackLzss(b.data(), b.size()));
}
