// The options dialog (its conversions, OK and the settings file, headless set lines), the name
// dialog's rule, the keyboard help text, and the dialog driven through a whole headless run.
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <gtest/gtest.h>

#include "engine/common/settings.h"
#include "engine/flow/comment_dialog.h"
#include "engine/shell/dialogs.h"
#include "engine/shell/options_controls.h"
#include "engine/shell/options_dialog.h"
#include "platform/encoding.h"
#include "platform/headless/input_script.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/engine_run.h"

namespace fs = std::filesystem;
using lumeno::Settings;
using lumeno::SettingsStore;
using lumeno::NameDialog;
using lumeno::OptionsDialog;
using lumeno::platform::Sj;
using lumeno::platform::ToCp932;
using lumeno::testing::ReadText;
using lumeno::testing::WriteText;

namespace {

class OptionFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("lumeno_optform_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        lumeno::testing::EnterGameFolder(dir_, {"cg"});
        lumeno::testing::StartHeadlessHost();
        lumeno::platform::ClearInputScript();
        Settings() = SettingsStore{};
    }
    void TearDown() override {
        lumeno::platform::ClearInputScript();
        Settings() = SettingsStore{};
        lumeno::testing::LeaveGameFolder(old_, dir_);
    }
    // The settings file as the next start reads it.
    SettingsStore Written() {
        SettingsStore s;
        lumeno::LoadSettingsText(ReadText(dir_ / "lumeno.ini"), &s);
        return s;
    }
    fs::path old_, dir_;
};

}  // namespace

TEST_F(OptionFormTest, ControlsShowTheirSettingsConvertedAndOkStoresThemBack) {
    struct Case {
        int msgSpeed, msgPosition, msgStored;
        int effectSpeed, fadePosition, effectStored;
    };
    for (Case c : {Case{100, 6, 96, -4, 4, -4}, Case{255, 15, 240, -11, 11, -11}, Case{0, 0, 0, 0, 0, 0},
                   Case{15, 0, 0, -1, 1, -1}}) {
        SCOPED_TRACE(c.msgSpeed);
        Settings().Message.Speed = c.msgSpeed;
        Settings().Effect.Speed = c.effectSpeed;
        OptionsDialog& form = lumeno::OptionForm();
        form.FormShow();
        EXPECT_EQ(form.TbMsgSpeed, c.msgPosition);
        EXPECT_EQ(form.TbFade, c.fadePosition);
        form.BtOkClick();
        EXPECT_EQ(Settings().Message.Speed, c.msgStored);
        EXPECT_EQ(Settings().Effect.Speed, c.effectStored);
        SettingsStore w = Written();
        EXPECT_EQ(w.Message.Speed, c.msgStored);
        EXPECT_EQ(w.Effect.Speed, c.effectStored);
    }
    // the labels beside the bars
    EXPECT_EQ(OptionsDialog::SkipWaitPreLabel(5), Sj("無限"));
    EXPECT_EQ(OptionsDialog::SkipWaitPreLabel(2), ToCp932("3秒"));
    EXPECT_EQ(OptionsDialog::SkipWaitPreLabel(0), ToCp932("1秒"));
    EXPECT_EQ(OptionsDialog::SkipWaitLabel(51), ToCp932("1.00秒"));
    EXPECT_EQ(OptionsDialog::SkipWaitLabel(0), ToCp932("0.00秒"));
    EXPECT_EQ(OptionsDialog::SkipWaitLabel(255), ToCp932("5.00秒"));
    EXPECT_EQ(OptionsDialog::BgmDownRateLabel(4), "40%");
    EXPECT_EQ(OptionsDialog::BgmDownRateLabel(10), "100%");
}

// Every row of the control table that shows a settings key: each value the player can give it is
// stored by OK as a value of its own, and shown again from that value; no two controls share a key.
TEST_F(OptionFormTest, EveryControlRowRoundTripsItsSettingsKey) {
    namespace o = lumeno::options;
    const auto& controls = o::Controls();
    std::set<std::string> names;
    std::map<std::string, std::string> keyOwner;  // "Section/Key" -> the control (a radio group counts once)
    auto keyValue = [](const o::Control& key) {
        const lumeno::SettingRef ref = lumeno::FindSetting(Settings(), key.section, key.key);
        return ref.number ? *ref.number : ref.flag ? int(*ref.flag) : INT_MIN;
    };
    int checked = 0;
    for (const o::Control& c : controls) {
        if (!*c.name) continue;
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second) << "a second control of this name";
        // the row that names the key: its own, or its radio group's
        const o::Control* key = &c;
        if (c.kind == o::Kind::Radio && !c.section)
            for (const o::Control& g : controls)
                if (g.value == c.value && g.section) key = &g;
        if (!key->section) continue;
        const std::string keyName = std::string(key->section) + "/" + key->key;
        EXPECT_TRUE(lumeno::FindSetting(Settings(), key->section, key->key).number ||
                    lumeno::FindSetting(Settings(), key->section, key->key).flag ||
                    lumeno::FindSetting(Settings(), key->section, key->key).text)
            << keyName << " is no settings key";
        auto [owner, fresh] = keyOwner.emplace(keyName, key->name);
        EXPECT_TRUE(fresh || owner->second == key->name) << keyName << " is shown by " << owner->second << " too";
        if (c.kind == o::Kind::Edit || c.kind == o::Kind::Button || (c.flags & o::kNoSet) ||
            c.conv == o::Conv::ZeroOnShow || c.conv == o::Conv::ClearedOnShow)
            continue;
        // what the player can give it
        Settings() = SettingsStore{};
        OptionsDialog& form = lumeno::OptionForm();
        form.FormShow();
        if (c.visible && !c.visible(form)) continue;
        std::vector<int> values;
        if (c.kind == o::Kind::Check) values = {0, 1};
        else if (c.kind == o::Kind::Radio) values = {c.index};
        else if (c.kind == o::Kind::Combo) values = {0, int(c.items(form).size()) - 1};
        else {
            int lo, hi;
            c.Range(Settings(), &lo, &hi);
            values = {lo, (lo + hi) / 2, hi};
        }
        if (values.back() <= 0 && c.kind == o::Kind::Combo) continue;  // a list with one item or none
        std::map<int, int> stored;  // the key's value -> the control's value that gave it
        for (int v : values) {
            SCOPED_TRACE(v);
            Settings() = SettingsStore{};
            form.FormShow();
            ASSERT_TRUE(form.SetControl(c.name, c.kind == o::Kind::Radio ? "1" : std::to_string(v)));
            form.BtOkClick();
            const int k = keyValue(*key);
            const lumeno::SettingRef ref = lumeno::FindSetting(Settings(), key->section, key->key);
            EXPECT_TRUE(k >= ref.lo && k <= ref.hi) << keyName << " = " << k << " lies outside what the file allows";
            auto [it, unique] = stored.emplace(k, v);
            EXPECT_TRUE(unique) << "the values " << it->second << " and " << v << " store the same " << k;
            form.FormShow();  // from the key as OK left it
            const int shown = c.kind == o::Kind::Check ? int(form.*c.flag) : *c.Value(form);
            EXPECT_EQ(shown, v) << keyName << " = " << k;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);  // the table's settable rows were walked, not skipped
}

TEST_F(OptionFormTest, OkClearsVoicePanAndPanAndKeepsWhatHiddenControlsHold) {
    SettingsStore& s = Settings();
    s.Display.VoicePan = true;
    s.Volume.Pan = 10;
    // settings only hidden controls hold, and the keys a combo pair edits
    s.Message.MojiType = 2;
    s.Display.Time = 2;
    s.Display.TimeTop = 3;
    s.Log.Wheel = 0;
    s.Voice.Rate = 3;
    s.Mouse.Type = 1;
    s.Mouse.Name = "arrow.cur";
    s.Key.Enter = 1;
    s.Wheel.ShiftUoDown = 0;
    s.Niji.Rain1 = false;
    s.Display.DrawWait = 0;  // "wait for a key" is kept only in debug mode
    s.Display.Page = 1;      // a hidden page: the first page is shown instead
    OptionsDialog& form = lumeno::OptionForm();
    form.FormShow();
    EXPECT_EQ(form.PageControl, OptionsDialog::TsMessage);
    EXPECT_FALSE(form.CbVoicePan);
    EXPECT_EQ(form.TbPan, 0);
    form.BtOkClick();
    SettingsStore w = Written();
    EXPECT_FALSE(w.Display.VoicePan);
    EXPECT_EQ(w.Volume.Pan, 0);
    EXPECT_EQ(w.Message.MojiType, 2);
    EXPECT_EQ(w.Display.Time, 2);
    EXPECT_EQ(w.Display.TimeTop, 3);
    EXPECT_EQ(w.Log.Wheel, 0);
    EXPECT_EQ(w.Voice.Rate, 3);
    EXPECT_EQ(w.Mouse.Type, 1);
    EXPECT_EQ(w.Mouse.Name, "arrow.cur");
    EXPECT_EQ(w.Key.Enter, 1);
    EXPECT_EQ(w.Wheel.ShiftUoDown, 0);
    EXPECT_EQ(w.Display.DrawWait, 3);
    EXPECT_EQ(w.Display.Page, 0);
    EXPECT_FALSE(Settings().Niji.Rain1);  // kept in memory; the file never holds it
}

TEST_F(OptionFormTest, SetControlActsAsThePlayerWould) {
    OptionsDialog& form = lumeno::OptionForm();
    form.FormShow();
    // key definitions: choosing a key shows its setting, choosing a definition stores it for that key
    EXPECT_TRUE(form.SetControl("CBoxKeyName", "1"));  // [Enter]
    EXPECT_EQ(form.CBoxKeyDef, 0);
    EXPECT_TRUE(form.SetControl("CBoxKeyDef", "1"));
    EXPECT_TRUE(form.SetControl("CBoxKeyName", "0"));  // [Space] keeps its own
    EXPECT_EQ(form.CBoxKeyDef, 1);
    // the two voice switches exclude each other
    EXPECT_TRUE(form.SetControl("CbNextVoice", "1"));
    EXPECT_FALSE(form.CbAutoClick);
    EXPECT_TRUE(form.SetControl("CbAutoClick", "1"));
    EXPECT_FALSE(form.CbNextVoice);
    // the window opacity is stored at once
    EXPECT_TRUE(form.SetControl("TbAlpha", "200"));
    EXPECT_EQ(Settings().Window.Alpha, 200);
    // values a control does not take, and controls the player cannot change
    EXPECT_FALSE(form.SetControl("TbFade", "12"));
    EXPECT_FALSE(form.SetControl("TbFade", "4x"));
    EXPECT_FALSE(form.SetControl("CbReaded", "yes"));
    EXPECT_FALSE(form.SetControl("TbPan", "5"));
    EXPECT_FALSE(form.SetControl("EdMouseName", "x.cur"));  // disabled unless "指定"
    EXPECT_FALSE(form.SetControl("TsNovel", "1"));          // a hidden page
    EXPECT_FALSE(form.SetControl("EdName", "abc"));         // nothing the name dialog keeps
    EXPECT_TRUE(form.SetControl("EdName", ToCp932("ＡＢ")));
    EXPECT_TRUE(form.SetControl("TsSystem", "1"));
    form.BtOkClick();
    SettingsStore w = Written();
    EXPECT_EQ(w.Key.Enter, 1);
    EXPECT_EQ(w.Key.Space, 1);
    EXPECT_EQ(w.Window.Alpha, 200);
    EXPECT_EQ(w.User.Name, ToCp932("ＡＢ"));
    EXPECT_EQ(w.Display.Page, int(OptionsDialog::TsSystem));
    EXPECT_TRUE(w.Voice.AutoClick);
    EXPECT_FALSE(w.Voice.Next);

    // the hidden default button reads "Default.ini" and fills the controls from it
    WriteText(dir_ / "Default.ini", "[Volume]\r\nBgm=50\r\n[Effect]\r\nSpeed=-9\r\n");
    EXPECT_TRUE(form.SetControl("BtDefault", "1"));
    EXPECT_EQ(form.TbBgm, 50);
    EXPECT_EQ(form.TbFade, 9);
    EXPECT_EQ(form.TbAlpha, 128);  // what the defaults file leaves out takes the default
    form.BtOkClick();
    w = Written();
    EXPECT_EQ(w.Volume.Bgm, 50);
    EXPECT_EQ(w.Effect.Speed, -9);
    EXPECT_TRUE(fs::exists(dir_ / "Default.ini"));  // only ever read
}

TEST(NameForm, KeepsOnlyDoubleByteCharactersWithinSixBytes) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    for (Case c : {Case{"abc", ""}, Case{"ＡＢ", "ＡＢ"}, Case{"ＡＢＣＤ", "ＡＢＣ"},  // pasted: cut at 6 bytes
                   Case{"a　Ｂ", "Ｂ"}, Case{"ｱイ", "イ"},                             // a half-width kana is one byte
                   Case{"abＡＢＣ", "ＡＢ"},  // the cut comes before the filter
                   Case{"表示", "表示"}}) {   // a trail byte 0x5C is no backslash here
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(NameDialog::EdNameChange(ToCp932(c.typed)), ToCp932(c.kept));
    }
    EXPECT_EQ(NameDialog::EdNameChange(std::string("\x82", 1)), "");  // a lone lead byte
}

TEST(NameForm, HeadlessSetLinesAndAnswer) {
    lumeno::testing::StartHeadlessHost();
    lumeno::platform::ClearInputScript();
    std::string name = ToCp932("ＸＹ");
    // three one-byte letters leave an empty edit: OK cannot be pressed, the name stays
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 set EdName abc"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 answer ok"));
    EXPECT_FALSE(NameDialog::ShowModal("", name));
    EXPECT_EQ(name, ToCp932("ＸＹ"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 set EdName ＡＢＣＤ"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 answer ok"));
    EXPECT_TRUE(NameDialog::ShowModal("", name));
    EXPECT_EQ(name, ToCp932("ＡＢＣ"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 set BtDefault 1"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 answer ok"));
    EXPECT_TRUE(NameDialog::ShowModal(ToCp932("太郎"), name));
    EXPECT_EQ(name, ToCp932("太郎"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 set EdName ＺＺ"));
    ASSERT_TRUE(lumeno::platform::AddInputLine("0 answer cancel"));
    EXPECT_FALSE(NameDialog::ShowModal("", name));
    EXPECT_EQ(name, ToCp932("太郎"));
    lumeno::platform::ClearInputScript();
}

// A player with only a pad: the picker under the edit, played by the pad lines that follow the
// dialog. Its characters go through the edit's rule, so a fourth character does not fit the name.
TEST(NameForm, APadEntersTheNameThroughThePicker) {
    const fs::path logFile = fs::temp_directory_path() / ("lumeno_namepad_" + std::to_string(getpid()) + ".log");
    fs::remove(logFile);
    lumeno::platform::HostOptions opt;
    opt.headless = true;
    opt.logFile = logFile.string();
    lumeno::platform::InitHost(opt);
    auto show = [&](const std::vector<std::string>& pads, std::string* name, std::string* log) {
        lumeno::platform::ClearInputScript();
        for (const std::string& p : pads) EXPECT_TRUE(lumeno::platform::AddInputLine("0 pad " + p)) << p;
        const size_t before = fs::exists(logFile) ? ReadText(logFile).size() : 0;
        const bool ok = NameDialog::ShowModal(ToCp932("太郎"), *name);
        *log = ReadText(logFile).substr(before);
        return ok;
    };
    struct Case {
        const char* what;
        std::vector<std::string> pads;
        bool ok;
        const char* name;
        const char* refused;  // the log line of a character the rule refused, if any
    } cases[] = {
        {"three kana, a fourth refused, one deleted, one from the next page",
         {"b", "b", "a", "dpright", "a", "dpright", "a", "a", "b", "rightshoulder", "a", "start"},
         true, "あいウ", "名前の変更\tpad a う: not taken\n"},
        {"the tab row opens the kanji page", {"b", "b", "dpup", "dpright", "dpright", "a", "dpdown", "dpdown", "a", "start"},
         true, "上", nullptr},
        {"the full-width Latin page, then OK on the button row",
         {"b", "b", "leftshoulder", "a", "dpup", "dpup", "dpdown", "a", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown",
          "dpdown", "dpdown", "dpleft", "a"},
         true, "ＡＤ", nullptr},
        {"B on an empty edit steps out", {"b", "b", "b"}, false, "ＸＹ", nullptr},
        {"Start does nothing on an empty edit; the reset button fills it",
         {"b", "b", "start", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown", "dpdown",
          "dpright", "a", "start"},
         true, "太郎", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = ToCp932("ＸＹ"), log;
        EXPECT_EQ(show(c.pads, &name, &log), c.ok);
        EXPECT_EQ(name, ToCp932(c.name));
        if (c.refused) EXPECT_NE(log.find(c.refused), std::string::npos) << log;
        else EXPECT_EQ(log.find("not taken"), std::string::npos) << log;
    }

    // The comment dialog's Latin page is half-width, which its rule keeps; its kana pass as well.
    lumeno::platform::ClearInputScript();
    for (const char* p : {"leftshoulder", "a", "dpright", "a", "rightshoulder", "a", "start"})
        ASSERT_TRUE(lumeno::platform::AddInputLine(std::string("0 pad ") + p));
    std::string comment = "\x01";
    EXPECT_TRUE(lumeno::flow::CommentDialog::ShowModal(comment));
    EXPECT_EQ(comment, ToCp932("ABい"));  // the cursor keeps its column on the next page
    lumeno::platform::ClearInputScript();
    lumeno::testing::StartHeadlessHost();
    fs::remove(logFile);
}

TEST(HelpForm, TextFileBesideTheSettingsFileElseTheEnginesKeyList) {
    fs::path d = fs::temp_directory_path() / ("lumeno_help_" + std::to_string(getpid()));
    fs::create_directories(d);
    // without a help file: the manual's controls table, an action with its keys, mouse and pad
    const std::string builtIn = lumeno::KeyHelpDialog::LoadText((d / "lumeno.ini").string());
    EXPECT_NE(builtIn.find(ToCp932("backlog\r\n    Keyboard: Up (outside choices), Page Up\r\n"
                                   "    Mouse: wheel up, icon\r\n    Controller: Y, left shoulder\r\n")),
              std::string::npos)
        << lumeno::platform::ToUtf8(builtIn);
    EXPECT_NE(builtIn.find(ToCp932("window \u21d4 full screen\r\n    Keyboard: Alt+Enter\r\n    Mouse: popup menu\r\n"
                                   "screenshot")),
              std::string::npos);  // a dash names no control
    EXPECT_EQ(builtIn.find("|"), std::string::npos);
    WriteText(d / "lumeno.hlp", ToCp932("[S] スクリーンショット\r\n[O] 詳細設定\r\n"));
    EXPECT_EQ(lumeno::KeyHelpDialog::LoadText((d / "lumeno.ini").string()),
              ToCp932("[S] スクリーンショット\r\n[O] 詳細設定\r\n"));
    fs::remove_all(d);
}

// A whole run: the "O" key opens the dialog during a page wait, set lines move its controls, OK
// writes them; a "cancel" answer stores nothing.
TEST(OptionDialog, DrivenThroughTheInputFile) {
    auto makeGame = [](const std::string& name) {
        fs::path d = lumeno::testing::FreshDir(name);
        std::string text = "N";
        for (char c : ToCp932(";\nwindow 0 81 393 862 207 40 32 26 3 NULL 0 0\nこんにちは。\nret\n")) {
            if (c == '\n') text += '\r';
            text += c;
        }
        WriteText(d / "scr" / "_Open.scr", text);
        WriteText(d / "lumeno.ini", "[Display]\r\nVoicePan=1\r\n[Volume]\r\nPan=10\r\n");
        return d;
    };
    const std::string lines =
        "20 key o\n"
        "20 set TbFade 6\n"
        "20 set TbMsgSpeed 3\n"
        "20 set CbSkipVoice 1\n"
        "20 set CBoxWheelDef 1\n"
        "20 set TsSound 1\n"
        "20 set TbFade 99\n"
        "20 set CbNoSuchBox 1\n";
    fs::path game = makeGame("optdlg_ok");
    auto r = lumeno::testing::RunEngine(game, {"--frames", "60", "--seconds", "20", "EnterTestView"},
                                        lines + "20 answer ok\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("詳細設定\tset TbFade 99: not taken\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("詳細設定\tset CbNoSuchBox 1: not taken\n"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("詳細設定\tサウンド\tok\n"), std::string::npos) << r.log;
    SettingsStore w;
    lumeno::LoadSettingsText(ReadText(game / "lumeno.ini"), &w);
    EXPECT_EQ(w.Effect.Speed, -6);
    EXPECT_EQ(w.Message.Speed, 48);
    EXPECT_TRUE(w.Skip.Voice);
    EXPECT_EQ(w.Wheel.UoDown, 1);
    EXPECT_EQ(w.Display.Page, int(OptionsDialog::TsSound));
    EXPECT_FALSE(w.Display.VoicePan);
    EXPECT_EQ(w.Volume.Pan, 0);

    game = makeGame("optdlg_cancel");
    r = lumeno::testing::RunEngine(game, {"--frames", "60", "--seconds", "20", "EnterTestView"},
                                   lines + "20 answer cancel\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("詳細設定\tサウンド\tcancel\n"), std::string::npos) << r.log;
    lumeno::LoadSettingsText(ReadText(game / "lumeno.ini"), &w);
    EXPECT_EQ(w.Effect.Speed, -4);
    EXPECT_EQ(w.Message.Speed, 0);
    EXPECT_FALSE(w.Skip.Voice);
    EXPECT_EQ(w.Display.Page, 0);
}

TEST_F(OptionFormTest, TheControllerPageEditsThePadSection) {
    Settings().Pad.X = "Decide";  // the file's spelling, any case
    Settings().Pad.Back = "dance";  // a name the list does not know
    OptionsDialog& form = lumeno::OptionForm();
    form.FormShow();
    const auto& names = OptionsDialog::PadActionNames();
    auto index = [&](const char* n) { return int(std::find(names.begin(), names.end(), n) - names.begin()); };
    EXPECT_EQ(form.CBoxPad[0], index("decide"));  // A
    EXPECT_EQ(form.CBoxPad[2], index("decide"));  // X
    EXPECT_EQ(form.CBoxPad[9], index("none"));    // Back shows the unknown name as none
    EXPECT_TRUE(form.SetControl("CBoxPadA", std::to_string(index("skip"))));
    EXPECT_TRUE(form.SetControl("CbPadOn", "0"));
    EXPECT_FALSE(form.SetControl("CBoxPadA", "99"));
    form.BtOkClick();
    SettingsStore w = Written();
    EXPECT_FALSE(w.Pad.On);
    EXPECT_EQ(w.Pad.A, "skip");
    EXPECT_EQ(w.Pad.X, "decide");
    EXPECT_EQ(w.Pad.Back, "dance");  // left alone, kept
}
