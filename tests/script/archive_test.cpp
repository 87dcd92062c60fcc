/*
 * Checks which copy of a script the interpreter loads when one name exists as a loose file, in an
 * attached second archive and in the first archive, and checks that branch-ignore moves through
 * scripts in archive order. OpenArchives writes and opens "scr.dat", attaches "scr2.dat" only when
 * second has entries, and hands the archive to the engine. TearDown clears the engine's pointer
 * before closing the archive.
 */
#include "fixture.h"

#include "engine/resources/archive.h"
#include "tools/lib/archive_writer.h"

namespace {

using lumeno::pack::ArchiveInput;

// Copies the characters without any terminator, so "NA=1" gives four bytes.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class ArchiveTest : public ScriptTest {
protected:
    void OpenArchives(const std::vector<ArchiveInput>& first, const std::vector<ArchiveInput>& second) {
        ASSERT_TRUE(lumeno::pack::WriteArchive("scr.dat", first, {}));
        ASSERT_TRUE(scr_.Open("scr.dat", std::span<const uint8_t>()));
        if (!second.empty()) {
            ASSERT_TRUE(lumeno::pack::WriteArchive("scr2.dat", second, {}));
            ASSERT_TRUE(scr_.AttachSecond("scr2.dat", std::span<const uint8_t>()));
        }
        lumeno::Engine().scrArc = &scr_;
    }
    void TearDown() override {
        lumeno::Engine().scrArc = nullptr;
        scr_.Close();
        ScriptTest::TearDown();
    }
    Archive scr_;
};

TEST_F(ArchiveTest, LooseBeforeSecondBeforeFirst) {
    OpenArchives({{"a.scr", Bytes("NA=1")}, {"b.scr", Bytes("NA=2")}, {"c.scr", Bytes("NA=3")}},
                 {{"b.scr", Bytes("NA=20")}});
    // Worked cases: b exists in both archives and the second archive's 20 wins; c exists loose and
    // in the first archive, and the loose 30 wins. "B.SCR" still finds b, so lookup ignores case.
    WriteScript("c", "A=30");
    struct Case {
        const char* path;
        int32_t want;
    } cases[] = {{"scr\\a.scr", 1}, {"scr\\B.SCR", 20}, {"scr\\c.scr", 30}};
    for (auto& c : cases) {
        ASSERT_TRUE(cs.Load(c.path, &state, 1)) << c.path;
        ASSERT_TRUE(cs.Step());
        EXPECT_EQ(state.VarOf('A'), c.want) << c.path;
    }
    EXPECT_TRUE(cs.FileExists("scr\\a.scr", true));
    EXPECT_FALSE(cs.FileExists("scr\\a.wav", true));  // sounds are looked for in the sound archive
    // d.scr exists nowhere, so Load fails and gives exactly one report.
    EXPECT_FALSE(cs.Load("scr\\d.scr", &state, 1));
    EXPECT_EQ(Reported("SCRIPT (621)"), 1);
    ASSERT_TRUE(cs.Load("scr\\a.scr", &state, 1));
    // Shows that ReadScriptName keeps the path exactly as it was passed.
    EXPECT_STREQ(cs.ReadScriptName, "scr\\a.scr");
}

TEST_F(ArchiveTest, BranchIgnoreWalksTheArchiveOrder) {
    OpenArchives({{"one.scr", Bytes("NA+=1")}, {"_Open.scr", Bytes("NA+=100")}, {"two.scr", Bytes("NB=1")}}, {});
    lumeno::Runtime().branchIgnore = true;
    state.SetScriptName("ONE");
    ASSERT_TRUE(cs.Load("scr\\one.scr", &state, 1));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(cs.Step());
    // Six steps go from one.scr straight to two.scr, so the 100 from _Open.scr is never added.
    EXPECT_EQ(state.VarOf('A'), 1);  // "_Open.scr" is skipped
    EXPECT_EQ(state.VarOf('B'), 1);
    EXPECT_STREQ(state.ScriptName(), "two");
    EXPECT_EQ(Reported("最後まで実行しました"), 0);  // the last script idles without a report
}

}  // namespace
