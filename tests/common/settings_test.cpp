#include "engine/common/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/encoding.h"
#include "tests/support/temp_dir.h"

using lumeno::SettingsStore;

namespace {

struct Line {
    std::string section, key, value;
};

// The written file as (section, key, value) in file order; other lines are skipped.
std::vector<Line> Parse(const std::string& text) {
    std::vector<Line> out;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            out.push_back({section, line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return out;
}

std::string Join(const std::vector<Line>& lines) {
    std::string text, section;
    for (const auto& l : lines) {
        if (l.section != section) text += "[" + (section = l.section) + "]\r\n";
        text += l.key + "=" + l.value + "\r\n";
    }
    return text;
}

// Every written key, in the file order that writing in table order produces (sections that appear
// twice in the table, like Key, are one section of the file).
const char* kWrittenKeys =
    "Display:Page,Window,Time,Date,TimeTop,DrawWait,VoicePan,Refresh,FullType;"
    "Font:Name,Style,Rim;"
    "Message:Speed,Readed,ReadedLumi,ReadedLumi2,MojiType,RetPosi;"
    "Skip2:Cancel,Unread,Wait;"
    "Skip:WaitPre,Wait,Voice,Effect,Cancel,Unread;"
    "Select:Unread,Selected,JumpYesNo;"
    "Window:Red,Green,Blue,Alpha,Guide,Drag,Window,Board,Icon,Black;"
    "Volume:Bgm,Se,Se2,Voice,Pan,SeX,BgmOn,SeOn,Se2On,VoOn,SeXOn,SexOff;"
    "User:Name,Family;"
    "Save:OverWriteCheck,Recall,SamWin,SamSaveBig,LoadNew,SaveNew;"
    "Effect:Speed,ClickCancel,WaitCancel;"
    "Voice:Next,Rate,Guide,GuideNo,AutoClick;"
    "Bgm:AllBgm,BgmDown,BgmDownRate;"
    "Key:Repeat,Context,Space,Enter,Esc;"
    "Log:Lumi,Exit,Cg,Bgm,Voice,Icon,Wheel,Old;"
    "Movie:Play;"
    "System:NoActive,Sound;"
    "Mouse:Type,Name;"
    "Wheel:UoDown,ShiftUoDown;"
    "CharaVoice:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19;"
    "CharaVolume:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19;"
    "Novel:NovelRate,NovelSpd,NovelDisp,NovelMoji,NovelPage;"
    "Editor:Path,Scr Path,Jump Option;"
    "Pad:On,A,B,X,Y,LeftShoulder,RightShoulder,RightTrigger,LeftTrigger,Start,Back";

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(s);
    while (std::getline(in, cur, sep)) out.push_back(cur);
    return out;
}

std::vector<std::pair<std::string, std::string>> ExpectedKeys() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& group : Split(kWrittenKeys, ';')) {
        auto colon = group.find(':');
        for (const auto& key : Split(group.substr(colon + 1), ',')) out.push_back({group.substr(0, colon), key});
    }
    return out;
}

std::string Load(const std::string& text, SettingsStore* s) {
    lumeno::LoadSettingsText(text, s);
    return lumeno::SettingsText(*s, s->Display.Window);
}

}  // namespace

TEST(Settings, DefaultsAndKeyOrder) {
    SettingsStore s;
    EXPECT_TRUE(lumeno::LoadSettingsText("", &s));  // Display/Window defaults to on
    std::vector<Line> lines = Parse(lumeno::SettingsText(s, true));
    auto expected = ExpectedKeys();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].section, expected[i].first) << i;
        EXPECT_EQ(lines[i].key, expected[i].second) << i;
    }
    // A sample of the defaults as the file shows them.
    std::map<std::string, std::string> v;
    for (const auto& l : lines) v[l.section + "/" + l.key] = l.value;
    EXPECT_EQ(v["Display/Refresh"], "-1");
    EXPECT_EQ(v["Display/DrawWait"], "3");
    EXPECT_EQ(v["Font/Name"], lumeno::platform::Sj("ＭＳ ゴシック"));
    EXPECT_EQ(v["System/Sound"], lumeno::platform::Sj("プライマリ サウンド ドライバ"));
    EXPECT_EQ(v["Skip/Wait"], "51");
    EXPECT_EQ(v["Effect/Speed"], "-4");
    EXPECT_EQ(v["Log/Lumi"], "160");
    EXPECT_EQ(v["CharaVoice/19"], "1");
    EXPECT_EQ(v["CharaVolume/0"], "255");
    EXPECT_EQ(v["User/Name"], "");
    EXPECT_EQ(s.Affection.Alpha, 128);
    EXPECT_TRUE(s.Niji.Rain1);
    EXPECT_FALSE(s.Niji.Rain2);
}

TEST(Settings, EveryKeyRoundTrips) {
    // Give every written key a value other than its default, load it, and write it again.
    SettingsStore s;
    std::vector<Line> lines = Parse(lumeno::SettingsText(s, true));
    for (auto& l : lines) {
        if (l.section == "Font" && l.key == "Name") {
            l.value = lumeno::platform::Sj("ＭＳ 明朝");
            continue;
        }
        // the per-group ranges: a volume of its own for every group, and voices on for every third,
        // so a key read into or written from a neighbour's entry shows
        if (l.section == "CharaVolume") {
            l.value = std::to_string(200 + std::stoi(l.key));
            continue;
        }
        if (l.section == "CharaVoice") {
            l.value = std::stoi(l.key) % 3 == 0 ? "1" : "0";
            continue;
        }
        char* end = nullptr;
        long n = std::strtol(l.value.c_str(), &end, 10);
        if (l.value.empty() || *end) l.value = l.value.empty() ? "text " + l.key : "x";
        else l.value = std::to_string(n == 0 ? 1 : n == 1 ? 0 : n == -1 ? 0 : n - 1);
    }
    std::string text = Join(lines);
    SettingsStore t;
    EXPECT_FALSE(lumeno::LoadSettingsText(text, &t));  // Display/Window is now 0
    std::vector<Line> again = Parse(lumeno::SettingsText(t, t.Display.Window));
    ASSERT_EQ(again.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(again[i].value, lines[i].value) << lines[i].section << "/" << lines[i].key;
    EXPECT_EQ(t.Editor.ScrPath, "text Scr Path");
    EXPECT_EQ(t.Effect.Speed, -5);
    for (int k = 0; k < lumeno::kCharaSettingCount; ++k) {
        EXPECT_EQ(t.CharaVolume[k], 200 + k) << k;
        EXPECT_EQ(t.CharaVoice[k], k % 3 == 0) << k;
    }
}

TEST(Settings, ValueConversions) {
    struct Case {
        const char* text;
        int effectSpeed;
        int bgm;
        bool readed;
    } cases[] = {
        {"[Effect]\nSpeed=16", -4, 100, true},   // older step sizes
        {"[Effect]\nSpeed=-7", -7, 100, true},
        {"[Effect]\nSpeed=100", 0, 100, true},
        {"[Effect]\nSpeed=65", 0, 100, true},
        {"[Effect]\nSpeed=64", -1, 100, true},
        {"[Effect]\nSpeed=3", -9, 100, true},
        {"[Effect]\nSpeed=1", -11, 100, true},
        {"[Effect]\nSpeed=0", 0, 100, true},
        {"[Effect]\nSpeed=-12", -4, 100, true},  // no such index: the default
        {"[Volume]\nBgm=300", -4, 100, true},    // outside 0-255: the default
        {"[Volume]\nBgm=99999999999999", -4, 100, true},
        {"[Volume]\nBgm=12abc", -4, 100, true},
        {"[Volume]\nBgm=", -4, 100, true},
        {"[Volume]\nBgm=$20", -4, 32, true},
        {"[Volume]\nBgm=0x21", -4, 33, true},
        {"[Volume]\nBgm=+7", -4, 7, true},
        {"[Message]\nReaded=2", -4, 100, true},  // any non-zero integer is on
        {"[Message]\nReaded=-1", -4, 100, true},
        {"[Message]\nReaded=0", -4, 100, false},
        {"[Message]\nReaded=yes", -4, 100, true},  // not a number: the default
        // the profile functions: case-insensitive names, first matching line and section win,
        // blanks around names and values, one pair of quotes dropped
        {"[volume]\nBGM=10\nbgm=20\n[Volume]\nBgm=30", -4, 10, true},
        {"  [ Volume ]  \n  Bgm  =  11  \n", -4, 11, true},
        {"[Volume]\nBgm=\"12\"\n", -4, 12, true},
        {"Bgm=40\n[Volume\nBgm=41\n", -4, 100, true},  // outside any section; a broken header
        {"garbage\n\x81\x82=\xff\n[Volume]\r\n;Bgm=5\r\nBgm=13\r\n", -4, 13, true},
    };
    for (const auto& c : cases) {
        SettingsStore s;
        std::string written = Load(c.text, &s);
        EXPECT_EQ(s.Effect.Speed, c.effectSpeed) << c.text;
        EXPECT_EQ(s.Volume.Bgm, c.bgm) << c.text;
        EXPECT_EQ(s.Message.ReadDim, c.readed) << c.text;
        if (std::string(c.text) == "[Message]\nReaded=2") {
            EXPECT_NE(written.find("Readed=1\r\n"), std::string::npos);
        }
    }

    // Numbers the engine multiplies or negates (the voice pan, the novel board's fade speed) keep
    // their defaults when a file holds values past what those uses can carry.
    struct Wide {
        const char* text;
        int pan, novelSpeed;
    } wides[] = {
        {"[Volume]\nPan=-2147483648\n[Novel]\nNovelSpd=-2147483648", 10, 3},
        {"[Volume]\nPan=2147483647\n[Novel]\nNovelSpd=2147483647", 10, 3},
        {"[Volume]\nPan=-32767\n[Novel]\nNovelSpd=16", -32767, 16},
        {"[Volume]\nPan=32767\n[Novel]\nNovelSpd=0", 32767, 0},
    };
    for (const auto& c : wides) {
        SettingsStore s;
        lumeno::LoadSettingsText(c.text, &s);
        EXPECT_EQ(s.Volume.Pan, c.pan) << c.text;
        EXPECT_EQ(s.Novel.NovelSpd, c.novelSpeed) << c.text;
    }

    // Text values are CP932; a broken one keeps the default.
    struct Str {
        std::string text;
        std::string name;
    } strs[] = {{"[User]\nName=\x83\x41\x83\x43", "\x83\x41\x83\x43"},
                {"[User]\nName=\x83", ""},
                {"[User]\nName=a\x80z", ""},
                {"[User]\nName=" + std::string(5000, 'n'), std::string(2047, 'n')}};
    for (const auto& c : strs) {
        SettingsStore s;
        lumeno::LoadSettingsText(c.text, &s);
        EXPECT_EQ(s.User.Name, c.name);
    }
}

TEST(Settings, SavingKeepsTheRestOfTheFile) {
    SettingsStore s;
    const std::string existing =
        "; written by hand\r\n[Custom]\r\nfoo=bar\r\n\r\n[message]\r\nspeed=9\r\nUnknown=1\r\n\r\n"
        "[Koukando]\r\nAlpha=50\r\n[Niji]\r\nRain1=0\r\n";
    lumeno::LoadSettingsText(existing, &s);
    EXPECT_EQ(s.Message.Speed, 9);
    EXPECT_EQ(s.Affection.Alpha, 50);
    EXPECT_FALSE(s.Niji.Rain1);
    s.Message.Speed = 4;
    s.Affection.Alpha = 10;  // never written: the change is lost
    s.Niji.Rain2 = true;
    s.User.Name = "a\r\nb";  // a line break would split the line
    std::string text = lumeno::SettingsText(s, true, existing);
    EXPECT_EQ(text.find("; written by hand\r\n[Custom]\r\nfoo=bar\r\n"), 0u) << text;
    EXPECT_NE(text.find("[message]\r\nSpeed=4\r\nUnknown=1\r\nReaded=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Koukando]\r\nAlpha=50\r\n[Niji]\r\nRain1=0\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rain2"), std::string::npos);
    EXPECT_EQ(text.find("speed=9"), std::string::npos);
    EXPECT_NE(text.find("[User]\r\nName=a\r\n"), std::string::npos);
    SettingsStore t;
    lumeno::LoadSettingsText(text, &t);
    EXPECT_EQ(t.Affection.Alpha, 50);
    EXPECT_EQ(Parse(lumeno::SettingsText(t, true, text)).size(), Parse(text).size());
}

TEST(Settings, CharacterPairsFollowTheVoiceTable) {
    SettingsStore s;
    s.charaCount = 3;
    lumeno::LoadSettingsText("[CharaVoice]\n2=0\n3=0\n[CharaVolume]\n2=7\n3=8\n", &s);
    EXPECT_EQ(s.charaCount, 3);
    EXPECT_FALSE(s.CharaVoice[2]);
    EXPECT_EQ(s.CharaVolume[2], 7);
    EXPECT_TRUE(s.CharaVoice[3]);  // beyond the table: not read
    EXPECT_EQ(s.CharaVolume[3], 255);
    std::string text = lumeno::SettingsText(s, true);
    EXPECT_NE(text.find("[CharaVoice]\r\n0=1\r\n1=1\r\n2=0\r\n[CharaVolume]\r\n0=255\r\n1=255\r\n2=7\r\n[Novel]"),
              std::string::npos);
}

TEST(Settings, FileLoadAndSave) {
    TempDir dir;
    std::string path = dir / lumeno::SettingsFileName();
    EXPECT_EQ(lumeno::SettingsFileName(), "lumeno.ini");
    SettingsStore& g = lumeno::Settings();
    const SettingsStore saved = g;

    // No file: every default, and the window result on.
    g.Volume.Bgm = 7;
    EXPECT_TRUE(lumeno::LoadSettings(path));
    EXPECT_EQ(g.Volume.Bgm, 100);

    g.Volume.Bgm = 77;
    lumeno::SetWindowedStateSource([] { return false; });
    ASSERT_TRUE(lumeno::SaveSettings(path));
    lumeno::SetWindowedStateSource(nullptr);
    g.Volume.Bgm = 1;
    EXPECT_FALSE(lumeno::LoadSettings(path));  // Display/Window was written from the source
    EXPECT_EQ(g.Volume.Bgm, 77);
    std::ifstream f(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text.find("[Display]\r\nPage=0\r\nWindow=0\r\n"), 0u);

    EXPECT_FALSE(lumeno::SaveSettings(dir / "missing/lumeno.ini"));
    g = saved;
}
