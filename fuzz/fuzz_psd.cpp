// Layered pictures (and the packed form's unpacker) from arbitrary bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/resources/psd.h"
#include "engine/resources/system_error.h"
#include "engine/resources/unpack.h"
#include "tools/lib/psd_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        lumeno::SetSystemErrorSink([](int, const std::string&) {});
        return true;
    }();
    (void)once;
    std::vector<uint8_t> unpacked;
    lumeno::UnpackPacked(data, size, &unpacked);
    CPSD psd;
    if (!psd.LoadMemory(data, size, "fuzz.psd")) return 0;
    // Decode only canvases small enough for a quick run; the checks are the same for large ones.
    if (int64_t(psd.GetWidth()) * psd.GetHeight() > (1 << 20)) return 0;
    std::vector<uint32_t> buf(size_t(psd.GetWidth()) * psd.GetHeight());
    for (int i = 0; i < psd.GetLayerCount() && i < 8; ++i) {
        uint8_t alpha = 0;
        psd.DecodeLayer(reinterpret_cast<uint8_t*>(buf.data()), i, psd.GetWidth() * 4, &alpha);
    }
    psd.DecodeMerged(reinterpret_cast<uint8_t*>(buf.data()), psd.GetWidth() * 4);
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
