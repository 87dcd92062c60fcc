// Save data: the load checks, what a load keeps and takes, a record written by another program, the
// scene of the line on screen, the backlog step, the thumbnails, flag_load, the quick requests and a
// save killed at random moments.
#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/common/gameconfig.h"
#include "engine/flow/comment_dialog.h"
#include "engine/flow/save_data.h"
#include "engine/flow/choice_jumps.h"
#include "engine/records/file_io.h"
#include "engine/records/log_ring.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_state.h"
#include "engine/shell/dialogs.h"
#include "engine/sound/sound_commands.h"
#include "tests/support/engine_run.h"
#include "tests/support/posix.h"
#include "tests/text/text_fixture.h"
#include "tools/lib/archive_writer.h"

namespace {

using lumeno::Engine;
using lumeno::GameState;
using lumeno::platform::Sj;
namespace st = lumeno::state;
namespace flow = lumeno::flow;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian fields of a raw record, as another program would write them.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
void PutFloat(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(b, at, u);
}
void PutText(std::vector<uint8_t>& b, size_t at, const std::string& s) { std::memcpy(&b[at], s.data(), s.size()); }
void Seal(std::vector<uint8_t>& b) {
    uint32_t sum = 0;
    for (size_t i = 4; i < b.size(); ++i) sum += b[i];
    Put32(b, 0, sum);
}

// A backlog entry as the backlog writes it: the picture and place of position 0, the message text
// and the complete mark.
constexpr size_t kEntry = 4003, kEntrySize = 4235;
void PutEntry(GameState& s, int k, const std::string& picture, int x, const std::string& text, bool complete) {
    uint8_t* e = s.data() + kEntry + kEntrySize * size_t(k);
    std::memset(e, 0, kEntrySize);
    std::memcpy(e + 36, text.data(), text.size());
    std::memcpy(e + 3212, picture.data(), picture.size());
    std::memcpy(e + 3468, &x, 4);  // x of position 0
    e[3532] = e[3540] = 255;       // brightness, alpha
    float one = 1.0f, ninety = 90.0f;
    for (int i = 0; i < 8; ++i) {
        std::memcpy(e + 3636 + 4 * i, &one, 4);  // zoom x
        std::memcpy(e + 3668 + 4 * i, &one, 4);  // zoom y
        e[3724 + i] = 1;                         // loop interval
        std::memcpy(e + 3812 + 4 * i, &ninety, 4);
    }
    e[4234] = complete ? 1 : 0;
}

class SaveTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        flow::ResetJumpMenus();
        lumeno::Runtime().endReportArmed = false;
        lumeno::SetSystemErrorSink([this](int, const std::string& text) { errors.push_back(text); });
        auto& e = Engine();
        e.titleMenuRunning = e.optionScreenRunning = e.replayRunning = false;
        WriteLayered("b", 64, 32, {std::vector<uint32_t>(64 * 32, 0xFF204060)});
        WriteLayered("EHscene", 64, 32, {std::vector<uint32_t>(64 * 32, 0xFF806040)});
    }

    // A script "t" with two voiced lines, loaded as the running story.
    void StartStory() {
        WriteVoice("v1", 100);
        WriteVoice("v2", 100);
        ASSERT_TRUE(Run(std::string(texttest::kWindow) + "F2030=3\r\n"));
        std::ofstream f("scr/t.scr", std::ios::binary);
        f << "N" << texttest::kWindow << "vo v1\r\n"
          << lumeno::platform::ToCp932("あいう") << "\r\nret\r\nvo v2\r\n"
          << lumeno::platform::ToCp932("えお") << "\r\nret\r\n";
        f.close();
        ASSERT_TRUE(cs.Load("scr\\t.scr", &state, 1));
    }

    int Count(const char* utf8) {
        int n = 0;
        for (auto& e : errors)
            if (e.find(Sj(utf8)) != std::string::npos) ++n;
        return n;
    }

    std::vector<std::string> errors;
};

TEST_F(SaveTest, DamagedOldAndMissingFilesAreRefusedAndTheGameGoesOn) {
    StartStory();
    state.SetVarOf('A', 7);
    ASSERT_TRUE(flow::SaveSlot(cs, 1));
    const std::vector<uint8_t> good = ReadBytes("Save001.dat");
    ASSERT_EQ(good.size(), st::kSize);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"one byte changed", [](auto& b) { b[5000] ^= 1; }, "セーブデータが壊れています"},
        {"checksum changed", [](auto& b) { b[0] ^= 0x80; }, "セーブデータが壊れています"},
        {"cut short", [](auto& b) { b.resize(100000); }, "セーブデータが壊れています"},
        {"old version", [](auto& b) { Put32(b, 4, 999), Seal(b); }, "セーブデータのバージョンが違います"},
        {"missing", nullptr, "セーブデータがありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        if (c.damage) {
            c.damage(bytes);
            WriteBytes("Save002.dat", bytes);
        } else {
            std::filesystem::remove("Save002.dat");
        }
        state.SetVarOf('A', 99);
        const std::vector<uint8_t> before(state.data(), state.data() + st::kSize);
        errors.clear();
        EXPECT_FALSE(flow::LoadSlot(cs, 2, false));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(Count(c.message), 1) << errors[0];
        EXPECT_NE(errors[0].find("SCRIPT"), std::string::npos);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), state.data()));
    }
    // a missing file names itself
    EXPECT_NE(errors.back().find("Save002.dat"), std::string::npos);
    // and the good one loads
    EXPECT_TRUE(flow::LoadSlot(cs, 1, false));
    EXPECT_EQ(state.VarOf('A'), 7);
}

// A record is outside data: the script it names must be one of the game's, never a file elsewhere.
TEST_F(SaveTest, ASlotNamingAScriptOutsideTheGameIsRefused) {
    StartStory();
    state.SetVarOf('A', 7);
    ASSERT_TRUE(flow::SaveSlot(cs, 1));
    const std::vector<uint8_t> good = ReadBytes("Save001.dat");
    // a script beside the game's scripts folder, reachable through ".."
    { std::ofstream("x.scr", std::ios::binary) << "N" << texttest::kWindow << "A=99\r\n"; }
    for (const char* name : {"../x", "..\\x", "scr/../../x", "/tmp/x", "C:x", "sub/t", "./t", ""}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bad = good;
        std::memset(&bad[st::kScriptName], 0, 64);
        PutText(bad, st::kScriptName, name);
        Seal(bad);
        WriteBytes("Save002.dat", bad);
        errors.clear();
        state.SetVarOf('A', 5);
        EXPECT_FALSE(flow::LoadSlot(cs, 2, false));
        EXPECT_EQ(state.VarOf('A'), 5);
        EXPECT_EQ(Count("セーブデータが壊れています"), 1);
    }
    // the game's own script still loads
    EXPECT_TRUE(flow::LoadSlot(cs, 1, false));
    EXPECT_EQ(state.VarOf('A'), 7);
}

// The read record is written at each save and every few minutes of play, not only at exit, and a full
// record says so once.
TEST_F(SaveTest, TheReadRecordIsWrittenAtEachSaveAndEveryFewMinutes) {
    StartStory();
    auto& list = lumeno::ReadList();
    auto marked = [] {
        ReadRecord back;
        return back.load(lumeno::kReadRecordFile) && back.isRead("scr\\t.scr", 0, false);
    };
    list.Clear();
    texttest::fs::remove(lumeno::kReadRecordFile);
    ASSERT_TRUE(list.registerUnit("scr\\t.scr", 0, 20));
    list.isRead("scr\\t.scr", 0, true);
    ASSERT_TRUE(flow::SaveSlot(cs, 3));
    EXPECT_TRUE(marked());

    list.Clear();
    texttest::fs::remove(lumeno::kReadRecordFile);
    ASSERT_TRUE(list.registerUnit("scr\\t.scr", 0, 20));
    list.isRead("scr\\t.scr", 0, true);
    lumeno::KeepReadRecord(false);  // a moment after the last write: not yet
    EXPECT_FALSE(texttest::fs::exists(lumeno::kReadRecordFile));
    lumeno::platform::SleepMs(4 * 60 * 1000);
    lumeno::KeepReadRecord(false);
    EXPECT_TRUE(marked());

    // a record holding its most scripts tells once that more are not tracked
    ReadRecord full;
    for (int k = 0; k < ReadRecord::kMaxEntries; ++k) ASSERT_TRUE(full.addEntry("scr\\s" + std::to_string(k) + ".scr"));
    errors.clear();
    EXPECT_FALSE(full.addEntry("scr\\late1.scr"));
    EXPECT_FALSE(full.addEntry("scr\\late2.scr"));
    EXPECT_EQ(Count("既読の記録が一杯です"), 1);
    list.Clear();
}

TEST_F(SaveTest, ALoadKeepsTheGlobalFlagsButTakesTheEngineFlagsFromTheFile) {
    StartStory();
    // Every variable, every game flag (F0-F1017; F1018 on hold scene bytes) and every global flag
    // with a value of its own in the file and another in the live game.
    auto saved = [](int f) { return uint8_t(f % 251 + 1); };
    for (int v = 0; v < 26; ++v) state.SetVar(v, 1000 * v + 1);
    for (int f = 0; f <= 2020; ++f)
        if (f < 1018 || f >= 1024) state.SetFlag(f, saved(f));
    state.SetFlag(5, 1);
    state.SetFlag(1024, 4);
    state.SetFlag(2020, 5);
    state.SetFlag(2021, 6);
    state.SetFlag(2047, 7);
    ASSERT_TRUE(flow::SaveSlot(cs, 3));
    for (int v = 0; v < 26; ++v) state.SetVar(v, -1 - v);
    for (int f = 0; f <= 2020; ++f)
        if (f < 1018 || f >= 1024) state.SetFlag(f, uint8_t(saved(f) + 100));
    for (int f : {5, 1024, 2020, 2021, 2047}) state.SetFlag(f, 100);
    ASSERT_TRUE(flow::LoadSlot(cs, 3, false));
    for (int v = 0; v < 26; ++v) EXPECT_EQ(state.Var(v), 1000 * v + 1) << char('A' + v);
    for (int f = 0; f <= 2020; ++f)
        if ((f < 1018 && f != 5) || (f > 1024 && f < 2020))
            EXPECT_EQ(state.Flag(f), f < 1018 ? saved(f) : uint8_t(saved(f) + 100)) << "F" << f;
    EXPECT_EQ(state.Flag(5), 1);       // the game's own flags come back
    EXPECT_EQ(state.Flag(1024), 100);  // the global ones stay
    EXPECT_EQ(state.Flag(2020), 100);
    EXPECT_EQ(state.Flag(2021), 6);  // the engine's come from the file
    EXPECT_EQ(state.Flag(2047), 7);
}

TEST_F(SaveTest, ARecordWrittenFieldByFieldByAnotherProgramLoads) {
    StartStory();
    WriteVoice("m01", 500);
    std::vector<uint8_t> b(1088475, 0);
    Put32(b, 4, 1000);
    PutText(b, 8, "t");                   // script
    Put32(b, 72 + 4 * ('C' - 'A'), 42);   // C
    Put32(b, 72 + 4 * 25, uint32_t(-5));  // Z
    b[176 + 12] = 1;                      // F12
    b[176 + 2030] = 9;                    // F2030
    PutText(b, 2224, "b");                // position 0: picture, place, full look
    Put32(b, 2736, 30);
    Put32(b, 2768, 20);
    b[2800] = b[2808] = 255;
    for (int i = 0; i < 8; ++i) {
        PutFloat(b, 2904 + 4 * i, 1.0f);
        PutFloat(b, 2936 + 4 * i, 1.0f);
        b[2992 + i] = 1;
        PutFloat(b, 3080 + 4 * i, 90.0f);
    }
    PutText(b, 3186, "m01");   // music
    PutText(b, 3522, "NULL");  // the active window, and window 0's definition
    const int32_t window[10] = {100, 400, 824, 150, 0, 0, 20, 30, 10, 3};
    for (int k = 0; k < 10; ++k) Put32(b, 3586 + 4 * k, uint32_t(window[k]));
    PutText(b, 1088163, "NULL");
    for (int k = 0; k < 10; ++k) Put32(b, 1088163 + 64 + 4 * k, uint32_t(window[k]));
    PutText(b, 1088267, "NULL");
    Seal(b);
    WriteBytes("Save004.dat", b);

    ASSERT_TRUE(flow::LoadSlot(cs, 4, false));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_STREQ(state.ScriptName(), "t");
    EXPECT_EQ(state.VarOf('C'), 42);
    EXPECT_EQ(state.VarOf('Z'), -5);
    EXPECT_EQ(state.Flag(12), 1);
    EXPECT_EQ(state.Flag(2030), 9);
    EXPECT_TRUE(Sp(0).IsLoaded());
    EXPECT_EQ(Sp(0).GetX(), 30);
    EXPECT_EQ(Sp(0).GetY(), 20);
    EXPECT_TRUE(Engine().sounds[0]->IsLoaded());
    EXPECT_EQ(lumeno::ActiveWindow(1), 400);
    EXPECT_EQ(lumeno::ActiveWindow(8), 10);
    EXPECT_EQ(std::memcmp(state.data() + 1088163, b.data() + 1088163, 104), 0);
    // read unit 0: the first voice line
    EXPECT_EQ(cs.pos, lumeno::ReadList().unitPosition(cs.ReadScriptName, 0));
    EXPECT_EQ(cs.line, 2);
}

TEST_F(SaveTest, ASaveInTheMiddleOfAPageKeepsTheSceneOfThePageStart) {
    StartStory();
    // The page began with the background at x = 0 (the backlog's snapshot); the layer moved since.
    lumeno::scene::LayerRecord(state, 0).Start("b", 0, 0);
    PutEntry(state, 0, "b", 0, "", true);
    state.PutI32(st::kBacklogWriteIndex, 1);
    state.PutI32(st::kBacklogCount, 1);
    lumeno::scene::LayerRecord(state, 0).SetX(100);
    ASSERT_TRUE(flow::SaveSlot(cs, 5));
    EXPECT_EQ(lumeno::scene::LayerRecord(state, 0).X(), 100);  // the live game keeps its scene
    std::vector<uint8_t> file = ReadBytes("Save005.dat");
    EXPECT_EQ(Get32(file, st::kLayerX), 0u);
    ASSERT_TRUE(flow::LoadSlot(cs, 5, false));
    EXPECT_TRUE(Sp(0).IsLoaded());
    EXPECT_EQ(Sp(0).GetX(), 0);

    // Every position's name and every byte of the layer fields (x to rain colour of all eight) come
    // from the entry: each byte differs from the live record's.
    constexpr size_t kFieldsSize = st::kPanTarget - st::kLayerX;
    uint8_t* e = state.data() + kEntry;
    for (size_t k = 0; k < kFieldsSize; ++k) {
        e[3468 + k] = uint8_t(k * 7 + 1);
        state.data()[st::kLayerX + k] = uint8_t(k * 7 + 2);
    }
    for (int i = 0; i < st::kLayerCount; ++i) {
        const std::string name = "p" + std::to_string(i);
        std::memset(e + 3212 + 32 * i, 0, 32);
        std::memcpy(e + 3212 + 32 * i, name.data(), name.size());
        state.PutText(st::kLayerImage + 64 * size_t(i), 64, "live");
    }
    state.PutI32(st::kBacklogWriteIndex, 1);
    state.PutI32(st::kBacklogCount, 1);
    ASSERT_TRUE(flow::SaveSlot(cs, 6));
    file = ReadBytes("Save006.dat");
    ASSERT_EQ(file.size(), st::kSize);
    const auto diff = std::mismatch(e + 3468, e + 3468 + kFieldsSize, file.begin() + st::kLayerX);
    EXPECT_EQ(size_t(diff.first - (e + 3468)), kFieldsSize) << "the first byte not taken from the entry";
    for (int i = 0; i < st::kLayerCount; ++i)
        EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + st::kLayerImage + 64 * i),
                     ("p" + std::to_string(i)).c_str());
}

TEST_F(SaveTest, AfterALoadTheBacklogHasOneEntryFewerAndTheUnfinishedPageIsDrawnAgain) {
    StartStory();
    const std::string earlier = lumeno::platform::ToCp932("まえのぶん");
    struct Case {
        bool complete;
        bool inked;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complete);
        PutEntry(state, 0, "", 0, "", true);
        PutEntry(state, 1, "", 0, earlier, true);
        PutEntry(state, 2, "", 0, "", c.complete);
        state.PutI32(st::kBacklogWriteIndex, 3);
        state.PutI32(st::kBacklogCount, 3);
        ASSERT_TRUE(flow::SaveSlot(cs, 6));
        ASSERT_TRUE(flow::LoadSlot(cs, 6, false));
        EXPECT_EQ(state.GetI32(st::kBacklogWriteIndex), 2);
        EXPECT_EQ(state.GetI32(st::kBacklogCount), 2);
        EXPECT_EQ(lumeno::Message().newPage, c.complete);
        EXPECT_EQ(InkIn(0, 0, 1024, 150) > 0, c.inked);
    }
    // the ring runs back over its start
    state.PutI32(st::kBacklogWriteIndex, 0);
    state.PutI32(st::kBacklogCount, 256);
    ASSERT_TRUE(flow::SaveSlot(cs, 6));
    ASSERT_TRUE(flow::LoadSlot(cs, 6, false));
    EXPECT_EQ(state.GetI32(st::kBacklogWriteIndex), 255);
    EXPECT_EQ(state.GetI32(st::kBacklogCount), 255);
    // a damaged header: the load repairs it by the rule every reader of the ring uses, then steps back
    state.PutI32(st::kBacklogWriteIndex, 300);
    state.PutI32(st::kBacklogCount, -5);
    const lumeno::LogRing repaired = lumeno::ReadLogRing(state);
    ASSERT_TRUE(flow::SaveSlot(cs, 6));
    ASSERT_TRUE(flow::LoadSlot(cs, 6, false));
    EXPECT_EQ(state.GetI32(st::kBacklogWriteIndex), repaired.write - 1);
    EXPECT_EQ(state.GetI32(st::kBacklogCount), 0);
}

TEST_F(SaveTest, ThumbnailsSmallAlwaysBigOnlyWithSamSaveBigAndTheEventMosaicOnlyInTheSmallOne) {
    StartStory();
    flow::ScreenCapture cap;
    cap.width = 1024;
    cap.height = 600;
    cap.pixels.resize(1024 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x) cap.pixels[size_t(y) * 1024 + x] = uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF);

    // BMP layout, byte for byte
    const uint32_t px[2] = {0x00102030, 0x00405060};
    std::vector<uint8_t> bmp = flow::ThumbnailBmp(px, 2, 1);
    const std::vector<uint8_t> want = {'B', 'M', 62, 0, 0, 0, 0,    0,    0,    0,    54,   0,    0,  0, 40, 0,
                                       0,   0,   2,  0, 0, 0, 1,    0,    0,    0,    1,    0,    24, 0, 0,  0,
                                       0,   0,   8,  0, 0, 0, 0,    0,    0,    0,    0,    0,    0,  0, 0,  0,
                                       0,   0,   0,  0, 0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0,  0};
    EXPECT_EQ(bmp, want);

    auto& save = lumeno::Settings().Save;
    struct Case {
        bool big;
        const char* picture;
    } cases[] = {{false, "b"}, {true, "EHscene"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        save.SamSaveBig = c.big;
        lumeno::scene::LayerRecord(state, 0).Start(c.picture, 0, 0);
        ASSERT_TRUE(flow::SaveSlotWithThumbnails(cs, 7, cap));
        std::vector<uint8_t> small = ReadBytes("Save007s.bmp");
        ASSERT_EQ(small.size(), 54u + 464u * 90u);  // 154 x 3 = 462, padded to 464
        EXPECT_EQ(Get32(small, 18), 154u);
        EXPECT_EQ(Get32(small, 22), 90u);
        EXPECT_EQ(texttest::fs::exists("Save007b.bmp"), c.big);
        // the small picture's top row (last in the file): columns 0, 8, 12, 20 ... averaged over 4 x 4
        const uint8_t* top = small.data() + 54 + 464 * 89;
        std::vector<int> reds;
        for (int col = 0; col < 6; ++col) reds.push_back(top[3 * col + 2]);
        if (c.big) {
            // the mosaic gives columns 0, 8 and 12 the colour of x = 0, 20 and 28 that of x = 16
            EXPECT_EQ(reds, (std::vector<int>{0, 0, 0, 16, 16, 32}));
            std::vector<uint8_t> big = ReadBytes("Save007b.bmp");
            ASSERT_EQ(big.size(), 54u + 3072u * 600u);
            const uint8_t* bigTop = big.data() + 54 + 3072 * 599;
            EXPECT_EQ(bigTop[3 * 9 + 2], 9);  // full size, no mosaic
        } else {
            EXPECT_EQ(reds, (std::vector<int>{1, 9, 13, 21, 29, 33}));  // the mean of x .. x + 3
        }
    }
    // thumbnails belong to the save just made: not for another slot, not after the record changed
    EXPECT_FALSE(flow::WriteThumbnails(cs, 8, cap));
    ASSERT_TRUE(flow::SaveSlot(cs, 8));
    EXPECT_TRUE(flow::WriteThumbnails(cs, 8, cap));
    EXPECT_TRUE(texttest::fs::exists("Save008s.bmp"));
    ASSERT_TRUE(flow::SaveSlot(cs, 8));
    std::vector<uint8_t> other = ReadBytes("Save008.dat");
    other[1] ^= 1;  // another record took the slot
    WriteBytes("Save008.dat", other);
    EXPECT_FALSE(texttest::fs::exists("Save008s.bmp"));  // the new save dropped the old picture
    EXPECT_FALSE(flow::WriteThumbnails(cs, 8, cap));
}

TEST_F(SaveTest, NothingIsSavedOutsideStoryPlay) {
    StartStory();
    struct Case {
        const char* name;
        std::function<void()> set;
    } cases[] = {
        {"untracked", [this] { cs.TrackedScript = 0; }},
        {"title menu", [] { Engine().titleMenuRunning = true; }},
        {"option screen", [] { Engine().optionScreenRunning = true; }},
        {"replay", [] { Engine().replayRunning = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_TRUE(flow::SaveSlot(cs, 9));
        EXPECT_FALSE(texttest::fs::exists("Save009.dat"));
        cs.TrackedScript = 1;
        Engine().titleMenuRunning = Engine().optionScreenRunning = Engine().replayRunning = false;
    }
}

TEST_F(SaveTest, FlagLoadOfAMissingSlotStillClearsTheGamesOwnMemory) {
    ASSERT_TRUE(Run("A=3 F5=1 F1023=2 F1500=4 F2030=5 flag_load 42\r\n"));
    EXPECT_EQ(state.VarOf('A'), 0);
    EXPECT_EQ(state.Flag(5), 0);
    EXPECT_EQ(state.Flag(1023), 0);
    EXPECT_EQ(state.Flag(1500), 4);
    EXPECT_EQ(state.Flag(2030), 5);
    EXPECT_STREQ(state.ScriptName(), "_Open");
    // a slot that exists gives its global flags and engine bytes
    ASSERT_TRUE(Run("F1500=8 F2030=6 F7=1 flag_update F1500=1 F2030=1 flag_load 0\r\n"));
    EXPECT_EQ(state.Flag(1500), 8);
    EXPECT_EQ(state.Flag(2030), 6);
    EXPECT_EQ(state.Flag(7), 0);
}

// A damaged flag store is not taken over: it is told once, kept aside, and the next flag_update
// writes a whole record of this engine.
TEST_F(SaveTest, ADamagedFlagStoreIsSetAsideAndAValidRecordIsWrittenNext) {
    ASSERT_TRUE(Run("F1500=8 flag_update\r\n"));
    const std::vector<uint8_t> good = ReadBytes("Save000.dat");
    ASSERT_EQ(good.size(), st::kSize);
    std::vector<uint8_t> random(st::kSize);
    std::mt19937 rng(30);
    for (auto& b : random) b = uint8_t(rng());
    std::vector<uint8_t> oldVersion = good;
    Put32(oldVersion, 4, uint32_t(-2061901025));
    Seal(oldVersion);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report;
    } cases[] = {
        {"random bytes", random, "セーブデータが壊れています"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 5000), "セーブデータが壊れています"},
        {"old version", oldVersion, "セーブデータのバージョンが違います"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        texttest::fs::remove("Save000.dat.damaged");
        WriteBytes("Save000.dat", c.bytes);
        ASSERT_TRUE(Run("F1500=3 flag_load 0 flag_load 0 F1501=4 flag_update\r\n"));
        EXPECT_EQ(state.Flag(1500), 3);  // the live flags, not the file's
        EXPECT_EQ(Count(c.report), 1);
        EXPECT_EQ(ReadBytes("Save000.dat.damaged"), c.bytes);
        const std::vector<uint8_t> written = ReadBytes("Save000.dat");
        ASSERT_EQ(written.size(), st::kSize);
        uint32_t sum = 0;
        for (size_t i = 4; i < written.size(); ++i) sum += written[i];
        EXPECT_EQ(Get32(written, 0), sum);
        EXPECT_EQ(int32_t(Get32(written, 4)), st::kVersion);
    }
}

TEST_F(SaveTest, QuickSaveAndQuickLoadGoThroughThePendingRequests) {
    StartStory();
    state.SetVarOf('Q', 11);
    cs.QuickSaveRequest = true;
    EXPECT_EQ(flow::ProcessPendingRequests(cs), 0);
    EXPECT_FALSE(cs.QuickSaveRequest);
    ASSERT_TRUE(texttest::fs::exists("Save800.dat"));
    EXPECT_FALSE(Sp(296).IsLoaded());  // the notice is gone again
    const auto& item = flow::JumpMenu(flow::JumpItem::CmQLoad);
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.caption.rfind("クイックロード(&1) 2", 0), 0u) << item.caption;  // with the file's date

    state.SetVarOf('Q', 12);
    cs.QuickLoadRequest = true;
    EXPECT_EQ(flow::ProcessPendingRequests(cs), 1);
    EXPECT_EQ(state.VarOf('Q'), 11);
    EXPECT_FALSE(flow::JumpMenu(flow::JumpItem::CmQLoad).enabled);  // off after a load, on at the next wait

    // with read marking suspended the requests are dropped
    state.PutU8(st::kReadSuspend, 1);
    state.SetVarOf('Q', 13);
    cs.QuickLoadRequest = true;
    EXPECT_EQ(flow::ProcessPendingRequests(cs), 0);
    EXPECT_EQ(state.VarOf('Q'), 13);
    // record-only play answers 2
    cs.recordOnly = true;
    EXPECT_EQ(flow::ProcessPendingRequests(cs), 2);
    cs.recordOnly = false;
}

// A save that cannot be made is told (the file and why) and never announced as done. As root no
// folder is closed to the test, so the failures are made by a folder holding the temporary's or the
// record's name, and a real read-only folder by a child that gives up root.
TEST_F(SaveTest, AFailedSaveIsReportedWithItsFileAndReasonAndNoNoticeFollows) {
    StartStory();
    lumeno::records::ResetWriteFailureReports();
    const std::string nameTaken = Sj("同じ名前のフォルダなどがあります");
    struct Case {
        const char* name;
        const char* inTheWay;  // the folder made to stop the save
        int slot;
    } cases[] = {
        {"temporary cannot be created", "Save800.dat.tmp", 800},
        {"rename fails", "Save800.dat", 800},
        {"slot save, temporary cannot be created", "Save005.dat.tmp", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        texttest::fs::create_directory(c.inTheWay);
        const uint32_t before = lumeno::platform::TimeGetTime();
        if (c.slot == 800) {
            cs.QuickSaveRequest = true;
            EXPECT_EQ(flow::ProcessPendingRequests(cs), 0);
            // the notice (a second on screen) is not shown
            EXPECT_LT(lumeno::platform::TimeGetTime() - before, 500u);
        } else {
            EXPECT_FALSE(flow::SaveSlot(cs, c.slot));
        }
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(Sj("セーブできませんでした")), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(lumeno::SaveFileName(c.slot) + ": " + nameTaken), std::string::npos) << errors[0];
        EXPECT_FALSE(texttest::fs::is_regular_file(lumeno::SaveFileName(c.slot)));
        texttest::fs::remove(c.inTheWay);
    }
    // the same quick save with nothing in the way: saved, the notice shown, nothing reported
    errors.clear();
    const uint32_t before = lumeno::platform::TimeGetTime();
    cs.QuickSaveRequest = true;
    EXPECT_EQ(flow::ProcessPendingRequests(cs), 0);
    EXPECT_GE(lumeno::platform::TimeGetTime() - before, 1000u);
    EXPECT_TRUE(texttest::fs::is_regular_file("Save800.dat"));
    EXPECT_TRUE(errors.empty());

    // A folder that cannot be written: the child runs as another user in this root-owned folder.
    if (getuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    texttest::fs::permissions(".", texttest::fs::perms::owner_all | texttest::fs::perms::group_read |
                                       texttest::fs::perms::group_exec | texttest::fs::perms::others_read |
                                       texttest::fs::perms::others_exec);
    errors.clear();
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        bool refused = !flow::SaveSlot(cs, 6);
        bool told = errors.size() == 1 &&
                    errors[0].find("Save006.dat: " + std::string(Sj("フォルダに書き込めません"))) != std::string::npos;
        _exit(refused && told ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// flag_update and the seen marks write the flag store: a failure is told once per run, in the log of a
// headless run.
TEST(FlagStoreWrites, AFailedFlagUpdateIsReportedOnceInTheLog) {
    namespace fs = std::filesystem;
    fs::path game = lumeno::testing::MakeGame("flag_update_fails", "flag_update\nflag_update\nflag_update\n");
    fs::create_directory(game / "Save000.dat.tmp");
    auto r = lumeno::testing::RunEngine(game, {"--frames", "3", "--seconds", "20"});
    size_t first = r.log.find("セーブできませんでした Save000.dat: 同じ名前のフォルダなどがあります");
    EXPECT_NE(first, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("セーブできませんでした", first + 1), std::string::npos) << r.log;
}

TEST_F(SaveTest, LeavingRecordOnlyPlayRestoresTheSceneTheSoundsAndThePageFromTheRecord) {
    struct Words {
        Words() {
            lumeno::scene::RegisterSceneCommands();
            lumeno::sound::RegisterSoundCommands();
        }
        ~Words() { lumeno::ResetCommandTable(); }
    } words;
    lumeno::Hooks().leaveRecordOnly = flow::LeaveRecordOnlyMode;
    WriteVoice("m01", 500);
    Input({"5 click 10 10"});
    cs.recordOnly = true;
    // the unskippable wait ends record-only play; everything before it was only recorded
    ASSERT_TRUE(Run(std::string(texttest::kWindow) + "bg b FADE_IN\r\nbgm1 m01\r\n" + "あいう\r\nret_noskip\r\n"));
    EXPECT_FALSE(cs.recordOnly);
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_TRUE(Sp(0).IsLoaded());
    EXPECT_EQ(Sp(0).GetAlpha(), 255);
    EXPECT_TRUE(Engine().sounds[0]->IsLoaded());
    EXPECT_GT(InkIn(0, 0, 1024, 150), 0);  // the page recorded unseen is drawn
}

// The stored checksum of a save file (0 when there is none).
uint32_t StoredChecksum(const std::filesystem::path& file) {
    std::vector<uint8_t> b = ReadBytes(file.string());
    return b.size() >= 4 ? Get32(b, 0) : 0u;
}

// Starts a process that saves into `file` over and over, `rounds` times; each time, once the process
// has replaced the file at least once, kills it at a random moment and lets `check` look at what is
// on disk.
void KillWhileSaving(int rounds, uint32_t seed, const std::filesystem::path& file,
                     const std::function<pid_t(int round)>& start, const std::function<void(int round)>& check) {
    std::mt19937 rng(seed);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const uint32_t before = StoredChecksum(file);
        pid_t pid = start(round);
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 1000 && StoredChecksum(file) == before; ++i) usleep(10000);
        usleep(useconds_t(rng() % 250000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended on its own";
        check(round);
    }
}

TEST_F(SaveTest, AKilledSaveLeavesTheOldOrTheNewRecordWithItsOwnThumbnails) {
    StartStory();
    lumeno::Settings().Save.SamSaveBig = true;
    int withPictures = 0;
    KillWhileSaving(
        6, 7, dir_ / "Save010.dat",
        [this](int round) {
            pid_t pid = fork();
            if (pid == 0) {
                // the child saves for ever, each record and picture numbered alike
                flow::ScreenCapture cap;
                cap.width = 1024;
                cap.height = 600;
                cap.pixels.resize(1024 * 600);
                for (int k = (round + 1) * 100000;; ++k) {
                    state.SetVarOf('A', k);
                    std::fill(cap.pixels.begin(), cap.pixels.end(), uint32_t(k) & 0xFFFFFF);
                    flow::SaveSlotWithThumbnails(cs, 10, cap);
                }
            }
            return pid;
        },
        [&](int round) {
            GameState g;
            ASSERT_EQ(g.ReadChecked("Save010.dat"), GameState::ReadResult::Ok);
            const int a = g.VarOf('A');
            EXPECT_GE(a, 100000);
            EXPECT_LT(a, (round + 2) * 100000);
            for (const char* name : {"Save010s.bmp", "Save010b.bmp"}) {
                if (!texttest::fs::exists(name)) continue;
                std::vector<uint8_t> bmp = ReadBytes(name);
                ASSERT_GT(bmp.size(), 57u) << name;
                EXPECT_EQ(bmp[54] | bmp[55] << 8 | bmp[56] << 16, a & 0xFFFFFF) << name << " belongs to another save";
                ++withPictures;
            }
            // and the slot loads
            EXPECT_TRUE(flow::LoadSlot(cs, 10, false));
            EXPECT_EQ(state.VarOf('A'), a);
        });
    EXPECT_GT(withPictures, 0);
}

TEST_F(SaveTest, TheEngineKilledWhileQuickSavingLeavesAQuickSlotThatLoads) {
    namespace fs = std::filesystem;
    StartStory();
    const std::vector<uint8_t> story = lumeno::testing::ScriptFile(std::string(texttest::kWindow) + "@l\nA+=1\nあ\nret\ngoto l\n");
    lumeno::testing::GameFiles files;
    files.loose = {{"scr/_Open.scr", story}};
    fs::path game = lumeno::testing::MakeGame("quicksavekill", files);
    lumeno::testing::WriteText(dir_ / "scr" / "_Open.scr", std::string(story.begin(), story.end()));
    std::string input;
    for (int f = 5; f < 6000; f += 6)
        input += std::to_string(f) + " key shift down\n" + std::to_string(f) + " key f2 press\n" + std::to_string(f) +
                 " key shift up\n" + std::to_string(f + 3) + " click 500 300\n";
    lumeno::testing::WriteText(game / "input.txt", input);
    int most = 0;
    KillWhileSaving(
        5, 11, game / "Save800.dat",
        [&](int) { return lumeno::testing::StartEngine(game, {"--input", (game / "input.txt").string()}); },
        [&](int) {
            fs::copy_file(game / "Save800.dat", dir_ / "Save800.dat", fs::copy_options::overwrite_existing);
            ASSERT_TRUE(flow::LoadSlot(cs, 800, false));
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_STREQ(state.ScriptName(), "_Open");
            EXPECT_GE(state.VarOf('A'), 1);
            most = std::max(most, state.VarOf('A'));
        });
    EXPECT_GT(most, 1);  // some kill came after more than one save of its run
}

TEST(SaveEffects, TheSetEffectBytesApplyHighPositionFirstWithTheirLeadingEffect) {
    using Steps = std::vector<std::pair<int, int>>;
    auto steps = [](uint8_t a, uint8_t b) {
        Steps out;
        for (auto s : flow::SetEffectSteps(a, b)) out.push_back({s.position, s.effect});
        return out;
    };
    EXPECT_EQ(steps(0x13, 0x59), (Steps{{5, 8}, {5, 9}, {1, 1}, {1, 3}}));
    EXPECT_EQ(steps(0x0B, 0x61), (Steps{{6, 1}, {0, 10}, {0, 11}}));
    EXPECT_EQ(steps(0x2C, 0x00), (Steps{{2, 12}}));
    EXPECT_EQ(steps(0x90, 0x00), Steps{});
}

}  // namespace

namespace {

// A UTF-8 game; Shift-JIS again after the test.
class Utf8SaveTest : public SaveTest {
protected:
    void SetUp() override {
        lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::Utf8);
        SaveTest::SetUp();
    }
    void TearDown() override {
        SaveTest::TearDown();
        lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::ShiftJis);
    }
    std::string Field(const std::vector<uint8_t>& file, size_t at, size_t size) {
        const char* p = reinterpret_cast<const char*>(file.data() + at);
        return std::string(p, strnlen(p, size));
    }
};

}  // namespace

TEST_F(Utf8SaveTest, ANameAndACommentOutsideShiftJisGoThroughASaveAndALoad) {
    StartStory();
    // the name dialog takes any language within its six bytes, never half a character
    const struct {
        const char* in;
        const char* out;
    } names[] = {{"Zoë Ng", "Zoë N"}, {"지우나", "지우"}, {"  a  b", "a b"}, {"x\\y", "xy"}};
    for (auto& n : names) EXPECT_EQ(lumeno::NameDialog::EdNameChange(n.in), n.out) << n.in;
    std::string name = "x";
    lumeno::platform::AddInputLine("0 set EdName 지우나");
    lumeno::platform::AddInputLine("0 answer ok");
    ASSERT_TRUE(lumeno::NameDialog::ShowModal("Zoë", name));
    EXPECT_EQ(name, "지우");
    lumeno::Settings().User.Name = name;
    lumeno::LoadHeroNames();
    // the comment dialog too, and the default comment keeps the letters of a spaced page
    std::string comment = "\x01";
    lumeno::platform::AddInputLine("0 set EdComment Ça va, 지우? ☆");
    lumeno::platform::AddInputLine("0 answer ok");
    ASSERT_TRUE(flow::CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, "Ça va, 지우? ☆");
    lumeno::Message().speakerName = "Zoë";
    lumeno::Message().page = "“Hi, ●名●!”";
    EXPECT_EQ(flow::DefaultComment(), "Zoë“Hi, 지우!”");
    state.PutText(st::kComment, 256, comment.c_str());
    // a fixed field is cut before a character that does not fit whole
    state.PutText(st::kMusicName, 8, "abcde한");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data() + st::kMusicName)), "abcde");
    ASSERT_TRUE(flow::SaveSlot(cs, 7));
    const std::vector<uint8_t> file = ReadBytes("Save007.dat");
    ASSERT_EQ(file.size(), st::kSize);
    EXPECT_EQ(int32_t(Get32(file, st::kVersionField)), st::kVersionUtf8);
    EXPECT_EQ(Field(file, st::kComment, 256), comment);
    state.PutText(st::kComment, 256, "");
    ASSERT_TRUE(flow::LoadSlot(cs, 7, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data() + st::kComment)), comment);
    EXPECT_TRUE(errors.empty());

    // A Shift-JIS game never reads the UTF-8 record as its own, nor a UTF-8 game a Shift-JIS one.
    lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::ShiftJis);
    EXPECT_FALSE(flow::LoadSlot(cs, 7, false));
    EXPECT_EQ(Count("セーブデータの文字コードがこのゲームと違うため読めません"), 1);
    GameState sjis;
    ASSERT_TRUE(sjis.WriteFile("Save008.dat"));
    EXPECT_EQ(int32_t(Get32(ReadBytes("Save008.dat"), st::kVersionField)), st::kVersion);
    lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::Utf8);
    errors.clear();
    EXPECT_FALSE(flow::LoadSlot(cs, 8, false));
    EXPECT_EQ(Count("セーブデータの文字コードがこのゲームと違うため読めません"), 1);
}
