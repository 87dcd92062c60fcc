// Save files (state records) through the checked load: an accepted file is the record and survives a
// write and a read, a refused one leaves a fresh record.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/records/state_record.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = [] {
        std::string dir = lumeno::platform::MakeTempFolder("/tmp/lumeno-fuzz-save-XXXXXX");
        if (dir.empty() || !lumeno::platform::ChangeDirectory(dir)) std::abort();
        return true;
    }();
    (void)init;
    FILE* f = std::fopen("Save001.dat", "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    static lumeno::GameState s;
    static const lumeno::GameState fresh;
    // Accepted: the record holds the file's bytes. Refused: the record is a fresh one, nothing of the
    // refused file left in it.
    if (s.ReadChecked("Save001.dat") == lumeno::GameState::ReadResult::Ok) {
        if (std::memcmp(s.data(), data, std::min(size, s.size())) != 0) __builtin_trap();
        // Written again and read back: the same record.
        static lumeno::GameState again;
        if (!s.WriteFile("Save002.dat") || again.ReadChecked("Save002.dat") != lumeno::GameState::ReadResult::Ok ||
            std::memcmp(again.data(), s.data(), s.size()) != 0)
            __builtin_trap();
    } else if (std::memcmp(s.data(), fresh.data(), s.size()) != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    lumeno::GameState s;
    s.SetVarOf('A', 3);
    s.SetFlag(1500, 2);
    s.UpdateChecksum();
    seeds->push_back(std::string(reinterpret_cast<const char*>(s.data()), s.size()));
    seeds->push_back(std::string(reinterpret_cast<const char*>(s.data()), 4000));
}
