// Archive tables and entries from untrusted bytes: opening, lookups and reads must stay inside the
// file and never crash, whatever count, offsets, sizes and names claim. What an archive yields,
// written again by the archive tool's writer, reads back the same.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/resources/archive.h"
#include "fuzz/oracles.h"
#include "platform/file.h"
#include "tools/lib/archive_writer.h"

using lumeno::fuzz::Check;

namespace {

const std::string& TempPath(int which) {
    static const std::string paths[2] = {
        "/tmp/lumeno-fuzz-archive-" + std::to_string(lumeno::platform::ProcessId()) + ".dat",
        "/tmp/lumeno-fuzz-archive-" + std::to_string(lumeno::platform::ProcessId()) + "-again.dat"};
    return paths[which];
}

// The whole data of entry i, read in pieces through the selected-entry reader.
bool ReadEntry(Archive& arc, int32_t i, std::vector<uint8_t>* out) {
    out->clear();
    if (!arc.SelectIndex(i)) return false;
    const uint32_t size = arc.GetSize();
    uint8_t buf[4096];
    while (out->size() < size) {
        int32_t n = arc.Read(buf, sizeof buf);
        if (n <= 0) return false;
        out->insert(out->end(), buf, buf + n);
    }
    Check(arc.Read(buf, sizeof buf) == 0);  // never past the entry's end
    return true;
}

void Exercise(Archive& arc, uint32_t fileSize) {
    std::vector<uint8_t> data;
    const int32_t count = arc.GetCount();
    for (int32_t i = 0; i < count && i < 256; ++i) {
        const char* name = arc.GetName(i);
        Check(name != nullptr);
        std::string path = std::string("x\\") + name;
        if (arc.Read(path.c_str(), &data)) Check(data.size() <= fileSize);
        if (arc.SelectIndex(i)) {
            uint8_t buf[64];
            int32_t n = arc.Read(buf, sizeof buf);
            Check(n >= 0 && static_cast<uint32_t>(n) <= arc.GetSize());
        }
    }
    arc.Find("noslash");
    arc.Find("x\\");
    arc.Read("x\\a", &data);
}

// Every readable entry, written by the archive writer with the same key and opened again: the same
// names in the same order with the same data. Tables the writer refuses (names it does not allow,
// the same name twice) are left out.
void RoundTrip(Archive& arc, bool scrambled) {
    std::vector<lumeno::pack::ArchiveInput> entries;
    size_t total = 0;
    for (int32_t i = 0; i < arc.GetCount() && i < 256; ++i) {
        lumeno::pack::ArchiveInput e;
        if (!ReadEntry(arc, i, &e.data)) continue;
        e.name = arc.GetName(i);
        total += e.data.size();
        if (total > (4u << 20)) return;
        entries.push_back(std::move(e));
    }
    const std::vector<uint8_t> key = scrambled ? lumeno::ArchiveKey() : std::vector<uint8_t>();
    std::vector<uint8_t> bytes;
    if (!lumeno::pack::BuildArchive(entries, key, &bytes)) return;
    const std::string& path = TempPath(1);
    Check(lumeno::pack::WriteWholeFile(path, bytes));
    Archive again;
    Check(again.Open(path.c_str(), scrambled));
    Check(again.GetCount() == int32_t(entries.size()));
    std::vector<uint8_t> data;
    for (size_t i = 0; i < entries.size(); ++i) {
        Check(std::string(again.GetName(int32_t(i))) == entries[i].name);
        Check(ReadEntry(again, int32_t(i), &data) && data == entries[i].data);
        Check(again.Read(("x\\" + entries[i].name).c_str(), &data) && data == entries[i].data);
    }
    again.Close();
    std::remove(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::string& path = TempPath(0);
    if (!lumeno::pack::WriteWholeFile(path, std::span<const uint8_t>(data, size))) return 0;
    Archive arc;
    for (bool scrambled : {false, true}) {
        if (arc.Open(path.c_str(), scrambled)) {
            RoundTrip(arc, scrambled);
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
