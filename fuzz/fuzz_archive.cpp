// Archive tables and entries from untrusted bytes: opening, lookups and reads must stay inside the
// file and never crash, whatever count, offsets, sizes and names claim.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/resources/arcfile.h"
#include "platform/file.h"
#include "tools/lib/archive_writer.h"

namespace {

const std::string& TempPath() {
    static const std::string path = "/tmp/lumeno-fuzz-archive-" + std::to_string(lumeno::platform::ProcessId()) + ".dat";
    return path;
}

void Exercise(CArcFile& arc, uint32_t fileSize) {
    std::vector<uint8_t> data;
    const int32_t count = arc.GetCount();
    for (int32_t i = 0; i < count && i < 256; ++i) {
        const char* name = arc.GetName(i);
        if (!name) __builtin_trap();
        std::string path = std::string("x\\") + name;
        if (arc.Read(path.c_str(), &data) && data.size() > fileSize) __builtin_trap();
        if (arc.SelectIndex(i)) {
            uint8_t buf[64];
            int32_t n = arc.Read(buf, sizeof buf);
            if (n < 0 || static_cast<uint32_t>(n) > arc.GetSize()) __builtin_trap();
        }
    }
    arc.Find("noslash");
    arc.Find("x\\");
    arc.Read("x\\a", &data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string& path = TempPath();
    if (!lumeno::pack::WriteWholeFile(path, std::span<const uint8_t>(data, size))) return 0;
    CArcFile arc;
    for (bool scrambled : {false, true}) {
        if (arc.Open(path.c_str(), scrambled)) {
            arc.AttachSecond(path.c_str(), !scrambled);
            Exercise(arc, static_cast<uint32_t>(size));
        }
    }
    arc.Close();
    std::remove(path.c_str());
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    std::vector<lumeno::pack::ArchiveInput> entries = {
        {"_Open.scr", {'N', 'a', '\r', '\n'}}, {"bg01.bmp", std::vector<uint8_t>(40, 7)}, {"e", {}}};
    std::vector<uint8_t> plain, scrambled;
    lumeno::pack::BuildArchive(entries, {}, &plain);
    lumeno::pack::BuildArchive(entries, lumeno::ArchiveKey(), &scrambled);
    seeds->emplace_back(plain.begin(), plain.end());
    seeds->emplace_back(scrambled.begin(), scrambled.end());
}
