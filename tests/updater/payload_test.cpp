// The carried-files container: round trip, damage, and reads that never leave the data area.
#include <gtest/gtest.h>

#include "helpers.h"
#include "updater/payload.h"

using namespace lumeno::updater;
using namespace updtest;

namespace {

std::string Le64(uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(char(v >> (8 * i)));
    return s;
}

TEST(Payload, CarriesFilesAfterTheProgram) {
    std::string program = Bytes(777, 1);
    std::vector<PayloadFile> files = {{"EXE_DATA", Bytes(100, 2)}, {"EXE_DATA2", Bytes(3, 3)}};
    std::string path = MakeTempDir() + "/u";
    WriteFile(path, program + BuildPayload(files, "GDI版", "game.bin", program.size()));
    Payload p;
    ASSERT_TRUE(p.Open(path));
    EXPECT_EQ(p.DataStart(), program.size());
    EXPECT_EQ(p.Index().edition, "GDI版");
    EXPECT_EQ(p.Index().engineName, "game.bin");
    EXPECT_EQ(p.Find("EXE_DATA3"), nullptr);
    for (const auto& f : files) {
        const PayloadEntry* e = p.Find(f.name);
        ASSERT_NE(e, nullptr);
        std::string got(e->size + 10, '\0');
        ASSERT_EQ(p.Read(*e, 0, got.data(), got.size()), f.data.size());
        EXPECT_EQ(got.substr(0, f.data.size()), f.data);
        char c;
        EXPECT_EQ(p.Read(*e, e->size, &c, 1), 0u);
    }
    // A program without carried files carries nothing.
    WriteFile(path, program);
    EXPECT_FALSE(p.Open(path));
    EXPECT_EQ(p.Find("EXE_DATA"), nullptr);
}

TEST(Payload, DamageIsRefusedOrClamped) {
    std::string program = Bytes(64, 4);
    std::string data = Bytes(50, 5);
    PayloadIndex good;
    good.entries = {{"EXE_DATA", 0, 50}};
    std::string goodIndex = EncodePayloadIndex(good);
    std::string magic(kPayloadMagic, sizeof(kPayloadMagic));
    struct Case {
        const char* what;
        std::string tail;  // everything after the program and the data
    };
    PayloadIndex badName = good;
    badName.engineName = "../x";
    std::string manyEntries = goodIndex;
    manyEntries[3] = '\x7f';  // count with its top byte set
    std::vector<Case> cases = {
        {"bad magic", goodIndex + Le64(64) + Le64(goodIndex.size()) + "LMUPDAT0"},
        {"index larger than the file", goodIndex + Le64(64) + Le64(1 << 30) + magic},
        {"data start past the index", goodIndex + Le64(1000) + Le64(goodIndex.size()) + magic},
        {"index with trailing bytes", goodIndex + "x" + Le64(64) + Le64(goodIndex.size() + 1) + magic},
        {"huge entry count", manyEntries + Le64(64) + Le64(manyEntries.size()) + magic},
        {"engine name with a path", EncodePayloadIndex(badName) + Le64(64) + Le64(EncodePayloadIndex(badName).size()) + magic},
        {"cut trailer", magic},
    };
    std::string path = MakeTempDir() + "/u";
    Payload p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path, program + data + c.tail);
        EXPECT_FALSE(p.Open(path));
    }

    // An entry that claims more than the data area is read only up to the index.
    PayloadIndex lying;
    lying.entries = {{"EXE_DATA", 40, 1000}, {"EXE_DATA2", 5000, 10}};
    std::string idx = EncodePayloadIndex(lying);
    WriteFile(path, program + data + idx + Le64(64) + Le64(idx.size()) + magic);
    ASSERT_TRUE(p.Open(path));
    std::string got(2000, '\0');
    EXPECT_EQ(p.Read(*p.Find("EXE_DATA"), 0, got.data(), got.size()), 10u);
    EXPECT_EQ(got.substr(0, 10), data.substr(40));
    EXPECT_EQ(p.Read(*p.Find("EXE_DATA2"), 0, got.data(), got.size()), 0u);
}

}  // namespace
