// The message window commands and the click wait, driven by scripted input through the real
// input handlers on the virtual clock.
#include <algorithm>
#include <cstdio>

#include "engine/flow/save_data.h"
#include "engine/shell/engine_objects.h"
#include "engine/sound/sound_commands.h"
#include "tests/text/text_fixture.h"

namespace texttest {

using lumeno::platform::Sj;
using lumeno::platform::ToCp932;

TEST_F(TextTest, TextLinesFormOneMessageUntilACommandLine) {
    frameLimit = 50;
    ASSERT_TRUE(Run(std::string(kWindow) + "あいう\r\nえお\r\nmsg かき\r\nret\r\n"));
    // the two text lines were joined with a line break; msg continued on the same page
    // the run stopped inside the wait, before the page ended
    EXPECT_EQ(lumeno::Message().page, ToCp932("あいう\nえおかき"));
    ASSERT_EQ(waitStarts.size(), 1u);
    // Ink on the first line (y 30..66) and the second (66..102) of the text box, starting at x 120.
    EXPECT_GT(InkIn(120, 30, 120 + 3 * 28, 66), 50);
    EXPECT_GT(InkIn(120, 66, 120 + 2 * 28, 102), 50);
    // "かき" continued after "えお" on the second line.
    EXPECT_GT(InkIn(120 + 2 * 28, 66, 120 + 4 * 28, 102), 50);
    EXPECT_EQ(InkIn(120 + 4 * 28, 66, 400, 102), 0);
    EXPECT_EQ(Sp(34).GetY(), 400);
}

TEST_F(TextTest, TextBeforeAWindowIsAnErrorAndUnknownWindowNumbersToo) {
    frameLimit = 20;
    ASSERT_TRUE(Run("あいう\r\nwindow 5 0 0 0 0 0 0 0 0 NULL 0 0\r\n"));
    ASSERT_GE(reports.size(), 2u);
    EXPECT_NE(reports[0].find("window が定義されていません"), std::string::npos);
    EXPECT_NE(reports[1].find("現在サポートされていないウィンドウＮｏ．"), std::string::npos);
    EXPECT_NE(reports[1].find("5"), std::string::npos);
}

TEST_F(TextTest, ClickAdvancesCtrlSkipsAndTheClickEndsTheTypingDelay) {
    // Page 1 waits for the click at frame 30; page 2 is skipped while Ctrl is held from frame 40.
    lumeno::Settings().Message.Speed = 16;  // two frames per glyph
    Input({"30 click 500 300", "32 key ctrl down"});
    ASSERT_TRUE(Run(std::string(kWindow) + "あい\r\nret\r\nうえお\r\nret\r\nかき\r\nkey\r\n"));
    ASSERT_EQ(waitStarts.size(), 3u);
    ASSERT_EQ(waitEnds.size(), 3u);
    EXPECT_LT(frames, 80);
    // the first wait ended on the click, not before it
    EXPECT_GT(waitEnds[0] - waitStarts[0], 20u * 15u);
    // Ctrl: the later waits end at once
    EXPECT_LT(waitEnds[1] - waitStarts[1], 40u);
    EXPECT_LT(waitEnds[2] - waitStarts[2], 40u);
}

TEST_F(TextTest, ClickDuringTypingShowsTheRestAndEndsAutoMode) {
    lumeno::Settings().Message.Speed = 80;  // ten frames per glyph
    lumeno::setAutoMode(true);
    Input({"5 click 500 300"});
    frameLimit = 400;
    ASSERT_TRUE(Run(std::string(kWindow) + "あいうえおかきく\r\n"));
    EXPECT_FALSE(lumeno::autoMode());
    EXPECT_LT(frames, 30);  // without the click: 80 frames of typing
    EXPECT_GT(InkIn(120 + 7 * 28, 30, 120 + 8 * 28, 66), 30);  // the last glyph was drawn
}

TEST_F(TextTest, SkipModeSpendsSkip2WaitTimesFourMillisecondsPerPage) {
    lumeno::Settings().Skip2.Unread = false;  // the pages are unread
    for (int wait : {5, 25}) {
        SCOPED_TRACE(wait);
        waitStarts.clear();
        waitEnds.clear();
        lumeno::Settings().Skip2.Wait = wait;
        lumeno::setSkipMode(true);
        ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\nい\r\nret\r\n"));
        ASSERT_EQ(waitEnds.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            uint32_t d = waitEnds[k] - waitStarts[k];
            // on the virtual clock the wait ends with the first frame at or past the delay
            EXPECT_GE(d, uint32_t(wait * 4));
            EXPECT_LT(d, uint32_t(wait * 4 + 16));
        }
        EXPECT_TRUE(lumeno::skipMode());
    }
    // a click in skip mode ends it and sets C
    waitStarts.clear();
    waitEnds.clear();
    lumeno::Settings().Skip2.Wait = 200;
    Input({"5 click 500 300"});
    frameLimit = frames + 100;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    EXPECT_FALSE(lumeno::skipMode());
    EXPECT_EQ(state.VarOf('C'), 1);
}

TEST_F(TextTest, AutoModeTimingWithAndWithoutAVoice) {
    struct Case {
        const char* name;
        int voiceMs;  // 0: none
        int waitPre, wait;
        bool ignoreVoice;
        uint32_t lo, hi;  // ms: the delay, and one frame (16 ms) past it
    };
    const std::vector<Case> cases = {
        {"no voice: Skip/Wait x 19 ms", 0, 5, 10, false, 190, 206},
        {"no voice, a longer Skip/Wait", 0, 5, 20, false, 380, 396},
        // the voice starts before the page does: its end comes 600 ms after its own start
        {"voice: the delay counts from its end", 600, 5, 10, false, 776, 792},
        {"voice ignored with Skip/Voice", 600, 5, 10, true, 190, 206},
        {"Skip/WaitPre 0: at most one second", 3000, 0, 10, false, 1000, 1016},
        {"Skip/WaitPre 1: at most two seconds", 3000, 1, 10, false, 2000, 2016},
    };
    WriteVoice("v", 3000);
    WriteVoice("s", 600);
    lumeno::Settings().Skip.Unread = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waitStarts.clear();
        waitEnds.clear();
        auto& sk = lumeno::Settings().Skip;
        sk.WaitPre = c.waitPre;
        sk.Wait = c.wait;
        sk.Voice = c.ignoreVoice;
        lumeno::setAutoMode(true);
        if (c.voiceMs) {
            ASSERT_TRUE(buffers_[5].LoadStatic(c.voiceMs == 600 ? "wav\\s.wav" : "wav\\v.wav"));
            ASSERT_TRUE(buffers_[5].Play(false));
        }
        frameLimit = frames + 300;
        ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
        ASSERT_EQ(waitEnds.size(), 1u);
        uint32_t d = waitEnds[0] - waitStarts[0];
        EXPECT_GE(d, c.lo);
        EXPECT_LT(d, c.hi);
        EXPECT_TRUE(lumeno::autoMode());
        buffers_[5].Release();
    }
}

TEST_F(TextTest, VoiceAutoClickAdvancesWhenTheVoiceEnds) {
    WriteVoice("s", 600);
    ASSERT_TRUE(buffers_[5].LoadStatic("wav\\s.wav"));
    ASSERT_TRUE(buffers_[5].Play(false));
    frameLimit = 300;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    ASSERT_EQ(waitEnds.size(), 1u);
    uint32_t d = waitEnds[0] - waitStarts[0];
    EXPECT_GE(d, 550u);
    EXPECT_LT(d, 700u);
    EXPECT_LT(frames, 100);
}

TEST_F(TextTest, KeysDuringTheWait) {
    struct Case {
        const char* name;
        int space;
        std::vector<std::string> input;
        bool hiddenAtFrame12;
        int endFrameMax;  // the wait ends before this frame
    };
    const std::vector<Case> cases = {
        // Space set to cancel hides the window; a click shows it again; the next click advances.
        {"space hides", 1, {"10 key space", "20 click 500 300", "30 click 500 300"}, true, 40},
        {"space advances", 0, {"10 key space"}, false, 15},
        {"down advances outside choices", 1, {"10 key down"}, false, 15},
        {"page down advances", 1, {"10 key pagedown"}, false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        lumeno::Settings().Key.Space = c.space;
        Input(c.input);
        bool hidden12 = false;
        onFrame = [&] {
            if (Frame() == 12) hidden12 = !lumeno::MessageWindowShown();
        };
        frameLimit = 100;
        ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
        EXPECT_EQ(hidden12, c.hiddenAtFrame12);
        EXPECT_LT(frames, c.endFrameMax);
        EXPECT_TRUE(lumeno::MessageWindowShown());
    }
}

TEST_F(TextTest, RightClickHidesTheWindowWithoutThePopup) {
    lumeno::Settings().Key.Context = false;
    cs.AwaitingInput = true;
    Input({"10 rclick 500 300"});
    bool hidden = false;
    onFrame = [&] {
        if (Frame() == 15) hidden = !lumeno::MessageWindowShown();
    };
    frameLimit = 30;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    EXPECT_TRUE(hidden);
}

// With Key/Context on, a right click in a page-end wait opens the popup menu (answered like a
// question in headless runs). The menu takes the click: a menu closed without a choice, or on an item
// it refuses, leaves the page as it was, and each item does what its shortcut does.
TEST_F(TextTest, RightClickInAPageWaitOpensThePopupMenu) {
    struct Case {
        const char* name;
        std::vector<std::string> input;
        bool hiddenAtFrame15, titleAsked, quickSaved;
    };
    const std::vector<Case> cases = {
        {"dismissed", {"10 rclick 500 300"}, false, false, false},
        {"cancel item", {"10 rclick 500 300", "10 answer キャンセル"}, false, false, false},
        {"disabled item is not taken", {"10 rclick 500 300", "10 answer クイックロード"}, false, false, false},
        {"quick save", {"10 rclick 500 300", "10 answer クイックセーブ"}, false, false, true},
        {"hide item", {"10 rclick 500 300", "10 answer ウィンドウを隠す"}, true, false, false},
        // the wait ends for the title before the cancel is seen
        {"back to the title", {"10 rclick 500 300", "10 answer タイトル画面に戻る", "10 answer yes"}, false, true, false},
    };
    lumeno::Settings().Key.Context = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lumeno::SaveFileName(800));
        // the save items as a tracked story page has them
        cs.TrackedScript = 1;
        lumeno::flow::RefreshJumpMenus(cs, true);
        lumeno::Engine().titleRequested = false;
        Input(c.input);
        bool hidden = false, title = false;
        uint64_t start = Frame();
        onFrame = [&] {
            if (Frame() == start + 15) hidden = !lumeno::MessageWindowShown();
            title = title || lumeno::Engine().titleRequested;
        };
        frameLimit = frames + 30;
        ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
        EXPECT_EQ(hidden, c.hiddenAtFrame15);
        EXPECT_EQ(title, c.titleAsked);
        EXPECT_EQ(fs::exists(lumeno::SaveFileName(800)), c.quickSaved);
        lumeno::Engine().titleRequested = false;
        lumeno::Engine().closing = false;
        lumeno::platform::ClearInputScript();
        lumeno::ShowMessageWindow();
    }
}

TEST_F(TextTest, KeyBitsFollowTheKeyTable) {
    using lumeno::platform::Event;
    auto press = [](int key) {
        lumeno::InputEvents = 0;
        Event ev;
        ev.type = Event::KeyDown;
        ev.key = key;
        lumeno::InputOnEvent(ev);
        return lumeno::InputEvents;
    };
    namespace vk = lumeno::platform;
    auto& k = lumeno::Settings().Key;
    k.Space = 1;
    k.Enter = 0;
    k.Esc = 7;
    EXPECT_EQ(press(vk::VK_SPACE), uint32_t(lumeno::InCancel));
    EXPECT_EQ(press(vk::VK_RETURN), uint32_t(lumeno::InDecide));
    EXPECT_EQ(press(vk::VK_ESCAPE), uint32_t(lumeno::InCancel));
    k.Space = 0;
    EXPECT_EQ(press(vk::VK_SPACE), uint32_t(lumeno::InDecide));
    struct Row {
        int key;
        uint32_t bit;
    };
    for (Row r : {Row{vk::VK_UP, lumeno::InUp}, Row{vk::VK_DOWN, lumeno::InDown}, Row{vk::VK_LEFT, lumeno::InLeft},
                  Row{vk::VK_RIGHT, lumeno::InRight}, Row{vk::VK_F1, lumeno::InLoadScreen},
                  Row{vk::VK_F2, lumeno::InSaveScreen}, Row{vk::VK_PRIOR, lumeno::InLogUp},
                  Row{vk::VK_NEXT, lumeno::InLogDown}, Row{vk::VK_END, lumeno::InEnd}, Row{vk::VK_HOME, lumeno::InHome}})
        EXPECT_EQ(press(r.key), r.bit) << r.key;
    // With Shift held (scripted keyboard state)
    Input({"0 key shift down"});
    Engine().processMessages();
    for (Row r : {Row{vk::VK_UP, lumeno::InLastChoice}, Row{vk::VK_DOWN, lumeno::InNextChoice},
                  Row{vk::VK_F1, lumeno::InQuickLoad}, Row{vk::VK_F2, lumeno::InQuickSave}})
        EXPECT_EQ(press(r.key), r.bit) << r.key;
    // Key up lets go of the held bit; R asks for the return before the jump.
    Event up;
    up.type = Event::KeyUp;
    up.key = vk::VK_DOWN;
    lumeno::InputOnEvent(up);
    EXPECT_EQ(lumeno::InputHeld & (lumeno::InDown | lumeno::InNextChoice), 0u);
    // R asks only while there is a place before a jump to return to (none here)
    press('R');
    EXPECT_FALSE(cs.ReturnBeforeJumpRequest);
}

TEST_F(TextTest, WheelSettings) {
    using lumeno::platform::Event;
    Event w;
    w.type = Event::Wheel;
    w.wheel = -1;
    lumeno::Settings().Wheel.UoDown = 0;
    lumeno::InputOnEvent(w);
    EXPECT_EQ(lumeno::InputEvents, uint32_t(lumeno::InLogDown));
    lumeno::InputEvents = 0;
    lumeno::Settings().Wheel.UoDown = 1;
    ds_.SetMasterVolume(200);
    w.wheel = 1;
    lumeno::InputOnEvent(w);
    EXPECT_EQ(ds_.GetMasterVolume(), 225);
    for (int k = 0; k < 5; ++k) lumeno::InputOnEvent(w);
    EXPECT_EQ(ds_.GetMasterVolume(), 255);
    w.wheel = -1;
    lumeno::InputOnEvent(w);
    EXPECT_EQ(ds_.GetMasterVolume(), 230);
    EXPECT_EQ(lumeno::InputEvents, 0u);
}

TEST_F(TextTest, ScreenshotNameAndBitmapFormat) {
    EXPECT_EQ(lumeno::ScreenshotFileName(2026, 3, 7, 9, 5, 1), "20260307_090501.bmp");
    // 3 x 2 pixels: rows are stored bottom-up as B, G, R with each row padded to 4 bytes.
    std::vector<uint32_t> px = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C, 0xFF0D0E0F, 0xFF101112};
    ASSERT_TRUE(lumeno::WriteBmp24("shot.bmp", px.data(), 3, 2, 12));
    std::vector<uint8_t> f;
    ASSERT_TRUE(lumeno::pack::ReadWholeFile("shot.bmp", &f));
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[28], 24);  // bits per pixel
    EXPECT_EQ(f[18], 3);
    EXPECT_EQ(f[22], 2);
    const uint8_t* bottom = f.data() + 54;  // the last row first
    EXPECT_EQ(bottom[0], 0x0C);
    EXPECT_EQ(bottom[1], 0x0B);
    EXPECT_EQ(bottom[2], 0x0A);
    const uint8_t* top = f.data() + 54 + 12;
    EXPECT_EQ(top[0], 0x03);
    EXPECT_EQ(top[8], 0x07);
    // "S" writes the composed frame under a time-stamped name.
    Input({"0 key s"});
    Engine().processMessages();
    int found = 0;
    for (auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".bmp" && e.path().filename() != "shot.bmp") {
            ++found;
            EXPECT_EQ(e.path().filename().string().size(), std::string("20260307_090501.bmp").size());
            EXPECT_EQ(fs::file_size(e.path()), 54u + 1024u * 600u * 3u);
        }
    EXPECT_EQ(found, 1);
}

TEST_F(TextTest, NameCheckMojiAndHeroNames) {
    lumeno::Settings().User.Name = "";
    lumeno::LoadHeroNames();
    frameLimit = 10;
    ASSERT_TRUE(Run("name_check\r\n"));
    EXPECT_EQ(state.VarOf('V'), 1);
    lumeno::Settings().User.Name = ToCp932("太郎");
    lumeno::LoadHeroNames();
    ASSERT_TRUE(Run("name_check\r\nmoji 4\r\n"));
    EXPECT_EQ(state.VarOf('V'), 0);
    EXPECT_EQ(state.Flag(2044), 3);
    EXPECT_EQ(lumeno::text::Fonts().message.Height(), 56);
    // A placeholder in the text takes the name and gives the voice its "-2" file.
    state.PutText(lumeno::state::kVoiceName, 64, "v001");
    ASSERT_TRUE(Run("moji 1\r\n" + std::string(kWindow) + "●名●です\r\n"));
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + lumeno::state::kVoiceName), "v001-2");
    EXPECT_EQ(lumeno::Message().page, ToCp932("●名●です"));
    EXPECT_GT(InkIn(120 + 3 * 28, 30, 120 + 4 * 28, 66), 30);  // four glyphs: 太郎です
}

TEST_F(TextTest, WindowOffHidesTheGroupAndWindowOnRestoresIt) {
    WriteLayered("_Window", 824, 200, {std::vector<uint32_t>(824 * 200, 0xFF203040u)});
    frameLimit = 20;
    ASSERT_TRUE(Run("window 0 100 400 824 150 20 30 10 3 _Window 0 -10\r\nあ\r\nwindow_off\r\n"));
    EXPECT_TRUE(Sp(31).IsLoaded());
    EXPECT_EQ(Sp(31).GetY(), 390);
    EXPECT_EQ(Sp(31).GetAlpha(), lumeno::Settings().Window.Alpha);
    EXPECT_FALSE(Sp(31).IsVisible());
    EXPECT_FALSE(Sp(34).IsVisible());
    EXPECT_EQ(state.U8(lumeno::state::kWindowOff), 1);
    ASSERT_TRUE(Run("window_on\r\n"));
    EXPECT_TRUE(Sp(31).IsVisible());
    EXPECT_TRUE(Sp(34).IsVisible());
    EXPECT_EQ(state.U8(lumeno::state::kWindowOff), 0);
}

// A return to the title after window_off starts the next game with the window shown: the first page
// has its text and its icon bar again.
TEST_F(TextTest, TitleAfterWindowOffShowsTheNextPage) {
    std::vector<uint32_t> icon(40 * 40, 0xFFFFFFFFu);
    WriteLayered("_iBack", 40, 40, {icon, icon});
    lumeno::Hooks().clearSpritesAndSounds = [] {
        lumeno::objects::ClearSpritesAndStopSounds();
    };  // as the program does
    std::ofstream("scr/_Open.scr", std::ios::binary) << 'N' << ToCp932(std::string(kWindow) + "い\r\nret\r\n");
    Input({"30 click 512 300"});
    frameLimit = 90;
    Run(std::string(kWindow) + "あ\r\nret\r\nwindow_off\r\ntitle\r\n");
    EXPECT_STREQ(state.ScriptName(), "_Open");
    EXPECT_EQ(lumeno::Message().page, Sj("い"));
    EXPECT_TRUE(Sp(34).IsVisible());  // the text box the page is drawn into
    EXPECT_TRUE(Sp(50).IsLoaded());
    EXPECT_TRUE(Sp(50).IsVisible());
}

TEST_F(TextTest, IconBarAndReturnIcon) {
    std::vector<uint32_t> icon(40 * 40, 0xFFFFFFFFu);
    for (const char* n : {"_iBack", "_iLog", "_iSave", "_iLoad", "_iSkip", "_iAuto", "_iExit", "_Ret"})
        WriteLayered(n, 40, 40, {icon, icon});
    lumeno::Settings().Message.RetPosi = 2;
    Input({"20 click 1000 20"});
    bool shownAt10 = false;
    onFrame = [&] {
        if (Frame() == 10) shownAt10 = Sp(79).IsVisible();
    };
    frameLimit = 60;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    EXPECT_TRUE(Sp(50).IsLoaded());
    EXPECT_EQ(Sp(50).GetX(), 100 - 81);
    EXPECT_TRUE(Sp(56).IsLoaded());
    EXPECT_EQ(Sp(56).GetX(), 196);
    EXPECT_EQ(Sp(56).GetY(), 584);
    EXPECT_TRUE(Sp(51).IsLoaded());
    EXPECT_FALSE(Sp(51).IsVisible());  // no backlog entries
    EXPECT_TRUE(Sp(52).IsLoaded());    // tracked script
    EXPECT_FALSE(Sp(59).IsLoaded());   // exit only in untracked scripts
    EXPECT_TRUE(shownAt10);
    EXPECT_EQ(Sp(79).GetX(), 100 + 798);
    EXPECT_EQ(Sp(79).GetY(), 400 + 143);
    EXPECT_FALSE(Sp(79).IsVisible());  // hidden after the wait
}

TEST_F(TextTest, NovelModeUsesWindowThreeAndFadesTheBoard) {
    lumeno::Settings().Novel.NovelRate = 100;
    lumeno::Settings().Novel.NovelSpd = 15;  // 64 per frame
    frameLimit = 40;
    ASSERT_TRUE(Run(std::string(kWindow) + "window 3 0 0 1024 600 40 40 30 14 NULL 0 0\r\nnovel_on\r\nあ\r\n"));
    EXPECT_EQ(state.U8(lumeno::state::kNovelMode), 1);
    EXPECT_EQ(lumeno::ActiveWindow(8), 30);
    EXPECT_EQ(state.U8(lumeno::state::kNovelBoardLevel), 155);
    EXPECT_GT(InkIn(40, 40, 68, 76), 30);
    ASSERT_TRUE(Run("novel_off\r\n"));
    EXPECT_EQ(lumeno::ActiveWindow(8), 10);
}

TEST_F(TextTest, FrameRateTextDrawsInDebugMode) {
    Engine().debugMode = true;
    frameLimit = 5;
    cs.Frame();
    EXPECT_TRUE(Sp(399).IsLoaded());
    EXPECT_TRUE(Sp(399).IsVisible());
    EXPECT_EQ(Sp(399).GetX(), 14);
    Surface* bm = Sp(399).GetBitmap();
    ASSERT_NE(bm, nullptr);
    int ink = 0;
    for (int i = 0; i < bm->GetWidth() * bm->GetHeight(); ++i)
        if ((bm->GetBits(0)[i] & 0xFFFFFF) == 0xFFFFFF) ++ink;
    EXPECT_GT(ink, 20);
    Engine().debugMode = false;
    cs.Frame();
    EXPECT_FALSE(Sp(399).IsLoaded());
}

}  // namespace texttest

namespace texttest {

TEST_F(TextTest, IconBarHoverAndActions) {
    // Icon pictures as the bar uses them: each button at its own offset inside a bar-wide picture.
    auto WriteBar = [this](const std::string& name, int index) {
        std::vector<uint32_t> px(760 * 22, 0);
        for (int y = 0; y < 22; ++y)
            for (int x = 76 * index; x < 76 * index + 72; ++x) px[size_t(y) * 760 + x] = 0xFFFFFFFFu;
        WriteLayered(name, 760, 22, {px, px});
    };
    // Window origin (100, 400): the buttons' picture sits at (196, 584).
    WriteBar("_iSkip", 5);
    WriteBar("_iLog", 0);
    std::vector<uint32_t> tips(1024 * 600, 0xFF000000u);
    WriteLayered("_iMessage", 1024, 600, {tips, tips, tips, tips, tips, tips, tips, tips, tips});
    lumeno::Settings().Skip2.Unread = false;
    lumeno::Settings().Skip2.Wait = 10;
    const int skipX = 196 + 5 * 76 + 30, y = 590;
    bool hoverFrame = false, tipShown = false;
    onFrame = [&] {
        if (Frame() == 12) {
            hoverFrame = Sp(56).GetFrame() == 1;
            tipShown = Sp(61).IsVisible() && Sp(61).GetFrame() == 5;
        }
    };
    // Hovering the skip button lights it; clicking it turns skip mode on and the page goes on by
    // itself. (Up opening the backlog is the backlog's own test.)
    Input({"10 move " + std::to_string(skipX) + " " + std::to_string(y),
           "20 click " + std::to_string(skipX) + " " + std::to_string(y)});
    frameLimit = 100;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\nい\r\nret\r\n"));
    EXPECT_TRUE(hoverFrame);
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(lumeno::skipMode());
    ASSERT_EQ(waitEnds.size(), 2u);
    EXPECT_LT(waitEnds[1] - waitStarts[1], 40u + 16u);
    EXPECT_LT(frames, 40);
}

TEST_F(TextTest, TitleKeyAsksAndEndsTheWait) {
    Input({"0 answer yes", "10 key t"});
    frameLimit = 100;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    EXPECT_TRUE(Engine().titleRequested);
    EXPECT_LT(frames, 20);
    Engine().titleRequested = false;
}

}  // namespace texttest

namespace texttest {

TEST_F(TextTest, WaitVariants) {
    struct Case {
        const char* name;
        const char* word;
        bool skip, novelPage, autoRet;
        size_t waits;
        bool waitsForClick;  // the click comes at frame 20
    };
    const std::vector<Case> cases = {
        {"ret_noskip ends skip mode and waits", "ret_noskip", true, false, false, 1, true},
        {"key goes on by itself with NovelPage", "key", false, true, false, 1, false},
        {"ret still waits with NovelPage", "ret", false, true, false, 1, true},
        {"auto_ret_on skips the wait entirely", "ret", false, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        lumeno::Settings().Skip2.Unread = false;
        lumeno::Settings().Novel.NovelPage = c.novelPage;
        lumeno::setSkipMode(c.skip);
        Input({"20 click 500 300"});
        frameLimit = 60;
        std::string body = std::string(kWindow) + (c.autoRet ? "auto_ret_on\r\n" : "") + "あ\r\n" + c.word + "\r\n";
        ASSERT_TRUE(Run(body));
        ASSERT_EQ(waitStarts.size(), c.waits);
        if (c.waits) {
            uint32_t d = waitEnds[0] - waitStarts[0];
            if (c.waitsForClick) EXPECT_GT(d, 15u * 16u);
            else EXPECT_LT(d, 40u);
        }
        EXPECT_FALSE(lumeno::skipMode());
    }
}

}  // namespace texttest

namespace texttest {

// Skip mode against the read record: with Skip2/Unread on it ends at the first unread voiced line
// (whose page then waits for the player); with it off it runs through. Read text is drawn grey.
TEST_F(TextTest, SkipModeStopsAtTheFirstUnreadLineAndReadTextIsGrey) {
    lumeno::sound::RegisterSoundCommands();  // the voice word sets the line's read unit
    WriteVoice("a", 100);
    WriteVoice("b", 100);
    auto& s = lumeno::Settings();
    s.Voice.AutoClick = false;
    s.Skip2.Wait = 5;
    s.Message.ReadDimLumi = 128;
    auto readOnlyFirstUnit = [] {
        lumeno::ReadList().load("no such file");  // empties the record
        // the first look-up only adds the script's entry; the second marks the unit
        for (int k = 0; k < 2; ++k) lumeno::ReadList().isRead("scr\\t.scr", 0, true);
    };
    const std::string pages = std::string(kWindow) + "vo a\r\nあ\r\nret\r\nvo b\r\nい\r\nret\r\n";
    for (bool unreadStops : {true, false}) {
        SCOPED_TRACE(unreadStops);
        readOnlyFirstUnit();
        waitStarts.clear();
        waitEnds.clear();
        s.Skip2.Unread = unreadStops;
        lumeno::setSkipMode(true);
        Input({"150 click 500 300"});
        frameLimit = frames + 400;
        ASSERT_TRUE(Run(pages));
        ASSERT_EQ(waitEnds.size(), 2u);
        EXPECT_LT(waitEnds[0] - waitStarts[0], 60u);  // the read page went by
        if (unreadStops) {
            EXPECT_GT(waitEnds[1] - waitStarts[1], 1500u);  // the unread one waited for the click
            EXPECT_FALSE(lumeno::skipMode());
        } else {
            EXPECT_LT(waitEnds[1] - waitStarts[1], 60u);
            EXPECT_TRUE(lumeno::skipMode());
        }
        lumeno::setSkipMode(false);
        lumeno::platform::ClearInputScript();
    }
    // The brightest opaque text pixel of the one page: read pages are drawn at ReadDimLumi.
    auto brightest = [&] {
        Surface* bm = Sp(34).GetBitmap();
        int best = 0;
        if (!bm) return best;
        const uint32_t* px = bm->GetBits(0);
        for (int i = 0; i < bm->GetWidth() * bm->GetHeight(); ++i)
            if ((px[i] >> 24) == 0xFF) best = std::max(best, int((px[i] >> 16) & 0xFF));
        return best;
    };
    for (bool read : {true, false}) {
        SCOPED_TRACE(read);
        lumeno::ReadList().load("no such file");
        if (read) readOnlyFirstUnit();
        frameLimit = frames + 20;
        ASSERT_TRUE(Run(std::string(kWindow) + "vo a\r\nあいうえお\r\nret\r\n"));
        EXPECT_EQ(brightest(), read ? 128 : 255);
    }
}

}  // namespace texttest

namespace texttest {

// Switching a reading mode on during a page-end wait shows that mode's page-end icon at once, and the
// main menu's captions follow the modes.
TEST_F(TextTest, AModeSwitchedOnDuringTheWaitShowsItsIcon) {
    WriteLayered("_Ret", 24, 24, {std::vector<uint32_t>(24 * 24, 0xFFFFFFFF)});
    WriteLayered("_RetAuto", 24, 24, {std::vector<uint32_t>(24 * 24, 0xFF00FF00)});
    lumeno::Settings().Skip.Unread = false;
    std::string iconAt20;
    onFrame = [&] {
        if (Frame() == 10) lumeno::setAutoMode(true);
        if (Frame() == 20) {
            Sprite& icon = Sp(lumeno::slot::kReturnIcon);
            iconAt20 = icon.IsLoaded() && icon.IsVisible() ? icon.GetName() : "";
        }
    };
    frameLimit = 40;
    ASSERT_TRUE(Run(std::string(kWindow) + "あ\r\nret\r\n"));
    EXPECT_TRUE(lumeno::EqualsNoCase(iconAt20, "cg\\_RetAuto.psd")) << iconAt20;
    EXPECT_EQ(lumeno::ModeCaptions().mnSkip, "自動再生中(&A)");
    lumeno::setAutoMode(false);
    lumeno::setSkipMode(true);
    EXPECT_EQ(lumeno::ModeCaptions().mnSkip, "自動再生(&A)");
    EXPECT_EQ(lumeno::ModeCaptions().mnSkip2, "スキップ中(&S)");
    lumeno::setSkipMode(false);
}

}  // namespace texttest
