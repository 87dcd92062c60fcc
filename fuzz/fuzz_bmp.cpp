// BMP pictures (24-bit, 8-bit with palette, RLE8, packed) from arbitrary bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/render/dibitmap.h"
#include "engine/resources/system_error.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        lumeno::SetSystemErrorSink([](int, const std::string&) {});
        lumeno::Engine().renderMode = lumeno::RenderModeKind::Gdi;
        return true;
    }();
    (void)once;
    // Large declared sizes are legal pictures; keep runs quick by skipping their pixel work.
    if (size >= 26 && data[0] == 'B' && data[1] == 'M') {
        int64_t w = int32_t(data[18] | data[19] << 8 | data[20] << 16 | uint32_t(data[21]) << 24);
        int64_t h = int32_t(data[22] | data[23] << 8 | data[24] << 16 | uint32_t(data[25]) << 24);
        if (h < 0) h = -h;
        if (w * h > (1 << 22)) return 0;
    }
    CDIBitmap bmp;
    bmp.LoadBmpMemory(data, size, "fuzz.bmp");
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
