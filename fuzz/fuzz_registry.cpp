// The per-user registry store's text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto keys = lumeno::platform::ParseRegistryText(text);
    // What was understood survives a write and a read.
    auto again = lumeno::platform::ParseRegistryText(lumeno::platform::FormatRegistryText(keys));
    if (again.size() != keys.size()) __builtin_trap();
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    seeds->push_back("[Software\\velmora\\game]\nDir=/games/x/\n");
    seeds->push_back("# c\n[A]\r\nx = 1\n[a]\ny=\n");
}
