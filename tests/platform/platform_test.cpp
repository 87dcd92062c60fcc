// Encoding at the system boundary, loose-file name mapping, scripted input and the report log.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"

namespace fs = std::filesystem;
using namespace lumeno::platform;

TEST(Encoding, Cp932RoundTripAndDamagedInput) {
    const std::string utf8 = "本当に終了してもよろしいですか？ ABC ｱｲｳ ①";
    std::string sj = ToCp932(utf8);
    EXPECT_EQ(sj.substr(0, 2), "\x96\x7B");  // 本
    EXPECT_EQ(ToUtf8(sj), utf8);
    // a lone lead byte at the end and an invalid trail byte never fail
    EXPECT_EQ(ToUtf8("A\x81"), "A\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::string("\x81\x20", 2)).substr(0, 3), "\xEF\xBF\xBD");
    // bad UTF-8 becomes '?'
    EXPECT_EQ(ToCp932("a\xFF" "b"), "a?b");
    EXPECT_EQ(std::string(Sj("確認")), ToCp932("確認"));
    EXPECT_EQ(Sj("確認"), Sj("確認"));  // cached: the same pointer every time
}

TEST(Encoding, DecodesOneCharacter) {
    struct Case {
        std::string in;
        int len;
        char32_t cp;
    } cases[] = {{"A", 1, U'A'}, {"\x82\xA0", 2, U'あ'}, {"\xB1", 1, U'ｱ'}, {"\x87\x40", 2, U'①'}, {"\x81", 1, 0xFFFD}};
    for (auto& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(DecodeCp932Char(c.in, &cp), c.len) << c.in;
        EXPECT_EQ(cp, c.cp) << c.in;
    }
}

TEST(Files, BackslashesAndCaseInsensitiveFallback) {
    fs::path d = fs::temp_directory_path() / ("lumeno_files_" + std::to_string(lumeno::platform::ProcessId()));
    fs::remove_all(d);
    fs::create_directories(d / "Scr");
    std::ofstream(d / "Scr" / "_Open.SCR") << "x";
    std::string base = d.string();
    EXPECT_EQ(MapPath(base + "\\scr\\_open.scr"), (d / "Scr" / "_Open.SCR").string());
    EXPECT_EQ(MapPath(base + "/Scr/_Open.SCR"), (d / "Scr" / "_Open.SCR").string());
    EXPECT_TRUE(PathExists(base + "\\SCR\\_OPEN.scr"));
    // a name that does not exist stays as written (with slashes) so it can be created
    EXPECT_EQ(MapPath(base + "\\scr\\new.dat"), base + "/scr/new.dat");
    EXPECT_FALSE(PathExists(base + "\\nothing\\_Open.scr"));
    // a CP932 name finds the UTF-8 file
    std::ofstream(d / "Scr" / "背景.bmp") << "x";
    EXPECT_EQ(MapPath(base + "\\scr\\" + ToCp932("背景.BMP")), (d / "Scr" / "背景.bmp").string());
    fs::remove_all(d);
}

TEST(InputScript, EventsArriveByFrameAndAnswersQueue) {
    ClearInputScript();
    for (const char* l : {"0 answer yes", "2 click 512 300", "3 key ctrl down", "5 key ctrl up", "6 wheel down",
                          "7 key f2", "# comment", ""})
        EXPECT_TRUE(AddInputLine(l)) << l;
    EXPECT_FALSE(AddInputLine("4 jump 1 2"));
    EXPECT_FALSE(AddInputLine("4 key nosuchkey"));
    Event ev;
    EXPECT_FALSE(NextScriptedEvent(1, &ev));
    ASSERT_TRUE(NextScriptedEvent(2, &ev));
    EXPECT_EQ(ev.type, Event::MouseMove);
    ASSERT_TRUE(NextScriptedEvent(2, &ev));
    EXPECT_EQ(ev.type, Event::MouseDown);
    EXPECT_EQ(ev.x, 512);
    EXPECT_EQ(ev.y, 300);
    ASSERT_TRUE(NextScriptedEvent(2, &ev));
    EXPECT_EQ(ev.type, Event::MouseUp);
    EXPECT_FALSE(NextScriptedEvent(2, &ev));
    ASSERT_TRUE(NextScriptedEvent(4, &ev));
    EXPECT_EQ(ev.type, Event::KeyDown);
    EXPECT_TRUE(ScriptedKeyHeld(VK_CONTROL));
    ASSERT_TRUE(NextScriptedEvent(9, &ev));
    EXPECT_FALSE(ScriptedKeyHeld(VK_CONTROL));
    ASSERT_TRUE(NextScriptedEvent(9, &ev));
    EXPECT_EQ(ev.type, Event::Wheel);
    EXPECT_EQ(ev.wheel, -1);
    ASSERT_TRUE(NextScriptedEvent(9, &ev));
    EXPECT_EQ(ev.key, VK_F2);
    EXPECT_EQ(TakeScriptedAnswer(0), "yes");
    EXPECT_EQ(TakeScriptedAnswer(9), "");
}

TEST(InputScript, SetLinesGoToTheDialogOfTheNextAnswer) {
    ClearInputScript();
    for (const char* l : {"10 set TbFade 4", "10 set EdName ＡＢ Ｃ ", "12 answer ok", "20 set CbVoicePan 1",
                          "20 answer cancel"})
        ASSERT_TRUE(AddInputLine(l)) << l;
    EXPECT_FALSE(AddInputLine("5 set TbFade"));  // a control without a value
    EXPECT_FALSE(AddInputLine("5 set"));
    // not yet: neither the values nor the answer
    EXPECT_TRUE(TakeScriptedValues(9).empty());
    EXPECT_EQ(TakeScriptedAnswer(9), "");
    // the dialog shown at frame 11 takes the two values (spaces inside a value kept), not the answer
    auto v = TakeScriptedValues(11);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], (std::pair<std::string, std::string>{"TbFade", "4"}));
    EXPECT_EQ(v[1], (std::pair<std::string, std::string>{"EdName", "ＡＢ Ｃ"}));
    EXPECT_EQ(TakeScriptedAnswer(11), "");
    EXPECT_EQ(TakeScriptedAnswer(12), "ok");
    // values of the later dialog stay behind its answer's frame; a box taking that answer drops them
    EXPECT_TRUE(TakeScriptedValues(19).empty());
    EXPECT_EQ(TakeScriptedAnswer(30), "cancel");
    EXPECT_TRUE(TakeScriptedValues(30).empty());

    // the dialog side: values by control name in CP932, several for one control in order, and a
    // value no control took is reported rather than passed over
    fs::path log = fs::temp_directory_path() / ("lumeno_setlog_" + std::to_string(ProcessId()));
    const char* argv[] = {"lumeno", "--headless", "--log", log.c_str()};
    HostOptions o = ParseHostOptions(4, const_cast<char**>(argv));
    InitHost(o);
    for (const char* l : {"0 set EdName ＡＢ", "0 set TbFade 3", "0 set TbFade 5", "0 set TbFadd 1", "0 answer ok"})
        ASSERT_TRUE(AddInputLine(l));
    ControlValues cv = ControlValues::TakeQueued();
    std::string value;
    ASSERT_TRUE(cv.Take("EdName", &value));
    EXPECT_EQ(value, ToCp932("ＡＢ"));
    ASSERT_TRUE(cv.Take("TbFade", &value));
    EXPECT_EQ(value, "3");
    ASSERT_TRUE(cv.Take("TbFade", &value));
    EXPECT_EQ(value, "5");
    EXPECT_FALSE(cv.Take("TbFade", &value));
    cv.ReportUnused(Sj("詳細設定"));
    EXPECT_TRUE(cv.empty());
    EXPECT_EQ(TakeQueuedAnswer(), "ok");
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "詳細設定\tset TbFadd 1: not taken\n");
    fs::remove(log);
    ClearInputScript();
}

TEST(Host, HeadlessClockLogAndStops) {
    fs::path log = fs::temp_directory_path() / ("lumeno_log_" + std::to_string(lumeno::platform::ProcessId()));
    const char* argv[] = {"lumeno", "--headless", "--log", log.c_str(), "--frames",
                          "3",      "--seconds",  "2",     "GDIMode",   "EnterTestView"};
    HostOptions o = ParseHostOptions(10, const_cast<char**>(argv));
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.engineArgs, (std::vector<std::string>{"GDIMode", "EnterTestView"}));
    InitHost(o);
    EXPECT_EQ(TimeGetTime(), 0u);
    SleepMs(1500);
    EXPECT_EQ(TimeGetTime(), 1500u);
    EXPECT_FALSE(StopRequested());
    SleepMs(500);
    EXPECT_TRUE(StopRequested());  // --seconds 2 reached on the virtual clock

    o.seconds = -1;
    InitHost(o);
    for (int i = 0; i < 2; ++i) FramePresented(nullptr, 1024, 600, 0);
    EXPECT_FALSE(StopRequested());
    FramePresented(nullptr, 1024, 600, 0);
    EXPECT_TRUE(StopRequested());

    // a question is logged with its answer; a headless box without an answer takes its default
    AddInputLine("0 answer No");
    EXPECT_EQ(MessageBox(Sj("続けますか？\n二行目"), Sj("確認"), MsgButtons::YesNo, MsgIcon::Question, 0), MsgResult::No);
    EXPECT_EQ(MessageBox(Sj("続けますか？"), Sj("確認"), MsgButtons::YesNo, MsgIcon::Question, 1), MsgResult::No);
    EXPECT_EQ(MessageBox(Sj("エラー"), "ver 3.51"), MsgResult::Ok);
    std::ifstream f(log);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(),
              "確認\t続けますか？\\n二行目\tno\n"
              "確認\t続けますか？\tno\n"
              "ver 3.51\tエラー\n");
    fs::remove(log);
}

#include "platform/video.h"

TEST(Cursor, DecodesA24BitCursorWithItsMask) {
    // 2x2 pixels, 24 bits, hot spot (1, 0); bottom row first; the mask makes the top-left pixel clear
    std::vector<uint8_t> f = {0, 0, 2, 0, 1, 0,                                  // header: type 2, one image
                              2, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0};  // entry (size/offset set below)
    std::vector<uint8_t> img(40, 0);
    auto put32 = [](std::vector<uint8_t>& b, size_t o, uint32_t v) { std::memcpy(&b[o], &v, 4); };
    put32(img, 0, 40);
    put32(img, 4, 2);
    put32(img, 8, 4);  // height doubled
    img[12] = 1;
    img[14] = 24;
    // colour rows (8 bytes each: 6 + 2 padding): bottom row blue, green; top row red, white
    uint8_t rows[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
    img.insert(img.end(), rows, rows + 16);
    // mask rows (4 bytes each): bottom row opaque, top row: first pixel transparent
    uint8_t mask[8] = {0, 0, 0, 0, 0x80, 0, 0, 0};
    img.insert(img.end(), mask, mask + 8);
    put32(f, 6 + 8, uint32_t(img.size()));
    f.insert(f.end(), img.begin(), img.end());
    std::vector<uint32_t> px;
    int w, h, hx, hy;
    ASSERT_TRUE(DecodeCursorFile(f, &px, &w, &h, &hx, &hy));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(hx, 1);
    EXPECT_EQ(hy, 0);
    EXPECT_EQ(px, (std::vector<uint32_t>{0x00000000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u}));
    // damaged files are refused, never read past their end
    for (size_t cut : {size_t(5), size_t(30), f.size() - 1}) {
        std::vector<uint8_t> shortFile(f.begin(), f.begin() + cut);
        EXPECT_FALSE(DecodeCursorFile(shortFile, &px, &w, &h, &hx, &hy)) << cut;
    }
}
