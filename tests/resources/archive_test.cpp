/*
 * Tests the engine's archive reader against archives that the packing library builds in memory or
 * writes to disk, so every case writes with the tool library and reads back through Archive. An
 * archive has a 16-byte header whose entry count is stored plain, then a table of 32-byte entries,
 * then each entry's data on a 16-byte boundary. The table is scrambled with a key, or stored plain
 * when the key is empty. A lookup uses only the text after the path's first backslash and compares
 * it without regard to case. Find or SelectIndex selects an entry, and later GetSize and Read
 * calls work on that selection. The game configuration can replace the built-in key and is global,
 * so the key test clears it when done.
 */
#include "engine/resources/archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/common/gameconfig.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/archive_writer.h"

using lumeno::pack::ArchiveInput;

namespace {

// Copies the characters of s byte for byte, so text literals can serve as entry data.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The built-in key as a byte vector: Make's default, and the key Open uses for scrambled tables
// while no configuration replaces it.
const std::vector<uint8_t> kKey(std::begin(lumeno::kDefaultArchiveKey), std::end(lumeno::kDefaultArchiveKey));

// Writes the entries to dir/name through WriteArchive. A failed write is recorded as a test
// failure with its error text, but the path is still returned, so the caller's Open fails next. An
// empty key writes a plain table.
std::string Make(const TempDir& dir, const std::string& name, const std::vector<ArchiveInput>& entries,
                 const std::vector<uint8_t>& key = kKey) {
    std::string path = dir / name;
    std::string error;
    EXPECT_TRUE(lumeno::pack::WriteArchive(path, entries, key, &error)) << error;
    return path;
}

// Writes the bytes as they are, for archives built with BuildArchiveRaw or damaged by hand.
std::string MakeRaw(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir / name;
    EXPECT_TRUE(lumeno::pack::WriteWholeFile(path, bytes));
    return path;
}

// Returns a whole entry as text, or the marker <missing> when Read fails, so expected contents and
// failed lookups compare in one EXPECT_EQ.
std::string ReadEntry(Archive& arc, const char* path) {
    std::vector<uint8_t> data;
    if (!arc.Read(path, &data)) return "<missing>";
    return std::string(data.begin(), data.end());
}

// Stores v little-endian in the four bytes starting at at, and the caller keeps at + 4 within the
// buffer. For example, v = 3 writes 03 00 00 00.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

TEST(ArcFile, RoundTripScrambledAndPlain) {
    TempDir dir;
    std::vector<ArchiveInput> entries = {
        {"_Open.scr", Bytes("Nopening\r\n")}, {"bg01.bmp", Bytes(std::string(1000, 'b'))}, {"empty.wav", {}},
        {"x.psd", Bytes("1234567")}};
    for (bool scrambled : {true, false}) {
        SCOPED_TRACE(scrambled);
        // An empty key gives the plain table, so the two passes cover one table kind each.
        std::string path = Make(dir, "a.dat", entries, scrambled ? kKey : std::vector<uint8_t>());
        // The table is stored scrambled: the name must not appear as plain text.
        std::vector<uint8_t> raw;
        ASSERT_TRUE(lumeno::pack::ReadWholeFile(path, &raw));
        // Looks for the second entry's name in the raw file; it can only be found there when the
        // table is stored plain.
        bool plainName = std::search(raw.begin(), raw.end(), entries[1].name.begin(), entries[1].name.end()) != raw.end();
        EXPECT_EQ(plainName, !scrambled);
        // The writer pads the whole file to a multiple of 16 bytes.
        EXPECT_EQ(raw.size() % 16, 0u);

        Archive arc;
        ASSERT_TRUE(arc.Open(path.c_str(), scrambled));
        ASSERT_EQ(arc.GetCount(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_STREQ(arc.GetName(i), entries[i].name.c_str());
            // Every entry's data starts on a 16-byte boundary, the empty entry included.
            EXPECT_EQ(arc.GetEntry(i)->offset % 16, 0u);
            // The folder part can be anything, because lookup uses only the text after the first
            // backslash.
            std::string name = "any\\" + entries[i].name;
            std::vector<uint8_t> data;
            ASSERT_TRUE(arc.Read(name.c_str(), &data)) << name;
            EXPECT_EQ(data, entries[i].data);
        }
        // Indices outside 0..count-1 give nullptr instead of a name.
        EXPECT_EQ(arc.GetName(4), nullptr);
        EXPECT_EQ(arc.GetName(-1), nullptr);

        // The loaders' calling order: Find, GetSize, Read; a second Read continues; never past the entry.
        ASSERT_TRUE(arc.Find("cg\\x.psd"));
        ASSERT_EQ(arc.GetSize(), 7u);
        char buf[16] = {};
        // The first Read takes 3 of the 7 bytes. The second asks for 16 but gets only the 4 that
        // remain, and buf stays terminated thanks to its zero fill.
        EXPECT_EQ(arc.Read(buf, 3), 3);
        EXPECT_EQ(arc.Read(buf + 3, 16), 4);
        EXPECT_STREQ(buf, "1234567");
        EXPECT_EQ(arc.Read(buf, 16), 0);

        // Opened with the wrong table kind (the count is stored plain, so it opens), no name is found.
        Archive wrong;
        ASSERT_TRUE(wrong.Open(path.c_str(), !scrambled));
        EXPECT_EQ(wrong.GetCount(), 4);
        // With the wrong kind, the table yields names that match none of the stored ones.
        for (auto& e : entries) EXPECT_FALSE(wrong.Find(("scr\\" + e.name).c_str())) << e.name;
    }
}

TEST(ArcFile, Lookup) {
    TempDir dir;
    std::string name24 = "abcdefghijklmnopqrstu.scr";  // 25 characters: longer than the field
    // Cutting the name to 24 leaves abcdefghijklmnopqrstu.sc, which fills the name field exactly.
    name24.resize(24);
    // BuildArchive refuses 24-byte names (see RefusesUnsafeNames), so this table is built raw.
    std::vector<uint8_t> raw =
        lumeno::pack::BuildArchiveRaw({{"_Open.scr", Bytes("open")}, {name24, Bytes("full")}, {"b", Bytes("next")}}, kKey);
    std::string path = MakeRaw(dir, "scr.dat", raw);
    Archive arc;
    ASSERT_TRUE(arc.Open(path.c_str(), true));

    struct Case {
        const char* path;
        const char* data;
    } cases[] = {
        {"scr\\_Open.scr", "open"},
        {"scr\\_OPEN.SCR", "open"},
        {"cg\\_open.Scr", "open"},          // the folder part is ignored
        {"_Open.scr", "<missing>"},         // no backslash: empty name
        {"scr\\", "<missing>"},
        {"scr\\_Open", "<missing>"},
        {"scr\\sub\\_Open.scr", "<missing>"},  // everything after the first backslash is the name
        {"scr\\ABCDEFGHIJKLMNOPQRSTU.sc", "full"},  // a full 24-byte name has no terminator
        {"scr\\abcdefghijklmnopqrstu.scr", "<missing>"},
        {"scr\\b", "next"},
    };
    // ReadEntry goes through Find, so each case checks both the case-insensitive match and that
    // text after a second backslash stays part of the name.
    for (const auto& c : cases) EXPECT_EQ(ReadEntry(arc, c.path), c.data) << c.path;
    // The reader hands back a terminated copy of the full 24-byte name even though the field
    // itself has no terminator.
    EXPECT_EQ(std::strlen(arc.GetName(1)), 24u);

    // A failed lookup leaves nothing selected.
    EXPECT_FALSE(arc.Find("scr\\none.scr"));
    EXPECT_EQ(arc.GetSize(), 0u);
    char buf[8];
    EXPECT_EQ(arc.Read(buf, 8), 0);
    // With three entries the valid indices are 0 to 2. Index 2 is b, whose data "next" is 4 bytes
    // long.
    EXPECT_FALSE(arc.SelectIndex(3));
    ASSERT_TRUE(arc.SelectIndex(2));
    EXPECT_EQ(arc.GetSize(), 4u);
}

TEST(ArcFile, SecondArchiveWins) {
    TempDir dir;
    std::string first = Make(dir, "cg.dat", {{"a.bmp", Bytes("first-a")}, {"b.bmp", Bytes("first-b")}});
    std::string second = Make(dir, "cg2.dat", {{"A.BMP", Bytes("second-a")}});
    std::string secondEmpty = Make(dir, "cg2b.dat", {});

    Archive arc;
    ASSERT_TRUE(arc.Open(first.c_str(), true));
    EXPECT_FALSE(arc.AttachSecond((dir / "missing.dat").c_str(), true));  // silent, finds nothing
    EXPECT_EQ(ReadEntry(arc, "cg\\a.bmp"), "first-a");

    // Names match without regard to case, so A.BMP in the second archive hides a.bmp in the first.
    ASSERT_TRUE(arc.AttachSecond(second.c_str(), true));
    EXPECT_EQ(ReadEntry(arc, "cg\\a.bmp"), "second-a");
    EXPECT_EQ(ReadEntry(arc, "cg\\b.bmp"), "first-b");
    ASSERT_TRUE(arc.Find("cg\\a.bmp"));
    // 8 is the length of second-a, which shows that the selection points into the second archive.
    EXPECT_EQ(arc.GetSize(), 8u);
    EXPECT_EQ(arc.GetCount(), 2);  // the second archive's entries are not counted

    // Without the entry in the second archive the first archive's copy is visible again.
    ASSERT_TRUE(arc.AttachSecond(secondEmpty.c_str(), true));
    EXPECT_EQ(ReadEntry(arc, "cg\\a.bmp"), "first-a");

    // A count-0 archive opens and finds nothing.
    Archive empty;
    ASSERT_TRUE(empty.Open(secondEmpty.c_str(), true));
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_FALSE(empty.Find("cg\\a.bmp"));

    // Closed objects answer nothing.
    arc.Close();
    EXPECT_FALSE(arc.Find("cg\\a.bmp"));
    EXPECT_EQ(arc.GetSize(), 0u);
    EXPECT_FALSE(arc.Open((dir / "missing.dat").c_str(), true));
    EXPECT_FALSE(arc.IsOpen());
}

TEST(ArcFile, KeyFromGameConfig) {
    TempDir dir;
    // A key other than the built-in one, so a table written with it cannot be read with the
    // built-in key.
    const std::vector<uint8_t> other = {0x10, 0x20, 0x30};
    std::string path = Make(dir, "scr.dat", {{"_Open.scr", Bytes("x")}}, other);
    Archive arc;
    // Open succeeds anyway because the count is plain; only Find shows that the key is wrong.
    ASSERT_TRUE(arc.Open(path.c_str(), true));
    EXPECT_FALSE(arc.Find("scr\\_Open.scr"));  // built-in key
    // ArchiveKey is given here as hex bytes separated by spaces. The test reopens the archive so
    // that the new key applies.
    lumeno::GameCfg().LoadFromText("; a game packed with its own key\nArchiveKey = 10 20 30\n");
    ASSERT_TRUE(arc.Open(path.c_str(), true));
    EXPECT_TRUE(arc.Find("scr\\_Open.scr"));
    // The test expects this lowercase, quoted setting to leave ArchiveKey() equal to the built-in
    // key.
    lumeno::GameCfg().LoadFromText("archivekey = \"LuMeNo7\"\n");
    EXPECT_EQ(lumeno::ArchiveKey(), kKey);
    lumeno::GameCfg().LoadFromText("ArchiveKey = 1\n");  // malformed: the built-in key
    EXPECT_EQ(lumeno::ArchiveKey(), kKey);
    // GameCfg is shared by all tests, so it is cleared to give later tests the built-in key again.
    lumeno::GameCfg().Clear();
}

TEST(ArcFile, DamagedArchives) {
    TempDir dir;
    // An empty key gives a plain table, so the fields below can be patched directly: the count at
    // 0, entry 0's fields at 16, entry 1's at 48.
    std::vector<uint8_t> good = lumeno::pack::BuildArchiveRaw({{"a", Bytes("AAAA")}, {"b", Bytes("BBBB")}}, {});
    // Entry 1's table fields: offset at 16 + 32, size at 16 + 32 + 4.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool opens;
        bool aReadable;
        // Defaults to false, so cases listing four values expect b to be unreadable.
        bool bReadable = false;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, false, false});
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10), false, false});
    // 40 bytes hold the 16-byte header and only 24 bytes of the first 32-byte entry.
    cases.push_back({"short table", std::vector<uint8_t>(good.begin(), good.begin() + 40), false, false});
    {
        auto b = good;
        Put32(&b, 0, 0x7FFFFFFF);
        // A count far beyond what the file could hold is refused at Open rather than read as a
        // huge table.
        cases.push_back({"count too large", b, false, false});
    }
    {
        auto b = good;
        Put32(&b, 0, 3);  // the data of "a" is read as a third table entry
        cases.push_back({"count one too many", b, true, true, true});
    }
    {
        auto b = good;
        // One byte past the end of the file: b becomes unreadable while a is unaffected.
        Put32(&b, 48, static_cast<uint32_t>(good.size()) + 1);
        cases.push_back({"offset past the end", b, true, true});
    }
    {
        auto b = good;
        Put32(&b, 52, 0x1000);
        cases.push_back({"size past the end", b, true, true});
    }
    {
        auto b = good;
        Put32(&b, 48, 0xFFFFFFF0u);
        Put32(&b, 52, 0x20);
        // 0xFFFFFFF0 + 0x20 wraps in 32 bits to 0x10, which looks in range; the test still expects
        // b to be unreadable.
        cases.push_back({"offset + size wraps", b, true, true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = MakeRaw(dir, "bad.dat", c.bytes);
        Archive arc;
        // Every case is opened as a plain table, matching how good was built.
        ASSERT_EQ(arc.Open(path.c_str(), false), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(ReadEntry(arc, "x\\a"), c.aReadable ? "AAAA" : "<missing>");
        EXPECT_EQ(ReadEntry(arc, "x\\b"), c.bReadable ? "BBBB" : "<missing>");
        // Whatever a damaged table says, selecting entry 1 never reports more than its 4 real
        // bytes.
        EXPECT_FALSE(arc.SelectIndex(1) && arc.GetSize() > 4);
    }
}

TEST(ArcFile, ScriptScrambling) {
    const std::string plain = "Nmes \"hello\"\r\nret\r\n";
    std::vector<uint8_t> text = Bytes(plain);
    ASSERT_TRUE(lumeno::ScrambleScript(&text, kKey));
    ASSERT_EQ(text.size(), plain.size());
    // Byte 0 only carries the marker: it is replaced rather than combined with the key.
    EXPECT_EQ(text[0], 'X');
    // Byte i (i >= 1) is combined with key byte (i - 1) mod 7.
    for (size_t i = 1; i < text.size(); ++i) EXPECT_EQ(text[i], uint8_t(plain[i]) ^ kKey[(i - 1) % 7]) << i;
    // The marker makes a second scramble fail, so text is never combined with the key twice.
    EXPECT_FALSE(lumeno::ScrambleScript(&text, kKey));  // already scrambled
    ASSERT_TRUE(lumeno::UnscrambleScript(&text, kKey));
    EXPECT_EQ(std::string(text.begin(), text.end()), plain);
    // Unscrambling text that carries no marker is refused in the same way.
    EXPECT_FALSE(lumeno::UnscrambleScript(&text, kKey));
}

TEST(ArchiveWriter, RefusesUnsafeNames) {
    // Covers empty names, path separators, the dot names, the single byte 0x95, and a 24-byte name
    // (23 bytes pass below).
    const char* bad[] = {"", "a/b", "a\\b", "..", ".", "\x95", "abcdefghijklmnopqrstuvwx"};
    for (const char* name : bad) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(lumeno::pack::BuildArchive({{name, {}}}, kKey, &out, &error)) << name;
        // Every refusal also comes with an error text.
        EXPECT_FALSE(error.empty());
    }
    std::vector<uint8_t> out;
    // Names that differ only in case count as the same entry.
    EXPECT_FALSE(lumeno::pack::BuildArchive({{"a.bmp", {}}, {"A.BMP", {}}}, kKey, &out));  // twice
    EXPECT_TRUE(lumeno::pack::BuildArchive({{"abcdefghijklmnopqrstuvw", {}}}, kKey, &out));  // 23 bytes
    // ".." inside a name, and a second byte 0x5C of a two-byte character (表), are no path parts
    for (const char* good : {"x..y", "\x95\x5c.bmp", "a\x83\x5c\x94\x5c.scr"})
        EXPECT_TRUE(lumeno::pack::BuildArchive({{good, {}}}, kKey, &out)) << good;
}

// The archive written from files a piece at a time is byte for byte the one built in memory, and a
// refused or unreadable input leaves no archive behind.
TEST(ArchiveWriter, FromFilesMatchesTheBuiltArchive) {
    TempDir dir;
    std::vector<ArchiveInput> inputs;
    std::vector<lumeno::pack::ArchiveFile> files;
    // sizes around the 16-byte alignment, an empty file and one larger than the copy piece
    for (size_t size : {0u, 1u, 15u, 16u, 17u, 200000u}) {
        ArchiveInput in{"f" + std::to_string(size) + ".bin", std::vector<uint8_t>(size)};
        // The fill depends on both size and position, so a piece written at the wrong place
        // changes the bytes.
        for (size_t i = 0; i < size; ++i) in.data[i] = uint8_t(i * 7 + size);
        ASSERT_TRUE(lumeno::pack::WriteWholeFile(dir / in.name, in.data));
        files.push_back({in.name, dir / in.name});
        inputs.push_back(std::move(in));
    }
    // Both table kinds must give identical files whichever way they are written.
    for (const auto& key : {kKey, std::vector<uint8_t>{}}) {
        std::vector<uint8_t> built, streamed;
        ASSERT_TRUE(lumeno::pack::BuildArchive(inputs, key, &built));
        std::string error;
        ASSERT_TRUE(lumeno::pack::WriteArchiveFromFiles(dir / "out.dat", files, key, &error)) << error;
        ASSERT_TRUE(lumeno::pack::ReadWholeFile(dir / "out.dat", &streamed));
        EXPECT_EQ(streamed, built);
    }
    struct Bad {
        std::vector<lumeno::pack::ArchiveFile> files;
        const char* why;
    };
    const std::vector<Bad> bad = {
        {{{"a.bin", dir / "f1.bin"}, {"A.BIN", dir / "f15.bin"}}, "given twice"},
        {{{"a/b", dir / "f1.bin"}}, "path separator"},
        {{{"gone.bin", dir / "missing.bin"}}, "cannot read"},
    };
    for (const auto& b : bad) {
        std::string error;
        // The error text must contain the case's reason, so each refusal is told apart from the
        // others.
        EXPECT_FALSE(lumeno::pack::WriteArchiveFromFiles(dir / "bad.dat", b.files, kKey, &error)) << b.why;
        EXPECT_NE(error.find(b.why), std::string::npos) << error;
        // Neither the target nor its temporary .tmp file remains after a refusal.
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.dat"));
        EXPECT_FALSE(std::filesystem::exists(dir / "bad.dat.tmp"));
    }
}
