// The backlog: the ring in the state record (read back by byte offset, as a save file holds it),
// paging, the recall that puts the game back at a page, the choice lines, and damaged records.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/flow/backlog.h"
#include "engine/flow/choices.h"
#include "engine/sound/sound_commands.h"
#include "tests/text/text_fixture.h"

namespace {

using lumeno::Engine;
using lumeno::platform::Sj;
namespace st = lumeno::state;

// The ring as a save file lays it out.
constexpr size_t kWrite = 3994, kWrapped = 3998, kCount = 3999, kRing = 4003, kEntrySize = 4235;

class BacklogTest : public texttest::TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        lumeno::flow::ResetChoices();
        lumeno::flow::RegisterChoiceCommands();
        lumeno::sound::RegisterSoundCommands();
        lumeno::flow::Backlog() = lumeno::flow::BacklogState();
        lumeno::sound::Hooks() = lumeno::sound::SoundHooks();
        lumeno::flow::InstallBacklogHooks();
        lumeno::Runtime().endReportArmed = false;
        lumeno::Settings().Message.Speed = 0;
        // the icon bar's log button: Up opens the log only while it is there
        WriteLayered("_iLog", 32, 32, {std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu)});
        WriteLayered("sel", 400, 40, {std::vector<uint32_t>(400 * 40, 0xFF404040)});
    }
    void TearDown() override {
        lumeno::sound::Hooks() = lumeno::sound::SoundHooks();
        lumeno::flow::Backlog() = lumeno::flow::BacklogState();
        lumeno::flow::ResetChoices();
        TextTest::TearDown();
    }

    int32_t I32(size_t off) {
        int32_t v;
        std::memcpy(&v, state.data() + off, 4);
        return v;
    }
    const uint8_t* Entry(int k) { return state.data() + kRing + kEntrySize * size_t(k); }
    // The entry of page n, from the header bytes.
    const uint8_t* Page(int n) { return Entry(((I32(kWrite) - n) % 256 + 256) % 256); }
    static std::string Text(const uint8_t* e, size_t off, size_t size) {
        const char* p = reinterpret_cast<const char*>(e + off);
        return std::string(p, strnlen(p, size));
    }

    // For onFrame outside the log: clicks each wait once until `messages` are in the ring, then
    // presses Up, which opens the log; once the log has been open, ends the run. True while it is open.
    bool DriveToTheLog(int messages) {
        if (lumeno::flow::Backlog().open) {
            opened_ = true;
            return true;
        }
        const int count = state.GetI32(kCount);
        if (opened_) Engine().closing = true;
        else if (count >= messages) lumeno::InputEvents |= lumeno::InUp;
        else if (clickedAt_ != count) lumeno::InputEvents |= lumeno::InDecide;
        clickedAt_ = count;
        return false;
    }
    bool opened_ = false;
    int clickedAt_ = -1;

    // Clicks through every wait (and so every message) until `stop` says otherwise.
    void ClickThroughWaits(std::function<bool()> stop) {
        onFrame = [this, stop] {
            if (!lumeno::flow::Backlog().open && !cs.AwaitingInput && !stop()) lumeno::InputEvents |= lumeno::InDecide;
        };
    }
};

// The value message i gives variable v (0 = A ... 25 = Z): distinct for every variable and message,
// and i itself for A.
int32_t VarAtMessage(int i, int v) { return i + 1000 * v; }

// Message i: every variable (see VarAtMessage) and a local and a global flag set, then its voice,
// speaker and text.
std::string Messages(int n) {
    std::string s = texttest::kWindow;
    for (int i = 1; i <= n; ++i) {
        std::string k = std::to_string(i);
        for (int v = 0; v < 26; ++v)
            s += std::string(1, char('A' + v)) + "=" + std::to_string(VarAtMessage(i, v)) + " ";
        s += "\r\nF7=" + k + "\r\nF1500=" + k + "\r\nvo v" + k + "\r\nmsg2 話者" + k + "\r\n本文" + k + "\r\nret\r\n";
    }
    return s;
}

TEST_F(BacklogTest, TheRingKeepsTheNewest256Messages) {
    Input({"0 key ctrl down"});  // every wait ends at once
    std::string s = texttest::kWindow;
    for (int i = 1; i <= 300; ++i) s += "msg 本文" + std::to_string(i) + "\r\nret\r\n";
    ASSERT_TRUE(Run(s));
    EXPECT_EQ(I32(kCount), 256);
    EXPECT_EQ(state.U8(kWrapped), 1);
    EXPECT_EQ(I32(kWrite), 300 % 256);
    EXPECT_EQ(Text(Page(1), 36, 1024), Sj("本文300"));
    EXPECT_EQ(Text(Page(256), 36, 1024), Sj("本文45"));
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(BacklogTest, AnEntryHoldsTheSnapshotOfItsVoiceCommandAndTheTextOfItsWait) {
    // the scene and sounds as the record holds them when the voice command runs
    state.PutText(st::kLayerImage, 64, "bg_far_too_long_a_name_for_the_log_field");
    state.PutI32(st::kLayerX + 4 * 2, -40);
    state.PutText(st::kMusicName, 64, "bgm07");
    state.PutI32(st::kSe1Loop, 1);
    ClickThroughWaits([] { return false; });
    // A, F5 and the layer change after the voice: the entry keeps the values from before
    ASSERT_TRUE(Run(std::string(texttest::kWindow) +
                    "A=7\r\nF5=3\r\nvo v001\r\nA=8\r\nF5=9\r\nmsg2 ●名●\r\n本文です\r\nret\r\n"));
    const uint8_t* e = Entry(0);
    int32_t a, x, wx, wy;
    std::memcpy(&a, e + 1060, 4);
    std::memcpy(&x, e + 3468 + 4 * 2, 4);
    std::memcpy(&wx, e + 4226, 4);
    std::memcpy(&wy, e + 4230, 4);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(e[1164 + 5], 3);
    EXPECT_EQ(Text(e, 36, 1024), Sj("本文です"));
    EXPECT_EQ(Text(e, 4090, 64), "v001");
    EXPECT_EQ(Text(e, 3918, 64), "t");
    // names are cut to the entry's 32-byte fields
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 3212), 32),
              std::string("bg_far_too_long_a_name_for_the_l"));
    EXPECT_EQ(x, -40);
    EXPECT_EQ(Text(e, 3950, 32), "bgm07");
    EXPECT_EQ(I32(kRing + 4014), 1);
    EXPECT_EQ(wx, 100);  // the window of kWindow
    EXPECT_EQ(wy, 400);
    EXPECT_EQ(e[4234], 1);
    EXPECT_EQ(I32(kCount), 1);
    EXPECT_EQ(I32(kWrite), 1);
}

TEST_F(BacklogTest, SpeakerPlaceholdersBecomeTheHerosNames) {
    lumeno::Settings().User.Name = Sj("太郎");
    lumeno::Settings().User.Family = Sj("山田");
    lumeno::LoadHeroNames();
    ClickThroughWaits([] { return false; });
    ASSERT_TRUE(Run(std::string(texttest::kWindow) +
                    "vo a\r\nmsg2 ●名●\r\n●名●です\r\nret\r\nvo b\r\nmsg2 ▲氏▲\r\nは\r\nret\r\n"));
    EXPECT_EQ(Text(Page(2), 4, 32), Sj("太郎"));
    EXPECT_EQ(Text(Page(2), 36, 1024), Sj("太郎です"));
    EXPECT_EQ(Text(Page(1), 4, 32), Sj("山田"));
}

TEST_F(BacklogTest, PagingStaysWithinTheCountAndPageUnitsSkipUnfinishedEntries) {
    // five finished pages; page 3's entry was never finished
    state.PutI32(kWrite, 10);
    state.PutI32(kCount, 5);
    for (int page = 1; page <= 5; ++page)
        state.data()[kRing + kEntrySize * size_t(10 - page) + 4234] = page == 3 ? 0 : 1;
    struct Case {
        int page;
        bool older, byUnit;
        int to;
    } cases[] = {
        {1, true, false, 2}, {5, true, false, 5}, {1, false, false, 1}, {4, false, false, 3},
        {2, true, true, 4},  {4, false, true, 2}, {5, true, true, 5},   {1, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + (c.older ? " older" : " newer") + (c.byUnit ? " by unit" : ""));
        EXPECT_EQ(c.older ? lumeno::flow::OlderPage(state, c.page, c.byUnit)
                          : lumeno::flow::NewerPage(state, c.page, c.byUnit),
                  c.to);
    }
}

// A key wait ends an entry but not its page: the next wait's entry holds the whole page again. The
// log shows the page once, as that later entry; paging and the stack of older entries pass over the
// entry the page went on from.
TEST_F(BacklogTest, APageContinuedAfterAKeyWaitIsShownOnce) {
    struct Script {
        const char* text;
        const char* speaker;  // what pages 2 and 3 show as the speaker
    } scripts[] = {
        {"vo v1\r\n本文一\r\nkey\r\nvo v2\r\n本文二\r\nret\r\nvo v3\r\n本文三\r\nret\r\n", ""},
        // the voice word before the rest of the page clears the speaker: the rest carries no name
        {"vo v1\r\nmsg2 ハルト\r\n本文一\r\nkey\r\nvo v2\r\n本文二\r\nret\r\nvo v3\r\n本文三\r\nret\r\n", "ハルト"},
    };
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.speaker);
        state.Create();
        lumeno::ReadList().Clear();
        ClickThroughWaits([this] { return state.GetI32(kCount) >= 3; });
        frameLimit = 400;
        ASSERT_TRUE(Run(std::string(texttest::kWindow) + script.text));
        ASSERT_EQ(I32(kCount), 3);
        // the ring as it is: page 3 (the key wait's) is the start of page 2
        const std::string continued = Text(Page(3), 36, 1024), whole = Text(Page(2), 36, 1024);
        ASSERT_EQ(whole.rfind(continued, 0), 0u) << lumeno::platform::ToUtf8(whole);
        struct Case {
            int page;
            bool older, byUnit;
            int to;
        } cases[] = {{1, true, false, 2}, {2, true, false, 2}, {2, true, true, 2}, {3, false, false, 2}, {2, false, false, 1}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.page) + (c.older ? " older" : " newer") + (c.byUnit ? " by unit" : ""));
            EXPECT_EQ(c.older ? lumeno::flow::OlderPage(state, c.page, c.byUnit)
                              : lumeno::flow::NewerPage(state, c.page, c.byUnit),
                      c.to);
        }
        const lumeno::LogRing ring = lumeno::ReadLogRing(state);
        EXPECT_EQ(lumeno::platform::ToUtf8(lumeno::flow::PageSpeaker(state, ring, 2)), script.speaker);
    }
}

TEST_F(BacklogTest, LeavingResumesAtThePageWithTheVariablesAndFlagsOfThatMoment) {
    struct Case {
        const char* name;
        bool logExit;
        std::vector<uint32_t> keys;  // one a frame inside the log window
        int resumed;                 // the message the game goes on from
    } cases[] = {
        {"end on page 3", true, {lumeno::InLogUp, lumeno::InUp, lumeno::InEnd}, 4},
        {"right click on page 3 with Log/Exit", true, {lumeno::InLogUp, lumeno::InLogUp, lumeno::InCancel}, 4},
        {"right click on page 3 without Log/Exit", false, {lumeno::InLogUp, lumeno::InLogUp, lumeno::InCancel}, 6},
        {"down on page 1", true, {lumeno::InLogDown}, 6},
        {"older past the oldest, then end",
         true,
         {lumeno::InLogUp, lumeno::InLogUp, lumeno::InLogUp, lumeno::InLogUp, lumeno::InLogUp, lumeno::InLogUp,
          lumeno::InEnd},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.Create();
        lumeno::ReadList().Clear();
        lumeno::Settings().Log.Exit = c.logExit;
        size_t next = 0;
        bool opened = false;
        int a = -1, f7 = -1, f1500 = -1, count = -1, clickedAt = -1;
        std::vector<int32_t> vars;
        std::string page;
        onFrame = [&] {
            auto& b = lumeno::flow::Backlog();
            if (b.open) {
                opened = true;
                if (next < c.keys.size()) lumeno::InputEvents |= c.keys[next++];
                return;
            }
            if (!opened && state.GetI32(kCount) < 6) {
                // one click for each wait (a click left over would end the next wait at once)
                if (clickedAt != state.GetI32(kCount)) lumeno::InputEvents |= lumeno::InDecide;
                clickedAt = state.GetI32(kCount);
            } else if (!opened) {
                lumeno::InputEvents |= lumeno::InUp;  // Up in a wait opens the log
            } else if (a < 0 && !lumeno::Message().page.empty()) {
                // the first wait after the recall
                a = state.VarOf('A');
                for (int v = 0; v < 26; ++v) vars.push_back(state.Var(v));
                f7 = state.Flag(7);
                f1500 = state.Flag(1500);
                count = state.GetI32(kCount);
                page = lumeno::Message().page;
                Engine().closing = true;
            }
        };
        Run(Messages(6));
        Engine().closing = false;
        EXPECT_TRUE(opened);
        EXPECT_EQ(page, Sj("本文") + std::to_string(c.resumed));
        EXPECT_EQ(a, c.resumed);
        ASSERT_EQ(vars.size(), 26u);
        for (int v = 0; v < 26; ++v) EXPECT_EQ(vars[size_t(v)], VarAtMessage(c.resumed, v)) << char('A' + v);
        EXPECT_EQ(f7, c.resumed);
        EXPECT_EQ(f1500, 6);          // global flags are not rolled back
        EXPECT_EQ(count, c.resumed);  // the entries after it are gone, its own is finished again
        EXPECT_FALSE(lumeno::flow::Backlog().open);
        EXPECT_FALSE(Sp(lumeno::slot::kLogTextBox).IsLoaded());
        EXPECT_FALSE(Sp(lumeno::slot::kLogBackdrop).IsLoaded());
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
}

TEST_F(BacklogTest, TheWheelPageKeysAndRightButtonDriveTheLogWindow) {
    lumeno::Settings().Log.Old = false;
    std::vector<std::string> counters;
    std::vector<int> ink;
    bool opened = false, wheeled = false;
    int clickedAt = -1, boxX = -1;
    std::string resumed;
    auto send = [](const std::string& event) {
        lumeno::platform::AddInputLine(std::to_string(lumeno::platform::FrameNumber() + 1) + " " + event);
    };
    onFrame = [&] {
        if (!lumeno::flow::Backlog().open) {
            const int count = state.GetI32(kCount);
            if (opened) {
                resumed = lumeno::Message().page;  // the first wait after the log
                Engine().closing = !resumed.empty();
            } else if (count >= 3 && !wheeled) {
                send("wheel up");  // the wheel opens the log in a wait
                wheeled = true;
            } else if (count < 3 && clickedAt != count) {
                lumeno::InputEvents |= lumeno::InDecide;
            }
            clickedAt = count;
            return;
        }
        opened = true;
        const std::string counter = Sp(lumeno::slot::kLogPageCounter).GetText();
        if (!counters.empty() && counters.back() == counter) return;
        counters.push_back(counter);
        auto& box = Sp(lumeno::slot::kLogTextBox);
        int n = 0;
        if (Surface* bm = box.GetBitmap())
            for (int i = 0; i < bm->GetWidth() * bm->GetHeight(); ++i) n += (bm->GetBits(0)[i] >> 24) == 0xFF;
        ink.push_back(n);
        boxX = box.GetX();
        send(counters.size() == 1 ? "key pageup" : "rclick 10 10");
    };
    Run(Messages(3));
    Engine().closing = false;
    EXPECT_EQ(counters, (std::vector<std::string>{"  1/3", "  2/3"}));
    ASSERT_EQ(ink.size(), 2u);
    EXPECT_GT(ink[0], 0);
    EXPECT_GT(ink[1], 0);
    EXPECT_EQ(boxX, 100);  // window 0's place without Log/Old
    // the right button left from page 2 (Log/Exit): the game went back to message 2
    EXPECT_EQ(resumed, Sj("本文2"));
}

TEST_F(BacklogTest, AHeldKeyRepeatsAfterTheRepeatDelay) {
    lumeno::Settings().Key.Repeat = 2;  // 500 ms
    lumeno::Settings().Log.Wheel = 0;
    std::vector<std::pair<std::string, uint32_t>> pages;  // counter text and when it appeared
    auto send = [](const std::string& event) {
        lumeno::platform::AddInputLine(std::to_string(lumeno::platform::FrameNumber() + 1) + " " + event);
    };
    onFrame = [&] {
        if (!DriveToTheLog(6)) return;
        if (pages.empty()) send("key up down");
        const std::string counter = Sp(lumeno::slot::kLogPageCounter).GetText();
        if (pages.empty() || pages.back().first != counter) pages.push_back({counter, lumeno::platform::TimeGetTime()});
        if (counter == "  6/6") {
            send("key up up");
            lumeno::InputEvents |= lumeno::InCancel;
        }
    };
    Run(Messages(6));
    Engine().closing = false;
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_EQ(pages[1].first, "  2/6");  // the press moves at once
    // Frames of 16 virtual ms. The press is queued for the next frame, handled after that frame's
    // presentation and seen on the counter one frame later.
    EXPECT_EQ(pages[1].second - pages[0].second, 3 * 16u);
    EXPECT_EQ(pages[2].second - pages[1].second, 32 * 16u);  // nothing until the first frame from 500 ms on
    for (size_t k = 3; k < pages.size(); ++k)
        EXPECT_EQ(pages[k].second - pages[k - 1].second, 16u) << k;  // then a page every frame
}

TEST_F(BacklogTest, AGameControllerOpensStepsAndClosesTheLog) {
    // A passes each page; Y opens the log, the left shoulder steps back, Y closes it again.
    std::vector<std::string> counters;
    bool opened = false, closedAgain = false;
    int clickedAt = -1;
    auto send = [](const std::string& event) {
        lumeno::platform::AddInputLine(std::to_string(lumeno::platform::FrameNumber() + 1) + " " + event);
    };
    onFrame = [&] {
        if (!lumeno::flow::Backlog().open) {
            const int count = state.GetI32(kCount);
            if (opened) {
                closedAgain = true;
                Engine().closing = true;
            } else if (count >= 3 && clickedAt != 100) {
                send("pad y press");
                clickedAt = 100;
            } else if (count < 3 && clickedAt != count) {
                send("pad a press");
                clickedAt = count;
            }
            return;
        }
        opened = true;
        const std::string counter = Sp(lumeno::slot::kLogPageCounter).GetText();
        if (!counters.empty() && counters.back() == counter) return;
        counters.push_back(counter);
        send(counters.size() == 1 ? "pad leftshoulder press" : "pad y press");
    };
    Run(Messages(3));
    Engine().closing = false;
    EXPECT_EQ(counters, (std::vector<std::string>{"  1/3", "  2/3"}));
    EXPECT_TRUE(closedAgain);
}

TEST_F(BacklogTest, OlderEntriesStackAboveTheLogWindow) {
    lumeno::Settings().Log.Old = true;
    // ink of the text box above the log window (screen rows 0..392; the box begins at -144)
    std::vector<int> inkAbove;
    onFrame = [&] {
        if (!DriveToTheLog(3)) return;
        Surface* bm = Sp(lumeno::slot::kLogTextBox).GetBitmap();
        ASSERT_TRUE(bm);
        ASSERT_EQ(Sp(lumeno::slot::kLogTextBox).GetY(), -144);
        int n = 0;
        for (int y = 144; y < 144 + 393; ++y)
            for (int x = 0; x < bm->GetWidth(); ++x)
                n += (bm->GetBits(0)[size_t(y) * bm->GetWidth() + x] >> 24) == 0xFF;
        inkAbove.push_back(n);
        // pages 1, 2 and 3 (the oldest: nothing older to stack), then leave
        lumeno::InputEvents |= inkAbove.size() < 3 ? lumeno::InLogUp : lumeno::InCancel;
    };
    Run(Messages(3));
    Engine().closing = false;
    ASSERT_EQ(inkAbove.size(), 3u);
    EXPECT_GT(inkAbove[0], inkAbove[1]);
    EXPECT_GT(inkAbove[1], 0);
    EXPECT_EQ(inkAbove[2], 0);
}

// The rows of the log's text box that hold ink between columns x0 and x1, as runs [first, last].
std::vector<std::pair<int, int>> InkBands(Surface* bm, int x0, int x1, int y0, int y1) {
    std::vector<std::pair<int, int>> bands;
    for (int y = y0; y < y1; ++y) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) ink = (bm->GetBits(0)[size_t(y) * bm->GetWidth() + x] >> 24) == 0xFF;
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

TEST_F(BacklogTest, OlderEntriesStayClearOfTheNamePlateAndRubyHasItsLinesRoom) {
    lumeno::Settings().Log.Old = true;
    // the plate stands 48 pixels above the log window, as the demo's does
    WriteLayered("_WinLogNam", 224, 44, {std::vector<uint32_t>(224 * 44, 0xFF202040u)});
    int plateY = 0;
    std::vector<std::pair<int, int>> bands, belowPlate;
    onFrame = [&] {
        if (!DriveToTheLog(3)) return;
        Surface* bm = Sp(lumeno::slot::kLogTextBox).GetBitmap();
        ASSERT_TRUE(bm);
        plateY = Sp(lumeno::slot::kLogPlate).GetY();
        // the older entries (screen rows 0..392) in the columns of the reading over "漢字"
        bands = InkBands(bm, 81, 81 + 48, 144, 144 + 393);
        belowPlate = InkBands(bm, 0, bm->GetWidth(), 144 + plateY, 144 + 393);
        lumeno::InputEvents |= lumeno::InCancel;
    };
    Run("window 0 81 393 862 207 40 32 26 3 NULL 0 0\r\nwindow 2 0 -48 224 28 16 8 8 1 _Name 0 0\r\n"
        "vo v1\r\nあいうえお\\n$rかんじ$漢字のある行\r\nret\r\n"
        "vo v2\r\nmsg2 話者\r\n本文\r\nret\r\nvo v3\r\nmsg2 話者\r\n今\r\nret\r\n");
    Engine().closing = false;
    EXPECT_EQ(plateY, 393 - 48);
    EXPECT_TRUE(belowPlate.empty()) << "history ink at box row " << belowPlate.front().first;
    // page 2's "話者】" and "本文", page 3's first line, its reading and its second line: five bands
    // apart from each other; a reading without its room runs into the line above it
    std::string seen;
    for (auto& b : bands) seen += " " + std::to_string(b.first) + ".." + std::to_string(b.second);
    ASSERT_EQ(bands.size(), 5u) << seen;
}

TEST_F(BacklogTest, PagesPlayTheirVoicesAndTheRecalledLineStaysSilent) {
    for (int i = 1; i <= 3; ++i) WriteVoice("v" + std::to_string(i), 3000);
    std::vector<std::string> heard;  // voice channel 0 in each step inside the log
    bool opened = false, silentAfter = false;
    int clickedAt = -1, step = 0;
    auto voice = [] {
        SoundBuffer* b = Engine().sounds[lumeno::sound::kVoice0];
        return b && b->IsLoaded() && b->IsPlaying() ? std::string(b->GetName()) : std::string();
    };
    onFrame = [&] {
        auto& b = lumeno::flow::Backlog();
        if (!b.open) {
            const int count = state.GetI32(kCount);
            if (opened) {
                if (lumeno::Message().page.empty()) return;
                silentAfter = voice().empty();  // the first wait after the recall
                Engine().closing = true;
            } else if (count >= 3) {
                lumeno::InputEvents |= lumeno::InUp;
            } else if (clickedAt != count) {
                lumeno::InputEvents |= lumeno::InDecide;
            }
            clickedAt = count;
            return;
        }
        opened = true;
        heard.push_back(voice());
        switch (step++) {
            case 0: lumeno::InputEvents |= lumeno::InLogUp; break;  // page 2 plays its own voice
            case 1:
                Engine().sounds[lumeno::sound::kVoice0]->Stop();
                lumeno::InputEvents |= lumeno::InHome;  // the middle button plays it again
                break;
            default: lumeno::InputEvents |= lumeno::InCancel; break;
        }
    };
    Run(Messages(3));
    Engine().closing = false;
    ASSERT_GE(heard.size(), 3u);
    EXPECT_NE(heard[0].find("v3"), std::string::npos) << heard[0];
    EXPECT_NE(heard[1].find("v2"), std::string::npos) << heard[1];
    EXPECT_NE(heard[2].find("v2"), std::string::npos) << heard[2];
    EXPECT_TRUE(silentAfter);
}

TEST_F(BacklogTest, AChoiceAddsItsOpenLineAndThePickReplacesIt) {
    std::string openLine;
    int countWhileOpen = -1, frameInChoice = 0;
    onFrame = [&] {
        if (!cs.AwaitingInput) {
            lumeno::InputEvents |= lumeno::InDecide;
            return;
        }
        if (frameInChoice++ == 0) {
            openLine = Text(Page(1), 36, 1024);
            countWhileOpen = state.GetI32(kCount);
            lumeno::InputEvents |= lumeno::InDown;
        } else {
            lumeno::InputEvents |= lumeno::InDecide;
        }
    };
    ASSERT_TRUE(Run(std::string(texttest::kWindow) +
                    "window_sel 1 100 0 800 0 20 5 0 0 0 0 sel 0 0\r\nvo v1\r\n本文\r\nret\r\n"
                    "def_sel 左\r\ndef_sel 右\r\nvo_sel 2\r\nselect2 1\r\n"));
    EXPECT_EQ(state.VarOf('S'), 1);
    EXPECT_EQ(openLine, Sj("\n選択肢【未選択】\n\n"));
    EXPECT_EQ(countWhileOpen, 2);
    EXPECT_EQ(I32(kCount), 2);
    EXPECT_EQ(Text(Page(1), 36, 1024), Sj("\n選択肢【左】\n\n"));
    EXPECT_EQ(Text(Page(1), 4, 32), "");
    EXPECT_EQ(Text(Page(2), 36, 1024), Sj("本文"));  // the message before the choice stays
}

TEST_F(BacklogTest, AnEmptyRingOpensNothing) {
    ASSERT_TRUE(Run(std::string(texttest::kWindow)));
    const int before = frames;
    EXPECT_FALSE(lumeno::flow::OpenBacklog(cs));
    EXPECT_EQ(frames, before);
    EXPECT_FALSE(lumeno::flow::Backlog().open);
    for (int n = lumeno::slot::kLogFirst; n <= lumeno::slot::kLogLast; ++n) EXPECT_FALSE(Sp(n).IsLoaded()) << n;
    EXPECT_FALSE(Sp(lumeno::slot::kLogBackdrop).IsLoaded());
}

TEST_F(BacklogTest, ADamagedRingIsClippedAndReportedAndNeverRecalled) {
    ASSERT_TRUE(Run(std::string(texttest::kWindow) + "A=5\r\n"));
    // a header out of every range and entries full of bytes without a terminator
    state.PutI32(kWrite, 70000);
    state.PutI32(kCount, 0x7FFFFFFF);
    state.PutU8(kWrapped, 9);
    std::memset(state.data() + kRing, 'A', kEntrySize * 256);
    int shownFrames = 0;
    onFrame = [&] {
        if (!lumeno::flow::Backlog().open) return;
        ++shownFrames;
        lumeno::InputEvents |= shownFrames < 4 ? lumeno::InLogUp : lumeno::InCancel;
    };
    lumeno::Settings().Log.Old = true;
    EXPECT_FALSE(lumeno::flow::OpenBacklog(cs));  // its script is not there: the game stays put
    EXPECT_GE(shownFrames, 4);
    EXPECT_EQ(I32(kCount), 256);
    EXPECT_EQ(I32(kWrite), 255);
    EXPECT_EQ(state.U8(kWrapped), 1);
    EXPECT_EQ(state.VarOf('A'), 5);
    EXPECT_FALSE(lumeno::flow::Backlog().open);
    EXPECT_EQ(std::count(systemErrors.begin(), systemErrors.end(), 1810), 1);
    EXPECT_EQ(std::count(systemErrors.begin(), systemErrors.end(), 1811), 1);
    // adding to the clipped ring goes on from there
    lumeno::flow::AddLogEntry(cs, false, Sj("次"), true);
    EXPECT_EQ(I32(kWrite), 0);
    EXPECT_EQ(I32(kCount), 256);
}

}  // namespace

namespace {

// A UTF-8 game: every text of the run in UTF-8; Shift-JIS again after the test.
class Utf8BacklogTest : public BacklogTest {
protected:
    void SetUp() override {
        lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::Utf8);
        BacklogTest::SetUp();
    }
    void TearDown() override {
        BacklogTest::TearDown();
        lumeno::platform::SetTextEncoding(lumeno::platform::TextEncoding::ShiftJis);
    }
};

}  // namespace

TEST_F(Utf8BacklogTest, SpacedTextLinesNamesAndAnEntryCutOnACharacterBoundary) {
    ClickThroughWaits([] { return false; });
    // a backquote line, a line that starts with a letter outside ASCII (two joined lines), a name plate
    const std::string longLine = "`" + std::string(600, 'a') + "\r\n`" + std::string(420, 'b') + "한국\r\n";
    ASSERT_TRUE(Run(std::string(texttest::kWindow) + "msg2 Zoë\r\n`Hello there, world; go on.\r\nret\r\n" +
                    "Ça va? 안녕 하세요\r\n¿Sí?\r\nret\r\n" + longLine + "ret\r\n"));
    EXPECT_TRUE(reports.empty()) << reports.front();
    EXPECT_EQ(Text(Page(3), 4, 32), "Zoë");
    EXPECT_EQ(Text(Page(3), 36, 1024), "Hello there, world; go on.");
    EXPECT_EQ(Text(Page(2), 36, 1024), "Ça va? 안녕 하세요\n¿Sí?");
    // "한" takes bytes 1021 to 1023 of the text: the 1024-byte field (one byte kept for the end)
    // ends before it, never inside it
    const std::string cut = Text(Page(1), 36, 1024);
    EXPECT_EQ(cut, std::string(600, 'a') + "\n" + std::string(420, 'b'));
}
