// The carried-files container: round trip, damage, and reads that never leave the data area.
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.h"
#include "updater/payload.h"

using namespace lumeno::updater;
using namespace updtest;

namespace {

// Encodes v as eight little-endian bytes, low byte first (64 becomes 0x40 followed by seven
// zeros), so trailers can be built by hand.
std::string Le64(uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s.push_back(char(v >> (8 * i)));
    return s;
}

TEST(Payload, CarriesFilesAfterTheProgram) {
    std::string program = Bytes(777, 1);
    std::vector<PayloadFile> files = {{"EXE_DATA", Bytes(100, 2)}, {"EXE_DATA2", Bytes(3, 3)}};
    std::string path = MakeTempDir() + "/u";
    // The payload is appended right after the program bytes, with the program size passed as the
    // point where its data begins, which DataStart must report back.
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
        // The buffer is ten bytes larger than the entry, so the expected count checks that Read
        // stops at the entry's end.
        std::string got(e->size + 10, '\0');
        ASSERT_EQ(p.Read(*e, 0, got.data(), got.size()), f.data.size());
        EXPECT_EQ(got.substr(0, f.data.size()), f.data);
        char c;
        EXPECT_EQ(p.Read(*e, e->size, &c, 1), 0u);
    }
    // A program without carried files carries nothing.
    WriteFile(path, program);
    EXPECT_FALSE(p.Open(path));
    // After a failed Open the same Payload finds nothing, so the index from the earlier successful
    // Open is not kept.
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
    // Each tail holds the index, then the data start, then the index size, then the magic, as the
    // well-formed file below does; each case breaks one part of that.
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
        // The same Payload object and path are reused for every case, and each Open must fail on
        // its own.
        EXPECT_FALSE(p.Open(path));
    }

    // An entry that claims more than the data area is read only up to the index.
    PayloadIndex lying;
    // The data area is 50 bytes at offset 64. EXE_DATA starts at 40 and claims 1000, so only 50 -
    // 40 = 10 bytes are readable; EXE_DATA2 starts at 5000, past the area, so it yields 0.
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

TEST(Payload, Sha256KnownDigests) {
    // FIPS 180-2 examples: one block, two blocks, and a million bytes fed in uneven pieces.
    auto hex = [](const lumeno::updater::Digest& d) {
        std::string s;
        // Each byte becomes two hex characters, high nibble first.
        for (uint8_t b : d) s += "0123456789abcdef"[b >> 4], s += "0123456789abcdef"[b & 15];
        return s;
    };
    lumeno::updater::Sha256 a;
    a.Update("abc", 3);
    EXPECT_EQ(hex(a.Final()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    lumeno::updater::Sha256 b;
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    b.Update(two.data(), two.size());
    EXPECT_EQ(hex(b.Final()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    lumeno::updater::Sha256 c;
    const std::string piece(997, 'a');
    // 997 divides neither a million nor the 64-byte block size, so pieces straddle block
    // boundaries; 1003 full pieces leave a final piece of 9 bytes.
    size_t left = 1000000;
    while (left) {
        size_t n = std::min(left, piece.size());
        c.Update(piece.data(), n);
        left -= n;
    }
    EXPECT_EQ(hex(c.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}
