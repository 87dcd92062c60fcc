#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/script/fixture.h"

namespace {

using RecordsTest = ScriptTest;

TEST_F(RecordsTest, StateRecordCreation) {
    lumeno::GameState s;
    s.SetFlag(9, 3);
    s.Create();
    EXPECT_EQ(s.GetI32(4), 1000);
    EXPECT_STREQ(s.ScriptName(), "_Open");
    EXPECT_EQ(s.Flag(9), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s.GetF32(lumeno::state::kLayerZoomX + 4 * i), 1.0f);
        EXPECT_EQ(s.GetF32(lumeno::state::kLayerZoomY + 4 * i), 1.0f);
        EXPECT_EQ(s.U8(lumeno::state::kLayerLoopInterval + i), 1);
        EXPECT_EQ(s.GetF32(lumeno::state::kLayerOrbitAngle + 4 * i), 90.0f);
    }
    // The byte sum over offsets 4 to the end, on a record full of high bytes.
    uint32_t x = 7;
    for (size_t i = 0; i < s.size(); ++i)
        s.data()[i] = static_cast<uint8_t>(((x = x * 1103515245u + 12345u) >> 16) | 0x80);
    uint32_t sum = 0;
    for (size_t i = 4; i < s.size(); ++i) sum += s.data()[i];
    EXPECT_EQ(s.ComputeChecksum(), sum);
    s.Create();
    s.SetVarOf('Z', -2);
    EXPECT_EQ(s.GetI32(172), -2);
    EXPECT_EQ(s.data()[172], 0xFE);
    // A to Z, each with a value of its own, in their own four bytes from offset 72
    for (int v = 0; v < 26; ++v) s.SetVarOf(char('A' + v), -1000 * v - 7);
    for (int v = 0; v < 26; ++v) {
        EXPECT_EQ(s.GetI32(72 + 4 * size_t(v)), -1000 * v - 7) << char('A' + v);
        EXPECT_EQ(s.VarOf(char('A' + v)), -1000 * v - 7) << char('A' + v);
    }
}

// A save file is taken only whole, with its byte sum and a version from 1000 on; anything else leaves
// a fresh record behind.
TEST_F(RecordsTest, SaveFileLoadChecks) {
    using R = lumeno::GameState::ReadResult;
    lumeno::GameState saved;
    saved.Create();
    saved.SetFlag(9, 7);
    saved.SetVarOf('C', 12345);
    saved.PutU8(saved.size() - 1, 5);  // so that a cut file differs from a fresh record
    ASSERT_TRUE(saved.WriteFile("Save001.dat"));
    auto bytes = [] {
        std::ifstream f("Save001.dat", std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(f)), {});
    };
    const std::vector<char> good = bytes();
    ASSERT_EQ(good.size(), saved.size());
    auto write = [](const std::vector<char>& b) {
        std::ofstream("Save001.dat", std::ios::binary | std::ios::trunc).write(b.data(), std::streamsize(b.size()));
    };

    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
        R result;
    } cases[] = {
        {"whole", [](std::vector<char>&) {}, R::Ok},
        {"one byte changed", [](std::vector<char>& b) { b[5000] ^= 1; }, R::Damaged},
        {"cut short", [](std::vector<char>& b) { b.resize(b.size() / 2); }, R::Damaged},
        {"old version",
         [](std::vector<char>& b) {
             lumeno::GameState old;
             std::memcpy(old.data(), b.data(), b.size());
             old.PutI32(lumeno::state::kVersionField, 999);
             old.UpdateChecksum();
             std::memcpy(b.data(), old.data(), b.size());
         },
         R::OldVersion},
    };
    for (auto& c : cases) {
        std::vector<char> b = good;
        c.damage(b);
        write(b);
        lumeno::GameState loaded;
        loaded.SetFlag(9, 99);
        EXPECT_EQ(loaded.ReadChecked("Save001.dat"), c.result) << c.what;
        const bool ok = c.result == R::Ok;
        EXPECT_EQ(loaded.Flag(9), ok ? 7 : 0) << c.what;
        EXPECT_EQ(loaded.VarOf('C'), ok ? 12345 : 0) << c.what;
        EXPECT_EQ(loaded.GetI32(lumeno::state::kVersionField), 1000) << c.what;
    }
    lumeno::GameState missing;
    EXPECT_EQ(missing.ReadChecked("Save002.dat"), R::Missing);
}

TEST_F(RecordsTest, ReadRecordFileRoundTrip) {
    ReadRecord rl;
    ASSERT_TRUE(rl.resetUnits("scr\\empty.scr"));  // 0 units: name then 255
    ASSERT_TRUE(rl.resetUnits("scr\\a.scr"));
    for (int u = 0; u < 3; ++u) ASSERT_TRUE(rl.registerUnit("scr\\a.scr", u, 10 + u));
    EXPECT_FALSE(rl.isRead("SCR\\A.SCR", 1, true));
    EXPECT_TRUE(rl.isRead("scr\\a.scr", 1, false));
    EXPECT_FALSE(rl.isRead("scr\\a.scr", 4096, true));
    std::vector<unsigned char> want = {'s', 'c', 'r', '\\', 'e', 'm', 'p', 't', 'y', '.', 's', 'c', 'r', 0, 255,
                                       's', 'c', 'r', '\\', 'a', '.', 's', 'c', 'r', 0, 0, 1, 0, 255};
    EXPECT_EQ(rl.Serialize(), want);
    ASSERT_TRUE(rl.save("SaveXXX.dat"));

    ReadRecord back;
    ASSERT_TRUE(back.load("SaveXXX.dat"));
    EXPECT_EQ(back.entryCount(), 2);
    EXPECT_EQ(back.unitCount("scr\\empty.scr"), 0);
    EXPECT_EQ(back.unitCount("scr\\a.scr"), 3);
    EXPECT_TRUE(back.isRead("scr\\a.scr", 1, false));
    EXPECT_FALSE(back.isRead("scr\\a.scr", 0, false));
    EXPECT_EQ(back.Serialize(), want);
    EXPECT_FALSE(back.load("missing.dat"));
    EXPECT_EQ(back.entryCount(), 0);

    // A script using all 4,096 units: its end mark must not become the first byte of the next name.
    ReadRecord full;
    ASSERT_TRUE(full.resetUnits("scr\\full.scr"));
    for (int u = 0; u < 4096; ++u) ASSERT_TRUE(full.registerUnit("scr\\full.scr", u, 10 + u));
    for (int k = 0; k < 2; ++k) full.isRead("scr\\full.scr", 4095, true);
    ASSERT_TRUE(full.registerUnit("scr\\next.scr", 0, 10));
    for (int k = 0; k < 2; ++k) full.isRead("scr\\next.scr", 0, true);
    ASSERT_TRUE(full.save("SaveXXX.dat"));
    ASSERT_TRUE(back.load("SaveXXX.dat"));
    EXPECT_EQ(back.entryCount(), 2);
    EXPECT_EQ(back.unitCount("scr\\full.scr"), 4096);
    EXPECT_TRUE(back.isRead("scr\\full.scr", 4095, false));
    EXPECT_TRUE(back.isRead("scr\\next.scr", 0, false));
    EXPECT_EQ(back.Serialize(), full.Serialize());
}

// Names of any length keep their marks through save and load; the flags must not start inside the
// name or at its zero byte.
TEST_F(RecordsTest, ReadRecordLongNamesRoundTrip) {
    for (size_t len : {255u, 256u, 300u}) {
        const std::string name = "scr\\" + std::string(len - 8, 'n') + ".scr";
        ASSERT_EQ(name.size(), len);
        ReadRecord rl;
        ASSERT_TRUE(rl.resetUnits(name));
        for (int u = 0; u < 3; ++u) ASSERT_TRUE(rl.registerUnit(name, u, 10 + u));
        rl.isRead(name, 1, true);
        ASSERT_TRUE(rl.registerUnit("scr\\b.scr", 0, 10));
        rl.isRead("scr\\b.scr", 0, true);
        const std::vector<unsigned char> body = rl.Serialize();
        ReadRecord back;
        back.Deserialize(body.data(), body.size());
        EXPECT_EQ(back.entryCount(), 2) << len;
        EXPECT_EQ(back.unitCount(name), 3) << len;
        EXPECT_FALSE(back.isRead(name, 0, false)) << len;
        EXPECT_TRUE(back.isRead(name, 1, false)) << len;
        EXPECT_FALSE(back.isRead(name, 2, false)) << len;
        EXPECT_TRUE(back.isRead("scr\\b.scr", 0, false)) << len;
        EXPECT_EQ(back.Serialize(), body) << len;
    }
}

TEST_F(RecordsTest, ReadRecordDamagedFiles) {
    ReadRecord rl;
    // A truncated entry: end of file inside the flags stores 255 at that index.
    const unsigned char cut[] = {'a', 0, 1, 1};
    rl.Deserialize(cut, sizeof cut);
    EXPECT_EQ(rl.unitCount("a"), 2);
    EXPECT_TRUE(rl.isRead("a", 1, false));
    EXPECT_FALSE(rl.isRead("a", 2, true));  // holds 255: not read, and not 0 either
    // Reading stops at a zero byte where a name is expected.
    const unsigned char stop[] = {'a', 0, 255, 0, 'b', 0, 255};
    rl.Deserialize(stop, sizeof stop);
    EXPECT_EQ(rl.entryCount(), 1);
}

TEST_F(RecordsTest, UnitLookups) {
    ReadRecord rl;
    EXPECT_EQ(rl.unitOfPosition("x", 5), 0);  // missing: added
    EXPECT_EQ(rl.entryCount(), 1);
    EXPECT_EQ(rl.unitPosition("x", 0), 1);
    rl.registerUnit("x", 0, 7);
    rl.registerUnit("x", 1, 9);
    EXPECT_EQ(rl.unitOfPosition("x", 9), 1);
    EXPECT_EQ(rl.unitOfPosition("x", 8), 0);
    EXPECT_EQ(rl.unitPosition("x", 1), 9);
    for (int u = 2; u < ReadRecord::kMaxUnits; ++u) rl.registerUnit("x", u, 100 + u);
    EXPECT_FALSE(rl.registerUnit("x", 0, 1));  // 4096 registered: no more
    EXPECT_EQ(rl.unitOfPosition("x", 8), -1);
    // Lookups start at the last hit and wrap around.
    rl.addEntry("y");
    rl.addEntry("z");
    EXPECT_EQ(rl.unitPosition("z", 0), 1);
    EXPECT_EQ(rl.unitPosition("X", 1), 9);
}

// The unit look-up answers exactly as a scan from unit 0 would, through scripts reloaded with fewer
// or more units (old positions stay behind the new count), choices sharing one position, and
// positions registered out of order.
TEST_F(RecordsTest, UnitLookupMatchesAScanFromTheStart) {
    ReadRecord rl;
    std::vector<int32_t> pos(ReadRecord::kMaxUnits, -1);  // what the table holds
    auto scan = [&](int32_t p) {
        for (int i = 0; i < ReadRecord::kMaxUnits; ++i) {
            if (pos[size_t(i)] == p) return i;
            if (pos[size_t(i)] == -1) return 0;
        }
        return -1;
    };
    uint32_t seed = 7;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    rl.resetUnits("s");
    for (int load = 0; load < 40; ++load) {
        rl.resetUnits("s");
        int units = int(rnd(load % 10 == 9 ? 4200 : 300)), p = 1 + int(rnd(20));
        for (int u = 0; u < units; ++u) {
            if (rnd(50) == 0) p -= int(rnd(30));  // out of order
            else if (rnd(10) != 0) p += 1 + int(rnd(40));  // else shared with the one before
            if (rl.registerUnit("s", u, p)) pos[size_t(u)] = p;
        }
        for (int k = 0; k < 300; ++k) {
            int32_t q = rnd(2) ? pos[rnd(uint32_t(std::max(units, 1)))] : int32_t(rnd(uint32_t(p + 50)));
            ASSERT_EQ(rl.unitOfPosition("s", q), scan(q)) << "load " << load << " position " << q;
        }
    }
}

TEST_F(RecordsTest, ListAddReplaceFind) {
    NameList l;
    EXPECT_TRUE(l.Add("Key", "1"));
    EXPECT_TRUE(l.Add("Key", "2"));
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(*l.Find("Key", true), "2");
    EXPECT_EQ(l.Find("KEY", true), nullptr);
    EXPECT_EQ(*l.Find("KEY", false), "2");
    for (int i = 1; i < NameList::kCapacity; ++i) ASSERT_TRUE(l.Add("k" + std::to_string(i), "v"));
    EXPECT_FALSE(l.Add("Key", "3"));
    EXPECT_EQ(*l.Find("Key", true), "2");
}

}  // namespace
