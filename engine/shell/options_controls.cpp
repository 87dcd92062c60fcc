// The options dialog's control table.
#include "engine/shell/options_controls.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/shell/dialogs.h"
#include "engine/sound/sound_tables.h"
#include "platform/encoding.h"

namespace lumeno::options {

// Starts from the range the table gave the control. Only when that range is empty (hi below lo)
// and the control is tied to a setting does it use the setting's own limits from FindSetting. Each
// limit is passed through Shown, then ordered with min and max so the result is ordered whatever
// the conversion does to the two ends. Example: a ZeroOrOne control whose setting runs 0..5 gets
// 0..1.
void Control::Range(SettingsStore& s, int* outLo, int* outHi) const {
    *outLo = lo, *outHi = hi;
    // A row given Range(0, 255) or Range(0, 8) stops here with that range. So does a control with
    // no section, which has no setting to ask.
    if (hi >= lo || !section) return;
    const SettingRef ref = FindSetting(s, section, key);
    const int a = Shown(ref.lo), b = Shown(ref.hi);
    *outLo = std::min(a, b), *outHi = std::max(a, b);
}

// Turns a stored setting value into the position the control shows; Stored goes the other way.
int Control::Shown(int v) const {
    switch (conv) {
        case Conv::Times16: return OptionsDialog::MsgSpeedPosition(v);
        case Conv::Negated: return OptionsDialog::FadePosition(v);
        // Any nonzero setting shows as 1. For example, a stored 3 selects the second radio.
        case Conv::ZeroOrOne: return v == 0 ? 0 : 1;
        // Only an exact 1 shows as 1. A stored 2, like 0, shows the first choice, so Mouse/Type
        // selects RbMouseUser only for 1.
        case Conv::OneOrZero: return v == 1 ? 1 : 0;
        case Conv::ZeroOnShow:
        // These controls always open at 0, whatever is stored.
        case Conv::ClearedOnShow: return 0;
        // Same and AtLeastZero show the stored value unchanged.
        default: return v;
    }
}

// Turns a control position back into the value written to the setting. OneOrZero, ZeroOnShow and
// ClearedOnShow take the default branch, so their position is written as is. A stored 2 under
// OneOrZero therefore comes back as 0 once the dialog writes it.
int Control::Stored(int position) const {
    switch (conv) {
        case Conv::Times16: return OptionsDialog::MsgSpeedSetting(position);
        case Conv::Negated: return OptionsDialog::FadeSetting(position);
        case Conv::ZeroOrOne: return position == 0 ? 0 : 1;
        // A negative position is written as 0; a position of 2 stays 2.
        case Conv::AtLeastZero: return std::max(position, 0);
        default: return position;
    }
}

// Finds the dialog member behind the control. value comes first, so a radio gets its group's
// shared member, and its index is not used here. Only array rows (values) are indexed, as the pad
// combos are with index k. Checks, edits, buttons and notes set neither and get nullptr.
int* Control::Value(OptionsDialog& o) const {
    if (value) return &(o.*value);
    if (values) return &(o.*values)[index];
    return nullptr;
}

namespace {

using D = OptionsDialog;
using P = OptionsDialog::Page;

// A row written as a chain: Check(...).Caption("…").Group("…").
struct Row {
    // Each setter writes one field of this control and returns the row, so a table entry is one
    // chained expression. The finished Control is copied out at the end of Build.
    Control c;
    Row& Caption(const char* t) { return c.caption = t, *this; }
    // conv defaults to Same, which passes the value through in both directions.
    Row& Key(const char* section, const char* key, Conv conv = Conv::Same) {
        return c.section = section, c.key = key, c.conv = conv, *this;
    }
    Row& On(Handler h) { return c.change = h, *this; }
    // Flags ORs into the existing flags, so repeated calls and Next accumulate rather than
    // replace.
    Row& Flags(unsigned f) { return c.flags |= f, *this; }
    Row& At(int x) { return c.at = x, *this; }
    // Sets kSameLine and overwrites at. Next() after At(110) leaves at as 0, and Next(110) sets
    // both in one call.
    Row& Next(int x = 0) { return c.flags |= kSameLine, c.at = x, *this; }
    Row& Group(const char* g) { return c.group = g, *this; }
    Row& Indent(int n) { return c.indent = n, *this; }
    Row& After(const char* t) { return c.after = t, *this; }
    Row& Labelled(Label l) { return c.label = l, *this; }
    Row& Width(int w) { return c.width = w, *this; }
    // A non-empty range here makes Control::Range skip the setting's own limits.
    Row& Range(int lo, int hi) { return c.lo = lo, c.hi = hi, *this; }
    Row& EnabledIf(Test t) { return c.enabled = t, *this; }
    Row& ShownIf(Test t) { return c.visible = t, *this; }
    Row& Hint(const char* h) { return c.hint = h, *this; }
    Row& Items(options::Items i) { return c.items = i, *this; }
    Row& SetBy(bool (*f)(OptionsDialog&, const std::string&)) { return c.set = f, *this; }
};

// Sets only name, page and kind; every other field keeps Control's default until a setter changes
// it.
Row Make(const char* name, int page, Kind kind) {
    Row r;
    r.c.name = name, r.c.page = page, r.c.kind = kind;
    return r;
}
// A check holds its state in a bool member of the dialog, not in value, so Control::Value returns
// nullptr for it.
Row Check(const char* name, int page, bool D::*flag) {
    Row r = Make(name, page, Kind::Check);
    r.c.flag = flag;
    return r;
}
Row Track(const char* name, int page, int D::*value) {
    Row r = Make(name, page, Kind::Track);
    r.c.value = value;
    return r;
}
// All radios of a group point at the same int member; index is the value that member takes when
// this radio is selected.
Row Radio(const char* name, int page, int D::*value, int index) {
    Row r = Make(name, page, Kind::Radio);
    r.c.value = value, r.c.index = index;
    return r;
}
// items is a callback, called with the dialog, so the list can depend on dialog state, as with
// CBoxWide.
Row Combo(const char* name, int page, int D::*value, options::Items items) {
    Row r = Make(name, page, Kind::Combo);
    r.c.value = value, r.c.items = items;
    return r;
}
// An edit's text lives in a std::string member of the dialog.
Row Edit(const char* name, int page, std::string D::*text) {
    Row r = Make(name, page, Kind::Edit);
    r.c.text = text;
    return r;
}
// A button's click is stored in the same change handler field that On sets for the other kinds.
Row Button(const char* name, int page, Handler click) { return Make(name, page, Kind::Button).On(click); }
// A note has an empty name and only shows its caption.
Row Note(int page, const char* text) { return Make("", page, Kind::Note).Caption(text); }

// Converts CP932 strings, such as the sound tables' names and the dialog's device and mode lines,
// to UTF-8 for display.
std::vector<std::string> U(const std::vector<std::string>& cp932) {
    std::vector<std::string> out;
    for (const std::string& s : cp932) out.push_back(platform::ToUtf8(s));
    return out;
}

// The name dialog's rule for a name typed into a set line: nothing it keeps is refused.
bool SetName(std::string* control, std::string* setting, const std::string& v) {
    // EdNameChange returns the name as it will be kept; an empty result means the input is
    // refused.
    std::string t = NameDialog::EdNameChange(v);
    // On refusal neither the control text nor the setting changes, and the caller gets false.
    if (t.empty()) return false;
    *control = t;
    *setting = t;
    // The same filtered text goes to both the dialog field and the live setting.
    return true;
}

// One caption per pad button, read by the pad loop for k from 0 to 9, so there must be exactly
// ten.
const char* const kPadButtonCaptions[10] = {"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "Start", "Back"};

// Lists every control in the order pushed, page by page. That order is the order of the returned
// table, and a row made with Next follows the row before it. A radio group's Key sits on its first
// radio only, and the later radios carry just their index.
std::vector<Control> Build() {
    std::vector<Row> r;
    // メッセージ
    r.push_back(Track("TbMsgSpeed", P::TsMessage, &D::TbMsgSpeed)
                    .Key("Message", "Speed", Conv::Times16)
                    .Flags(kClamp)
                    .Group("メッセージの速度")
                    .Caption("最速")
                    .After("遅い"));
    // Its state enables the two brightness tracks that follow.
    r.push_back(Check("CbReaded", P::TsMessage, &D::CbReaded)
                    .Key("Message", "Readed")
                    .Caption("既読ならメッセージの明るさを変更する")
                    .Flags(kSpaceBefore));
    // Shared by both brightness tracks, so they are enabled exactly while CbReaded is on.
    auto readDim = [](const D& o) { return o.CbReaded; };
    r.push_back(Track("TbReaded", P::TsMessage, &D::TbReaded)
                    .Key("Message", "ReadedLumi")
                    .Caption("明るさ")
                    .At(110)
                    .Indent(24)
                    .EnabledIf(readDim));
    r.push_back(Track("TbReaded2", P::TsMessage, &D::TbReaded2)
                    .Key("Message", "ReadedLumi2")
                    .Caption("縁")
                    .At(110)
                    .Indent(24)
                    .EnabledIf(readDim));
    // Three fixed choices; the selected index is stored in Font/Rim unchanged, because conv is
    // Same.
    r.push_back(Combo("CBoxFontRim", P::TsMessage, &D::CBoxFontRim,
                      [](const D&) { return std::vector<std::string>{"ふち自動", "ふち無し", "ふち有り"}; })
                    .Key("Font", "Rim")
                    .Caption("文字のふち")
                    .At(110)
                    .Width(160)
                    .Flags(kSpaceBefore));
    r.push_back(Button("BtFont", P::TsMessage, [](D& o) { o.BtFontClick(); }).Caption("フォント変更").Flags(kSpaceBefore));
    // An empty note on the same line as the font button; its text comes from say.
    r.push_back(Note(P::TsMessage, "").Next());
    // The font name is read from the live settings and converted from CP932 each time say is
    // called, so it follows a change made through BtFont.
    r.back().c.say = [](const D&) { return platform::ToUtf8(Settings().Font.Name); };
    // MojiType takes 0, 1 or 2 from the three radios; only this first one names the setting.
    r.push_back(Radio("RbMojiNorm", P::TsMessage, &D::MojiType, 0).Key("Message", "MojiType"));
    r.push_back(Radio("RbMojiFukuro", P::TsMessage, &D::MojiType, 1));
    r.push_back(Radio("RbMojiNone", P::TsMessage, &D::MojiType, 2));
    // The name goes through SetName, so an edit that EdNameChange refuses leaves the old name in
    // place.
    r.push_back(Edit("EdName", P::TsMessage, &D::EdName).Key("User", "Name").SetBy([](D& o, const std::string& v) {
        return SetName(&o.EdName, &Settings().User.Name, v);
    }));
    r.push_back(Edit("EdFamily", P::TsMessage, &D::EdFamily).Key("User", "Family").SetBy([](D& o, const std::string& v) {
        return SetName(&o.EdFamily, &Settings().User.Family, v);
    }));
    // ノベル (a page the form keeps hidden)
    r.push_back(Track("TbNovelLumi", P::TsNovel, &D::TbNovelLumi).Key("Novel", "NovelRate"));
    r.push_back(Track("TbNovelSpd", P::TsNovel, &D::TbNovelSpd).Key("Novel", "NovelSpd"));
    r.push_back(Check("CbNovelDisp", P::TsNovel, &D::CbNovelDisp).Key("Novel", "NovelDisp"));
    r.push_back(Check("CbNovelMoji", P::TsNovel, &D::CbNovelMoji).Key("Novel", "NovelMoji"));
    r.push_back(Check("CbNovelPage", P::TsNovel, &D::CbNovelPage).Key("Novel", "NovelPage"));
    // 好感度
    r.push_back(Track("TbKoAlpha", P::TsKoukan, &D::TbKoAlpha)
                    .Key("Koukando", "Alpha")
                    .On([](D& o) { o.TbKoAlphaChange(); })
                    .Caption("透明度")
                    .At(110));
    // スキップ
    r.push_back(Track("TbSkipWait2", P::TsSkip, &D::TbSkipWait2)
                    .Key("Skip2", "Wait")
                    .Group("スキップの速度")
                    .Caption("０秒")
                    .After("１秒"));
    r.push_back(Check("CbSkipCancel2", P::TsSkip, &D::CbSkipCancel2)
                    .Key("Skip2", "Cancel")
                    .Caption("バックログに入ったらスキップ解除")
                    .Flags(kSpaceBefore));
    r.push_back(Check("CbSkipUnread2", P::TsSkip, &D::CbSkipUnread2).Key("Skip2", "Unread").Caption("未読位置だったらスキップ解除"));
    // 自動再生
    r.push_back(Track("TbSkipWaitPre", P::TsAuto, &D::TbSkipWaitPre)
                    .Key("Skip", "WaitPre")
                    .Flags(kClamp)
                    .Group("音声が無い時の待ち時間")
                    .Caption("開始後")
                    .At(90)
                    .Labelled(&D::SkipWaitPreLabel));
    // Shares its group text with TbSkipWaitPre, so both tracks fall under one heading.
    r.push_back(Track("TbSkipWait", P::TsAuto, &D::TbSkipWait)
                    .Key("Skip", "Wait")
                    .Group("音声が無い時の待ち時間")
                    .Caption("終了後")
                    .At(90)
                    .Labelled(&D::SkipWaitLabel));
    // kSpaceBefore separates the check list from the two tracks above.
    r.push_back(Check("CbSkipVoice", P::TsAuto, &D::CbSkipVoice).Key("Skip", "Voice").Caption("音声を再生しない").Flags(kSpaceBefore));
    r.push_back(Check("CbSkipEffect", P::TsAuto, &D::CbSkipEffect).Key("Skip", "Effect").Caption("画面効果をキャンセル"));
    r.push_back(Check("CbSkipCancel", P::TsAuto, &D::CbSkipCancel).Key("Skip", "Cancel").Caption("バックログに入ったら自動再生解除"));
    r.push_back(Check("CbSkipUnread", P::TsAuto, &D::CbSkipUnread).Key("Skip", "Unread").Caption("未読位置だったら自動再生解除"));
    // 選択肢
    r.push_back(Check("CbSkipSelect", P::TsSelect, &D::CbSkipSelect).Key("Select", "Unread").Caption("未読位置だったら解除"));
    r.push_back(Check("CbSelected", P::TsSelect, &D::CbSelected)
                    .Key("Select", "Selected")
                    .Caption("選択したことがあれば文字の明るさを変更する"));
    r.push_back(Check("CbSelectJumpYesNo", P::TsSelect, &D::CbSelectJumpYesNo)
                    .Key("Select", "JumpYesNo")
                    .Caption("選択肢ジャンプ前に確認する"));
    // Points the player to the message page, where CbReaded and the brightness tracks are.
    r.push_back(Note(P::TsSelect, "※明るさの設定は［メッセージ］タブにあります").Flags(kSpaceBefore));
    // ウィンドウ
    r.push_back(Track("TbAlpha", P::TsWindow, &D::TbAlpha)
                    .Key("Window", "Alpha")
                    .On([](D& o) { o.TbAlphaChange(); })
                    .Caption("透明度")
                    .At(110));
    r.push_back(Check("CbWindowBlack", P::TsWindow, &D::CbWindowBlack).Key("Window", "Black").Caption("黒で塗りつぶす").Flags(kSpaceBefore));
    // Shown only while guideMsgVisible is true. Unlike CbGuide, which carries only
    // kShowOffWhenHidden, this row also has kSetOffWhenHidden.
    r.push_back(Check("CbGuideMsg", P::TsWindow, &D::CbGuideMsg)
                    .Key("Window", "Guide")
                    .Caption("アイコンの説明を表示する")
                    .ShownIf([](const D& o) { return o.guideMsgVisible; })
                    .Flags(kShowOffWhenHidden | kSetOffWhenHidden));
    // One track per colour, built from a name, a Window key and a member pointer; all three call
    // the same TbColourChange.
    for (auto [name, key, member] : {std::tuple{"TbRed", "Red", &D::TbRed}, std::tuple{"TbGreen", "Green", &D::TbGreen},
                                     std::tuple{"TbBlue", "Blue", &D::TbBlue}})
        r.push_back(Track(name, P::TsWindow, member).Key("Window", key).On([](D& o) { o.TbColourChange(); }));
    // WinDrag takes 0, 1 or 2; the stored value is the radio index.
    r.push_back(Radio("RbWinDragNone", P::TsWindow, &D::WinDrag, 0).Key("Window", "Drag"));
    r.push_back(Radio("RbWinDragFree", P::TsWindow, &D::WinDrag, 1));
    r.push_back(Radio("RbWinDragUpDown", P::TsWindow, &D::WinDrag, 2));
    r.push_back(Check("CbDispWin", P::TsWindow, &D::CbDispWin).Key("Window", "Window"));
    r.push_back(Check("CbDispBoard", P::TsWindow, &D::CbDispBoard).Key("Window", "Board"));
    r.push_back(Check("CbDispIcon", P::TsWindow, &D::CbDispIcon).Key("Window", "Icon"));
    // サウンド: a switch and a volume per line
    r.push_back(Check("CbBgmOn", P::TsSound, &D::CbBgmOn).Key("Volume", "BgmOn").On([](D& o) { o.CbBgmOnClick(); }).Caption("音楽"));
    // TbVolumeChange takes a channel number: 0 here, 1 for Se, 2 for Se2, 3 for Voice and 4 for
    // SeX.
    r.push_back(Track("TbBgm", P::TsSound, &D::TbBgm).Key("Volume", "Bgm").On([](D& o) { o.TbVolumeChange(0); }).Caption("").Next(110));
    r.push_back(Check("CbSeOn", P::TsSound, &D::CbSeOn)
                    .Key("Volume", "SeOn")
                    .On([](D& o) { o.CbSeOnClick(); })
                    .Caption("ＳＥ")
                    .Hint("ＳＥのオン・オフ"));
    r.push_back(Track("TbSe", P::TsSound, &D::TbSe).Key("Volume", "Se").On([](D& o) { o.TbVolumeChange(1); }).Caption("").Next(110));
    // Unlike the music and SE switches, the voice switch has no click handler.
    r.push_back(Check("CbVoOn", P::TsSound, &D::CbVoOn).Key("Volume", "VoOn").Caption("音声").Hint("音声のオン・オフ"));
    r.push_back(Track("TbVoice", P::TsSound, &D::TbVoice).Key("Volume", "Voice").On([](D& o) { o.TbVolumeChange(3); }).Caption("").Next(110));
    r.push_back(Check("CbSeXOn", P::TsSound, &D::CbSeXOn).Key("Volume", "SeXOn").On([](D& o) { o.CbSeXOnClick(); }));
    r.push_back(Track("TbSeX", P::TsSound, &D::TbSeX).Key("Volume", "SeX").On([](D& o) { o.TbVolumeChange(4); }));
    // ZeroOnShow always shows 0, whatever Volume/Pan holds.
    r.push_back(Track("TbPan", P::TsSound, &D::TbPan).Key("Volume", "Pan", Conv::ZeroOnShow).Flags(kNoSet));
    r.push_back(Radio("RbVoNorm", P::TsSound, &D::VoiceRate, 0).Key("Voice", "Rate"));
    r.push_back(Radio("RbVo2By", P::TsSound, &D::VoiceRate, 1));
    r.push_back(Radio("RbVoT1", P::TsSound, &D::VoiceRate, 2));
    r.push_back(Radio("RbVoT2", P::TsSound, &D::VoiceRate, 3));
    // the voice groups: working copies, written back on OK
    constexpr const char* kGroups = "キャラごとの音声再生";
    // Hides the whole group when there are no voice groups.
    auto haveGroups = [](const D&) { return D::VoiceGroupCount() > 0; };
    r.push_back(Combo("CBoxChrVoice", P::TsSound, &D::CBoxChrVoice,
                      [](const D&) {
                          std::vector<std::string> names;
                          // Indexes groups up to VoiceGroupCount, so that count must not exceed
                          // the number of groups in the sound tables.
                          for (int i = 0; i < D::VoiceGroupCount(); ++i) names.push_back(sound::Tables().groups[size_t(i)].name);
                          return U(names);
                      })
                    .On([](D& o) { o.CBoxChrVoiceChange(); })
                    .Caption("")
                    .Width(200)
                    .Group(kGroups)
                    .ShownIf(haveGroups));
    r.push_back(Check("CbChrVoice", P::TsSound, &D::CbChrVoice)
                    .On([](D& o) { o.CbChrVoiceClick(); })
                    .Caption("音声再生する")
                    .Next()
                    .Group(kGroups)
                    .ShownIf(haveGroups));
    // An explicit 0..255, so Control::Range uses it without a setting lookup.
    r.push_back(Track("TbChrVol", P::TsSound, &D::TbChrVol)
                    .Range(0, 255)
                    .On([](D& o) { o.TbChrVolChange(); })
                    .Caption("音量")
                    .At(110)
                    .Group(kGroups)
                    .ShownIf(haveGroups));
    r.push_back(Button("BtChrTest", P::TsSound, [](D& o) { o.BtChrTestClick(); })
                    .Caption("テスト再生")
                    .Group(kGroups)
                    .ShownIf(haveGroups));
    // サウンド２
    constexpr const char* kDown = "音声再生中のＢＧＭ及び一部ＳＥの音量低下";
    r.push_back(Check("CbBgmDown", P::TsSound2, &D::CbBgmDown).Key("Bgm", "BgmDown").Caption("低下させる").Group(kDown));
    // kClamp is set, and the track is enabled only while CbBgmDown is checked.
    r.push_back(Track("TbBgmDownRate", P::TsSound2, &D::TbBgmDownRate)
                    .Key("Bgm", "BgmDownRate")
                    .Flags(kClamp)
                    .Caption("低下後")
                    .At(110)
                    .Labelled(&D::BgmDownRateLabel)
                    .Group(kDown)
                    .EnabledIf([](const D& o) { return o.CbBgmDown; }));
    r.push_back(Check("CbNextVoice", P::TsSound2, &D::CbNextVoice)
                    .Key("Voice", "Next")
                    .On([](D& o) { o.CbNextVoiceClick(); })
                    .Caption("次の音声が再生されるまで音声を止めない")
                    .Flags(kSpaceBefore));
    r.push_back(Check("CbAutoClick", P::TsSound2, &D::CbAutoClick)
                    .Key("Voice", "AutoClick")
                    .On([](D& o) { o.CbAutoClickClick(); })
                    .Caption("音声再生終了時に自動で次へ"));
    // The four rows of this group are shown only while guideVisible is true. All but CbGuide
    // itself are enabled only while CbGuide is on.
    constexpr const char* kGuide = "ボタンの音声";
    auto guides = [](const D& o) { return o.guideVisible; };
    auto guideOn = [](const D& o) { return o.CbGuide; };
    r.push_back(Check("CbGuide", P::TsSound2, &D::CbGuide)
                    .Key("Voice", "Guide")
                    .On([](D& o) { o.CbGuideClick(); })
                    .Flags(kShowOffWhenHidden)
                    .Caption("有効")
                    .Group(kGuide)
                    .ShownIf(guides));
    // One line per guide voice. Line i uses group i's name when such a group exists, and otherwise
    // the number i+1. Example: three guide voices and two groups give the two names and then "3".
    r.push_back(Combo("CBoxGuide", P::TsSound2, &D::CBoxGuide,
                      [](const D&) {
                          std::vector<std::string> names;
                          const auto& groups = sound::Tables().groups;
                          for (size_t i = 0; i < sound::Tables().guideVoices.size(); ++i)
                              names.push_back(i < groups.size() ? platform::ToUtf8(groups[i].name) : std::to_string(i + 1));
                          return names;
                      })
                    .Key("Voice", "GuideNo", Conv::AtLeastZero)
                    .Flags(kShowOffWhenHidden)
                    .Caption("")
                    .Next()
                    .Width(160)
                    .Group(kGuide)
                    .ShownIf(guides)
                    .EnabledIf(guideOn));
    r.push_back(Button("BtGuide", P::TsSound2, [](D& o) { o.BtGuideClick(); })
                    .Caption("テスト再生")
                    .Next()
                    .Group(kGuide)
                    .ShownIf(guides)
                    .EnabledIf(guideOn));
    // Volume channel 2 sits on this page, inside the button-voice group.
    r.push_back(Track("TbSe2", P::TsSound2, &D::TbSe2)
                    .Key("Volume", "Se2")
                    .On([](D& o) { o.TbVolumeChange(2); })
                    .Caption("音量")
                    .At(110)
                    .Group(kGuide)
                    .ShownIf(guides)
                    .EnabledIf(guideOn));
    r.push_back(Check("CbAllBgm", P::TsSound2, &D::CbAllBgm).Key("Bgm", "AllBgm").Caption("ＢＧＭを一度に読み込む").Flags(kSpaceBefore));
    // These checks carry only a Key: no caption or position.
    r.push_back(Check("CbSexOff", P::TsSound2, &D::CbSexOff).Key("Volume", "SexOff"));
    r.push_back(Check("CbSe2On", P::TsSound2, &D::CbSe2On).Key("Volume", "Se2On"));
    // セーブ・ロード
    r.push_back(Check("CbOverWriteCheck", P::TsSave, &D::CbOverWriteCheck).Key("Save", "OverWriteCheck").Caption("セーブ時に上書きの確認をする"));
    r.push_back(Check("CbLoadNew", P::TsSave, &D::CbLoadNew).Key("Save", "LoadNew").Caption("ロード画面で最新データのページを開く"));
    r.push_back(Check("CbSaveNew", P::TsSave, &D::CbSaveNew).Key("Save", "SaveNew").Caption("セーブ画面で最新データのページを開く"));
    r.push_back(Check("CbRecall", P::TsSave, &D::CbRecall).Key("Save", "Recall"));
    r.push_back(Check("CbSamWin", P::TsSave, &D::CbSamWin).Key("Save", "SamWin"));
    // ＵＩ
    r.push_back(Check("CbContext", P::TsUI, &D::CbContext).Key("Key", "Context").Caption("右クリックでコンテキストメニューを開く"));
    r.push_back(Check("CbEffCancel", P::TsUI, &D::CbEffCancel).Key("Effect", "ClickCancel").Caption("左クリックした時に画面効果をキャンセル"));
    r.push_back(Check("CbWaitCancel", P::TsUI, &D::CbWaitCancel).Key("Effect", "WaitCancel").Caption("演出上のウエイトをキャンセル"));
    r.push_back(Check("CbNoActive", P::TsUI, &D::CbNoActive).Key("System", "NoActive").Caption("非アクティブ時も動作を続ける"));
    constexpr const char* kMouse = "マウスカーソル";
    auto ownCursor = [](const D& o) { return o.MouseType == 1; };
    // Only Mouse/Type = 1 selects RbMouseUser. The radio position 0 or 1 is written back
    // unchanged.
    r.push_back(Radio("RbMouseNormal", P::TsUI, &D::MouseType, 0).Key("Mouse", "Type", Conv::OneOrZero).Caption("標準").Group(kMouse));
    r.push_back(Radio("RbMouseUser", P::TsUI, &D::MouseType, 1).Caption("指定").Next().Group(kMouse));
    // Enabled only while the user cursor radio is selected; kSetNeedsEnabled is set on this row.
    r.push_back(Edit("EdMouseName", P::TsUI, &D::EdMouseName)
                    .Key("Mouse", "Name")
                    .Flags(kSetNeedsEnabled)
                    .Caption("")
                    .Width(380)
                    .Group(kMouse)
                    .EnabledIf(ownCursor));
    r.push_back(Button("BtMouseSelect", P::TsUI, [](D& o) { o.BtMouseSelectClick(); })
                    .Caption("参照")
                    .Next()
                    .Group(kMouse)
                    .EnabledIf(ownCursor));
    constexpr const char* kKeys = "キーボード定義";
    // Neither key combo names a setting; their changes go through the On handlers.
    r.push_back(Combo("CBoxKeyName", P::TsUI, &D::CBoxKeyName,
                      [](const D&) { return std::vector<std::string>{"[スペース]キー", "[Enter]キー", "[Esc]キー"}; })
                    .On([](D& o) { o.CBoxKeyNameChange(); })
                    .Caption("")
                    .Width(200)
                    .Group(kKeys));
    r.push_back(Combo("CBoxKeyDef", P::TsUI, &D::CBoxKeyDef,
                      [](const D&) { return std::vector<std::string>{"決定／次へ", "キャンセル／閉じる"}; })
                    .On([](D& o) { o.CBoxKeyDefChange(); })
                    .Caption("")
                    .Next()
                    .Width(200)
                    .Group(kKeys));
    constexpr const char* kWheel = "マウスホイール定義";
    // The wheel combos follow the same pattern as the key combos: no Key, only change handlers.
    r.push_back(Combo("CBoxWheelName", P::TsUI, &D::CBoxWheelName,
                      [](const D&) { return std::vector<std::string>{"[ホイール]上下", "[Shift]+[ホイール]上下"}; })
                    .On([](D& o) { o.CBoxWheelNameChange(); })
                    .Caption("")
                    .Width(200)
                    .Group(kWheel));
    r.push_back(Combo("CBoxWheelDef", P::TsUI, &D::CBoxWheelDef,
                      [](const D&) { return std::vector<std::string>{"ログ機能", "全体ボリューム"}; })
                    .On([](D& o) { o.CBoxWheelDefChange(); })
                    .Caption("")
                    .Next()
                    .Width(200)
                    .Group(kWheel));
    // RetPosi takes 0 or 1 from the two radios.
    r.push_back(Radio("RbRetLast", P::TsUI, &D::RetPosi, 0).Key("Message", "RetPosi"));
    r.push_back(Radio("RbRetFix", P::TsUI, &D::RetPosi, 1));
    // バックログ
    r.push_back(Track("TbBackLogLumi", P::TsLog, &D::TbBackLogLumi)
                    .Key("Log", "Lumi")
                    .Group("背景の明るさ")
                    .Caption("暗い")
                    .After("明るい"));
    r.push_back(Check("CbLogOld", P::TsLog, &D::CbLogOld).Key("Log", "Old").Caption("さらに古いログを画面に表示").Flags(kSpaceBefore));
    r.push_back(Check("CbLogCg", P::TsLog, &D::CbLogCg).Key("Log", "Cg").Caption("グラフィックをログに合わせて変更する"));
    r.push_back(Check("CbLogBgm", P::TsLog, &D::CbLogBgm).Key("Log", "Bgm").Caption("ＢＧＭ・ＳＥをログに合わせて変更する"));
    r.push_back(Check("CbLogVoice", P::TsLog, &D::CbLogVoice).Key("Log", "Voice").Caption("音声を自動で再生する"));
    r.push_back(Check("CbLogExit", P::TsLog, &D::CbLogExit).Key("Log", "Exit").Caption("ログ終了時の位置から再開する"));
    // Any nonzero Log/Wheel shows the second radio, and the setting is written back as 0 or 1.
    // Log/Icon works the same way.
    r.push_back(Radio("RbLogWheel0", P::TsLog, &D::LogWheel, 0).Key("Log", "Wheel", Conv::ZeroOrOne));
    r.push_back(Radio("RbLogWheel1", P::TsLog, &D::LogWheel, 1));
    r.push_back(Radio("RbLogIcon0", P::TsLog, &D::LogIcon, 0).Key("Log", "Icon", Conv::ZeroOrOne));
    r.push_back(Radio("RbLogIcon1", P::TsLog, &D::LogIcon, 1));
    // Range(0, 8) overrides the setting's limits, and kClamp is set as well.
    r.push_back(Track("TbKeyRep", P::TsLog, &D::TbKeyRep).Key("Key", "Repeat").Range(0, 8).Flags(kClamp));
    // その他
    r.push_back(Track("TbFade", P::TsEtc, &D::TbFade)
                    .Key("Effect", "Speed", Conv::Negated)
                    .Flags(kClamp)
                    .Group("画面効果の速度")
                    .Caption("最速")
                    .After("遅い"));
    // ClearedOnShow always opens unchecked; Stored writes the position back unchanged.
    r.push_back(Check("CbVoicePan", P::TsEtc, &D::CbVoicePan).Key("Display", "VoicePan", Conv::ClearedOnShow));
    r.push_back(Radio("RbTime0", P::TsEtc, &D::Time, 0).Key("Display", "Time"));
    r.push_back(Radio("RbTime1", P::TsEtc, &D::Time, 1));
    r.push_back(Radio("RbTime2", P::TsEtc, &D::Time, 2));
    r.push_back(Check("CbDispDate", P::TsEtc, &D::CbDispDate).Key("Display", "Date"));
    r.push_back(Radio("RbTimeTop", P::TsEtc, &D::TimeTop, 0).Key("Display", "TimeTop"));
    r.push_back(Radio("RbTimeDown", P::TsEtc, &D::TimeTop, 1));
    r.push_back(Radio("RbTimeTop2", P::TsEtc, &D::TimeTop, 2));
    r.push_back(Radio("RbTimeDown2", P::TsEtc, &D::TimeTop, 3));
    r.push_back(Check("CbRain1", P::TsEtc, &D::CbRain1).Key("Niji", "Rain1"));
    r.push_back(Check("CbRain2", P::TsEtc, &D::CbRain2).Key("Niji", "Rain2"));
    // システム
    constexpr const char* kScreen = "解像度";
    // Lists the dialog's mode lines; the selected index is stored in Display/Refresh, which
    // indexes the display mode table.
    r.push_back(Combo("CBoxWide", P::TsSystem, &D::CBoxWide, [](const D& o) { return U(o.modeLines); })
                    .Key("Display", "Refresh")
                    .On([](D& o) { o.CBoxWideChange(); })
                    .Caption("")
                    .Width(260)
                    .Group(kScreen));
    // shown and stored by the dialog: it holds 0 while the mode cannot change
    r.push_back(Combo("CBoxFullType", P::TsSystem, &D::CBoxFullType,
                      [](const D&) { return std::vector<std::string>{"実サイズ", "拡大（縦横比維持）", "拡大（全体に拡大）"}; })
                    .Flags(kSetNeedsEnabled)
                    .Caption("")
                    .Next()
                    .Width(220)
                    .Group(kScreen)
                    .EnabledIf([](const D& o) { return o.fullTypeEnabled; }));
    r.push_back(Note(P::TsSystem, "※変更を有効にするにはウィンドウモードにしてから全画面にして下さい").Group(kScreen));
    constexpr const char* kMovie = "ムービー";
    r.push_back(Radio("RbMovie0", P::TsSystem, &D::Movie, 0).Key("Movie", "Play").Caption("なし").Group(kMovie));
    r.push_back(Radio("RbMovie1", P::TsSystem, &D::Movie, 1).Caption("DirectShow").Next().Group(kMovie));
    r.push_back(Radio("RbMovie2", P::TsSystem, &D::Movie, 2).Caption("MCI").Next().Group(kMovie));
    r.push_back(Note(P::TsSystem, "※ムービーはWindowsの設定に従います").Group(kMovie));
    constexpr const char* kSound = "サウンド";
    // The sound device list comes from the dialog and carries no Key.
    r.push_back(Combo("CBoxSound", P::TsSystem, &D::CBoxSound, [](const D& o) { return U(o.soundDevices); })
                    .Caption("")
                    .Width(480)
                    .Group(kSound));
    r.push_back(Note(P::TsSystem, "※変更を有効にするにはゲームを再起動して下さい").Group(kSound));
    constexpr const char* kFps = "画面更新のしきい値";
    // The five frame-rate radios are shown only in debug mode.
    auto debug = [](const D&) { return Engine().debugMode; };
    // Five name and caption pairs, matching the loop count below.
    const char* const fps[][2] = {{"RbFpsKey", "キー待ち"}, {"RbFps15", "15FPS"}, {"RbFps30", "30FPS"},
                                  {"RbFps60", "60FPS"},    {"RbFpsNo", "なし"}};
    // DrawWait takes the radio's index 0 to 4. The first radio names the setting, and each later
    // one goes on the same line as the one before.
    for (int i = 0; i < 5; ++i) {
        Row row = Radio(fps[i][0], P::TsSystem, &D::DrawWait, i).Caption(fps[i][1]).Group(kFps).ShownIf(debug);
        if (i == 0) row.Key("Display", "DrawWait");
        else row.Next();
        r.push_back(row);
    }
    // No caption is set on this button here.
    r.push_back(Button("BtDefault", P::TsSystem, [](D& o) { o.BtDefaultClick(); }));
    // コントローラー: each button's action, an index into PadActionNames()
    r.push_back(Check("CbPadOn", P::TsPad, &D::CbPadOn).Key("Pad", "On").Caption("コントローラーを使う"));
    // Ten combos, one per entry in kPadButtonCaptions. Each is made from the dialog's control name
    // for button k.
    for (int k = 0; k < 10; ++k) {
        Row row = Make(D::PadButtonControl(k), P::TsPad, Kind::Combo);
        // values points at the dialog's CBoxPad array and index picks element k. Control::Value
        // then returns the address of that element, since value is unset.
        row.c.values = &D::CBoxPad, row.c.index = k;
        // Eleven fixed action names, the same for every button; the first is "none".
        row.Items([](const D&) {
               return std::vector<std::string>{"なし",     "決定",     "キャンセル", "自動再生",
                                               "スキップ", "早送り（押している間）",  "バックログ",
                                               "バックログを戻る", "メニュー", "クイックセーブ", "クイックロード"};
           })
            .Caption(kPadButtonCaptions[k])
            .At(80)
            .Width(260)
            .Group("ボタンの割り当て（十字キーと左スティックは上下左右）")
            .EnabledIf([](const D& o) { return o.CbPadOn; });
        r.push_back(row);
    }
    // Only the built Control is kept from each row.
    std::vector<Control> out;
    for (Row& row : r) out.push_back(row.c);
    return out;
}

}  // namespace

// Built once, on the first call, from Build; later calls return the same vector.
const std::vector<Control>& Controls() {
    static const std::vector<Control> controls = Build();
    return controls;
}

}  // namespace lumeno::options
