// The already-read record file ("SaveXXX.dat") through its loader, lookups and writer. Whatever the
// loader keeps of a file, writing it and reading that back gives the same record: a save and load
// never shifts or loses marks.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/records/read_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReadRecord rl;
    rl.Deserialize(data, size);
    const std::vector<unsigned char> out = rl.Serialize();
    rl.Deserialize(out.data(), out.size());
    if (rl.Serialize() != out) __builtin_trap();
    rl.isRead("scr\\_Open.scr", static_cast<int>(size % 5000) - 10, true);
    rl.unitOfPosition("scr\\a.scr", static_cast<int32_t>(size));
    rl.unitPosition("scr\\a.scr", 3);
    rl.registerUnit("scr\\a.scr", 1, 5);
    return 0;
}

extern "C" void LumenoFuzzSeeds(std::vector<std::string>* seeds) {
    seeds->push_back(std::string("scr\\_Open.scr\0\1\0\1\xff", 19) + std::string("scr\\a.scr\0\xff", 11));
    seeds->push_back(std::string("x\0", 2) + std::string(4100, '\1'));
    // A name longer than a script name can be: its zero byte is not a flag.
    seeds->push_back(std::string(300, 'n') + std::string("\0\1\0\xff\x62\0\1\xff", 8));
}
