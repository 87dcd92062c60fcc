// The index of the files an updater carries. The updater's library is not linked into the fuzz
// programs, so its container code is compiled in here.
#include <cstdint>
#include <string>
#include <vector>

#include "updater/payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lumeno::updater;
    PayloadIndex index;
    if (DecodePayloadIndex(std::string_view(reinterpret_cast<const char*>(data), size), &index)) {
        PayloadIndex again;
        if (!DecodePayloadIndex(EncodePayloadIndex(index), &again) || again.entries.size() != index.entries.size())
            __builtin_trap();
    }
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    using namespace lumeno::updater;
    PayloadIndex index;
    index.entries = {{"EXE_DATA", 0, 100}, {"EXE_DATA2", 100, 5}};
    index.edition = "GDI";
    index.engineName = "lumeno";
    seeds->push_back(EncodePayloadIndex(index));
}
