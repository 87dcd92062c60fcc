// The detailed options dialog.
#include "engine/shell/options_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_slots.h"
#include "engine/resources/game_file.h"
#include "engine/script/interpreter.h"
#include "engine/shell/dialogs.h"
#include "engine/shell/input.h"
#include "engine/shell/main_window.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"
#include "engine/text/message.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/form_widgets.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"
#include "platform/video.h"

namespace lumeno {

using platform::Sj;

namespace {

constexpr const char* kCaption = "詳細設定";
constexpr uint32_t kPumpIntervalMs = 17;

SoundBuffer* Channel(int n) { return n >= 0 && n < kSoundBufferCount ? Engine().sounds[n] : nullptr; }
Interpreter* Script() { return Engine().script; }

// The voice group last chosen in the dialog, kept for the run.
int& LastGroup() {
    static int group = 0;
    return group;
}

int GroupCount() { return std::min(int(sound::Tables().groups.size()), kCharaSettingCount); }

bool ParseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || v < -1000000 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// Plays "wav\NAME.wav" once on a channel at a volume.
void PlayOnce(int channel, const std::string& name, int volume) {
    SoundBuffer* b = Channel(channel);
    if (!b || name.empty()) return;
    std::string path = "wav\\" + name + ".wav";
    if (b->LoadStatic(path.c_str())) {
        b->SetVolume(volume, true);
        b->Play(false);
    }
}

// The music or a looping effect channel switched on or off from the dialog.
void SwitchChannel(int channel, bool on, bool stopEvenWhenOnce) {
    SoundBuffer* b = Channel(channel);
    if (!b || !b->IsLoaded()) return;
    if (on) {
        if (b->GetLoop()) b->Play(true);
    } else if (b->GetLoop() || stopEvenWhenOnce) {
        b->Stop();
    }
}

// A window picture reloaded from its file with its place, opacity and visibility kept. The
// message window loads ".bmp" before ".psd"; the reload looks for the same file.
void ReloadPicture(int n, const std::string& name) {
    Sprite* s = SpriteAt(n);
    if (!s || !s->IsLoaded() || name.empty()) return;
    std::string path = "cg\\" + name + ".psd";
    std::string bmp = "cg\\" + name + ".bmp";
    if (GameFileExists(bmp.c_str(), Engine().cgArc)) path = bmp;
    else if (!GameFileExists(path.c_str(), Engine().cgArc)) return;  // nothing to reload: keep what is shown
    const int x = s->GetX(), y = s->GetY(), alpha = s->GetAlpha();
    const uint8_t visible = s->IsVisible();
    if (!s->LoadPicture(path.c_str(), 0)) return;
    s->SetPosition(x, y);
    s->SetAlpha(alpha);
    s->SetVisible(visible);
}

std::string RecordName(size_t offset) {
    Interpreter* cs = Script();
    if (!cs || !cs->state) return "";
    const char* p = reinterpret_cast<const char*>(cs->state->data() + offset);
    std::string name(p, strnlen(p, 63));
    return name;
}

std::string Number(int v) { return std::to_string(v); }

}  // namespace

OptionsDialog& OptionForm() {
    static OptionsDialog form;
    return form;
}

OptionDisplayCalls& OptionDisplay() {
    static OptionDisplayCalls calls;
    return calls;
}

const char* OptionsDialog::PageCaption(int page) {
    static const char* const kCaptions[kPageCount] = {
        "メッセージ", "ノベル",     "好感度",         "スキップ", "自動再生",   "選択肢", "ウィンドウ",
        "サウンド",   "サウンド２", "セーブ・ロード", "ＵＩ",     "バックログ", "その他", "システム",
        "コントローラー"};
    return page >= 0 && page < kPageCount ? kCaptions[page] : "";
}

const char* OptionsDialog::PageName(int page) {
    static const char* const kNames[kPageCount] = {"TsMessage", "TsNovel",  "TsKoukan", "TsSkip",   "TsAuto",
                                                   "TsSelect",  "TsWindow", "TsSound",  "TsSound2", "TsSave",
                                                   "TsUI",      "TsLog",    "TsEtc",    "TsSystem", "TsPad"};
    return page >= 0 && page < kPageCount ? kNames[page] : "";
}

namespace {

// The settings of the controller page, in the order of its combo boxes.
std::string* PadSetting(SettingsStore& s, int k) {
    std::string* const fields[10] = {&s.Pad.A, &s.Pad.B, &s.Pad.X, &s.Pad.Y, &s.Pad.LeftShoulder,
                                     &s.Pad.RightShoulder, &s.Pad.LeftTrigger, &s.Pad.RightTrigger,
                                     &s.Pad.Start, &s.Pad.Back};
    return k >= 0 && k < 10 ? fields[k] : nullptr;
}

const char* const kPadButtonCaptions[10] = {"A", "B", "X", "Y", "LB", "RB", "LT", "RT", "Start", "Back"};
const char* const kPadActionCaptions[] = {"なし",         "決定",   "キャンセル",   "自動再生",
                                          "スキップ",     "早送り（押している間）", "バックログ",
                                          "バックログを戻る", "メニュー", "クイックセーブ", "クイックロード"};

}  // namespace

const std::vector<std::string>& OptionsDialog::PadActionNames() {
    static const std::vector<std::string> names = {"none",    "decide",  "cancel", "auto",      "skip",     "fast",
                                                   "backlog", "logback", "menu",   "quicksave", "quickload"};
    return names;
}

const char* OptionsDialog::PadButtonControl(int k) {
    static const char* const names[10] = {"CBoxPadA",  "CBoxPadB",  "CBoxPadX",     "CBoxPadY",     "CBoxPadLeftShoulder",
                                          "CBoxPadRightShoulder", "CBoxPadLeftTrigger", "CBoxPadRightTrigger",
                                          "CBoxPadStart", "CBoxPadBack"};
    return k >= 0 && k < 10 ? names[k] : "";
}

std::string OptionsDialog::SkipWaitPreLabel(int position) {
    if (position >= 5) return Sj("無限");
    return Number(position + 1) + Sj("秒");
}

std::string OptionsDialog::SkipWaitLabel(int position) {
    char text[32];
    std::snprintf(text, sizeof text, "%1.2f", position / 51.0);
    return text + std::string(Sj("秒"));
}

std::string OptionsDialog::BgmDownRateLabel(int position) { return Number(position * 10) + "%"; }

// ----- show ---------------------------------------------------------------------------------------

void OptionsDialog::FormShow() {
    SettingsStore& s = Settings();
    Interpreter* cs = Script();

    for (bool& v : pageVisible) v = true;
    pageVisible[TsNovel] = false;
    pageVisible[TsKoukan] = cs && cs->state && cs->state->Flag(100) != 0;
    PageControl =
        s.Display.Page >= 0 && s.Display.Page < kPageCount && pageVisible[s.Display.Page] ? s.Display.Page : 0;

    TbMsgSpeed = std::clamp(MsgSpeedPosition(s.Message.Speed), 0, 15);
    EdName = s.User.Name;
    EdFamily = s.User.Family;
    CbReaded = s.Message.ReadDim;
    TbReaded = s.Message.ReadDimLumi;
    TbReaded2 = s.Message.ReadDimLumi2;
    MojiType = s.Message.MojiType;
    CBoxFontRim = s.Font.Rim;

    TbNovelLumi = s.Novel.NovelRate;
    TbNovelSpd = s.Novel.NovelSpd;
    CbNovelDisp = s.Novel.NovelDisp;
    CbNovelMoji = s.Novel.NovelMoji;
    CbNovelPage = s.Novel.NovelPage;

    TbKoAlpha = s.Affection.Alpha;

    TbSkipWait2 = s.Skip2.Wait;
    CbSkipCancel2 = s.Skip2.Cancel;
    CbSkipUnread2 = s.Skip2.Unread;

    TbSkipWaitPre = std::clamp(s.Skip.WaitPre, 0, 5);
    TbSkipWait = s.Skip.Wait;
    CbSkipVoice = s.Skip.Voice;
    CbSkipEffect = s.Skip.Effect;
    CbSkipCancel = s.Skip.Cancel;
    CbSkipUnread = s.Skip.Unread;

    CbSkipSelect = s.Select.Unread;
    CbSelected = s.Select.Selected;
    CbSelectJumpYesNo = s.Select.JumpYesNo;

    TbAlpha = s.Window.Alpha;
    TbRed = s.Window.Red;
    TbGreen = s.Window.Green;
    TbBlue = s.Window.Blue;
    CbWindowBlack = s.Window.Black;
    guideMsgVisible = GameFileExists("cg\\_iMessage.psd", Engine().cgArc);
    CbGuideMsg = guideMsgVisible && s.Window.Guide;
    WinDrag = s.Window.Drag;
    CbDispWin = s.Window.Window;
    CbDispBoard = s.Window.Board;
    CbDispIcon = s.Window.Icon;

    CbBgmOn = s.Volume.BgmOn;
    CbSeOn = s.Volume.SeOn;
    CbVoOn = s.Volume.VoOn;
    CbSeXOn = s.Volume.SeXOn;
    TbBgm = s.Volume.Bgm;
    TbSe = s.Volume.Se;
    TbVoice = s.Volume.Voice;
    TbSeX = s.Volume.SeX;
    TbPan = 0;  // disabled, and 0 on every show: OK stores 0
    VoiceRate = s.Voice.Rate;
    for (int i = 0; i < kCharaSettingCount; ++i) {
        groupOn[i] = s.CharaVoice[i];
        groupVolume[i] = s.CharaVolume[i];
    }
    CBoxChrVoice = GroupCount() > 0 ? std::clamp(LastGroup(), 0, GroupCount() - 1) : -1;
    if (CBoxChrVoice >= 0) {
        CbChrVoice = groupOn[CBoxChrVoice];
        TbChrVol = groupVolume[CBoxChrVoice];
    }

    CbBgmDown = s.Bgm.BgmDown;
    TbBgmDownRate = std::clamp(s.Bgm.BgmDownRate, 0, 10);
    CbSexOff = s.Volume.SexOff;
    CbNextVoice = s.Voice.Next;
    CbAutoClick = s.Voice.AutoClick;
    guideVisible = !sound::Tables().guideVoices.empty();
    if (guideVisible) {
        CbGuide = s.Voice.Guide;
        CBoxGuide = s.Voice.GuideNo;
    } else {
        CbGuide = false;
        CBoxGuide = 0;
    }
    TbSe2 = s.Volume.Se2;
    CbSe2On = s.Volume.Se2On;
    CbAllBgm = s.Bgm.AllBgm;

    CbOverWriteCheck = s.Save.OverWriteCheck;
    CbLoadNew = s.Save.LoadNew;
    CbSaveNew = s.Save.SaveNew;
    CbRecall = s.Save.Recall;
    CbSamWin = s.Save.SamWin;

    CbContext = s.Key.Context;
    CbEffCancel = s.Effect.ClickCancel;
    CbWaitCancel = s.Effect.WaitCancel;
    CbNoActive = s.System.NoActive;
    MouseType = s.Mouse.Type == 1 ? 1 : 0;
    EdMouseName = s.Mouse.Name;
    keyDefs[0] = s.Key.Space;
    keyDefs[1] = s.Key.Enter;
    keyDefs[2] = s.Key.Esc;
    wheelDefs[0] = s.Wheel.UoDown;
    wheelDefs[1] = s.Wheel.ShiftUoDown;
    CBoxKeyName = std::clamp(CBoxKeyName, 0, 2);
    CBoxKeyNameChange();
    CBoxWheelName = std::clamp(CBoxWheelName, 0, 1);
    CBoxWheelNameChange();
    RetPosi = s.Message.RetPosi;

    TbBackLogLumi = s.Log.Lumi;
    CbLogOld = s.Log.Old;
    CbLogCg = s.Log.Cg;
    CbLogBgm = s.Log.Bgm;
    CbLogVoice = s.Log.Voice;
    CbLogExit = s.Log.Exit;
    LogWheel = s.Log.Wheel == 0 ? 0 : 1;
    LogIcon = s.Log.Icon == 0 ? 0 : 1;
    TbKeyRep = std::clamp(s.Key.Repeat, 0, 8);

    TbFade = std::clamp(FadePosition(s.Effect.Speed), 0, 11);
    s.Display.VoicePan = false;  // cleared on every show (the group is hidden), so OK stores 0
    CbVoicePan = false;
    Time = s.Display.Time;
    CbDispDate = s.Display.Date;
    TimeTop = s.Display.TimeTop;
    CbRain1 = s.Niji.Rain1;
    CbRain2 = s.Niji.Rain2;

    CbPadOn = s.Pad.On;
    for (int k = 0; k < 10; ++k) {
        // an action name the list does not know shows as "none" and is kept unless changed
        const auto& names = PadActionNames();
        std::string v = *PadSetting(s, k);
        for (auto& ch : v) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        auto it = std::find(names.begin(), names.end(), v);
        CBoxPad[k] = it == names.end() ? 0 : int(it - names.begin());
    }

    modeLines = OptionDisplay().modeLines ? OptionDisplay().modeLines() : std::vector<std::string>{};
    CBoxWide = s.Display.Refresh;
    fullTypeEnabled = Engine().renderMode != RenderMode::Software;
    CBoxFullType = fullTypeEnabled ? std::clamp(s.Display.FullType, 0, 2) : 0;
    Movie = s.Movie.Play;
    soundDevices.clear();
    CBoxSound = -1;
    SoundDevice::EnumerateDevices();
    for (int i = 0; i < SoundDevice::kMaxDevices; ++i) {
        const SoundDevice::DeviceEntry* d = SoundDevice::Device(i);
        if (!d || !d->used) break;
        if (s.System.Sound == d->description) CBoxSound = int(soundDevices.size());
        soundDevices.emplace_back(d->description);
    }
    DrawWait = s.Display.DrawWait;
    if (!Engine().debugMode && DrawWait == 0) DrawWait = 3;
}

// ----- changes that act at once -------------------------------------------------------------------

void OptionsDialog::PresentOneFrame(bool hideReturnIcon) {
    auto present = [hideReturnIcon] {
        Sprite* icon = hideReturnIcon ? SpriteAt(slot::kReturnIcon) : nullptr;
        const uint8_t wasVisible = icon ? icon->IsVisible() : 0;
        if (icon) icon->SetVisible(0);
        if (Interpreter* cs = Script()) cs->Frame();
        if (icon) icon->SetVisible(wasVisible);
    };
    // Inside the dialog's own loop the frame waits until the dialog is drawn, so it shows under it.
    if (platform::UiAvailable()) platform::AfterUiFrame(present);
    else present();
}

void OptionsDialog::TbAlphaChange() {
    Settings().Window.Alpha = TbAlpha;
    const int a = Runtime().backgroundOff ? 255 : TbAlpha;
    for (int n : {slot::kWindowPicture, slot::kPlate})
        if (Sprite* sp = SpriteAt(n)) sp->SetAlpha(a);
    PresentOneFrame(true);
}

void OptionsDialog::TbColourChange() {
    Settings().Window.Red = TbRed;
    Settings().Window.Green = TbGreen;
    Settings().Window.Blue = TbBlue;
    PresentOneFrame(false);
}

void OptionsDialog::TbVolumeChange(int group) {
    SettingsStore& s = Settings();
    auto set = [](int channel, int v) {
        if (SoundBuffer* b = Channel(channel); b && b->IsLoaded()) b->SetVolume(v, true);
    };
    switch (group) {
        case 0:
            s.Volume.Bgm = TbBgm;
            if (s.Volume.BgmOn) set(sound::kMusic, TbBgm);
            break;
        case 1:
            s.Volume.Se = TbSe;
            if (s.Volume.SeOn) {
                set(sound::kEffect, TbSe);
                set(sound::kEffectLoop, TbSe);
            }
            break;
        case 2:
            s.Volume.Se2 = TbSe2;
            if (s.Volume.Se2On) set(sound::kSystem, TbSe2);
            break;
        case 3:
            s.Volume.Voice = TbVoice;
            if (s.Volume.VoOn) set(sound::kVoice0, TbVoice);
            break;
        default:
            s.Volume.SeX = TbSeX;
            if (s.Volume.SeXOn) set(sound::kAdult, TbSeX);
            break;
    }
    PresentOneFrame(false);
}

void OptionsDialog::CbBgmOnClick() {
    Settings().Volume.BgmOn = CbBgmOn;
    SwitchChannel(sound::kMusic, CbBgmOn, true);
}

void OptionsDialog::CbSeOnClick() {
    Settings().Volume.SeOn = CbSeOn;
    SwitchChannel(sound::kEffect, CbSeOn, false);
    SwitchChannel(sound::kEffectLoop, CbSeOn, false);
}

void OptionsDialog::CbSeXOnClick() {
    Settings().Volume.SeXOn = CbSeXOn;
    SwitchChannel(sound::kAdult, CbSeXOn, true);
}

void OptionsDialog::TbKoAlphaChange() {
    for (int n : {slot::kAffectionBar, slot::kAffectionClose})
        if (Sprite* sp = SpriteAt(n)) sp->SetAlpha(TbKoAlpha);
    PresentOneFrame(false);
}

void OptionsDialog::CBoxChrVoiceChange() {
    if (CBoxChrVoice < 0 || CBoxChrVoice >= GroupCount()) return;
    LastGroup() = CBoxChrVoice;
    CbChrVoice = groupOn[CBoxChrVoice];
    TbChrVol = groupVolume[CBoxChrVoice];
}

void OptionsDialog::CbChrVoiceClick() {
    if (CBoxChrVoice >= 0 && CBoxChrVoice < kCharaSettingCount) groupOn[CBoxChrVoice] = CbChrVoice;
}

void OptionsDialog::TbChrVolChange() {
    if (CBoxChrVoice >= 0 && CBoxChrVoice < kCharaSettingCount) groupVolume[CBoxChrVoice] = TbChrVol;
}

void OptionsDialog::BtChrTestClick() {
    if (CBoxChrVoice < 0 || CBoxChrVoice >= GroupCount()) return;
    PlayOnce(sound::kVoice0, sound::Tables().groups[size_t(CBoxChrVoice)].samples[0], groupVolume[CBoxChrVoice]);
}

void OptionsDialog::BtGuideClick() {
    const auto& guides = sound::Tables().guideVoices;
    if (CBoxGuide < 0 || size_t(CBoxGuide) >= guides.size()) return;
    const auto& row = guides[size_t(CBoxGuide)];
    // column 1 of the row, as the icon bar's first button uses it
    if (row.size() > 1) PlayOnce(sound::kSystem, row[1], TbSe2);
}

void OptionsDialog::CbGuideClick() {
    if (CbGuide && CBoxGuide < 0) CBoxGuide = 0;
}

void OptionsDialog::CbNextVoiceClick() {
    if (CbNextVoice) CbAutoClick = false;
}

void OptionsDialog::CbAutoClickClick() {
    if (CbAutoClick) CbNextVoice = false;
}

void OptionsDialog::CBoxKeyNameChange() {
    const int v = keyDefs[std::clamp(CBoxKeyName, 0, 2)];
    CBoxKeyDef = v == 0 || v == 1 ? v : -1;
}

void OptionsDialog::CBoxKeyDefChange() {
    if (CBoxKeyDef >= 0) keyDefs[std::clamp(CBoxKeyName, 0, 2)] = CBoxKeyDef;
}

void OptionsDialog::CBoxWheelNameChange() {
    const int v = wheelDefs[std::clamp(CBoxWheelName, 0, 1)];
    CBoxWheelDef = v == 0 || v == 1 ? v : -1;
}

void OptionsDialog::CBoxWheelDefChange() {
    if (CBoxWheelDef >= 0) wheelDefs[std::clamp(CBoxWheelName, 0, 1)] = CBoxWheelDef;
}

void OptionsDialog::CBoxWideChange() {
    if (platform::IsFullscreen()) Settings().Display.Refresh = CBoxWide;
}

void OptionsDialog::BtNameClick() {
    std::string name = EdName;
    if (NameDialog::ShowModal("", name, NameDialog::kMaxChars)) {
        EdName = name;
        Settings().User.Name = name;
    }
}

void OptionsDialog::BtFamilyClick() {
    std::string name = EdFamily;
    if (NameDialog::ShowModal("", name, NameDialog::kMaxChars)) {
        EdFamily = name;
        Settings().User.Family = name;
    }
}

void OptionsDialog::BtFontClick() { MnFontClick(); }

void OptionsDialog::BtMouseSelectClick() {
    // The cursor files of the folder the choice starts in: the program folder when no name is set,
    // else the folder of the current name, with that file preselected.
    if (!platform::UiListAvailable()) return;
    std::string folder = ".";
    std::string current;
    if (!EdMouseName.empty()) {
        std::string mapped = platform::MapPath(EdMouseName);
        size_t slash = mapped.find_last_of('/');
        folder = slash == std::string::npos ? "." : mapped.substr(0, slash == 0 ? 1 : slash);
        current = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
    }
    std::vector<std::string> names;
    for (const std::string& n : platform::ListFolder(folder)) {
        std::string lower = n;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.size() > 4 && (lower.ends_with(".cur") || lower.ends_with(".ani"))) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> items;
    for (const std::string& n : names) items.push_back(platform::ToUtf8(n));
    int pick = platform::ChooseFromList(Sj("マウスカーソル"), Sj("マウスカーソル (*.cur,*.ani)"), items);
    (void)current;
    if (pick < 0 || size_t(pick) >= names.size()) return;
    std::string full = platform::CurrentFolder();
    full += "/";
    if (folder != ".") full = folder.front() == '/' ? folder + "/" : full + folder + "/";
    EdMouseName = full + names[size_t(pick)];
}

void OptionsDialog::BtDefaultClick() {
    const bool windowed = LoadSettings(kDefaultSettingsFile);
    if (OptionDisplay().switchDisplay) OptionDisplay().switchDisplay(windowed);
    FormShow();
}

// ----- OK -----------------------------------------------------------------------------------------

void OptionsDialog::StoreSettings() {
    SettingsStore& s = Settings();
    s.Display.Page = PageControl;

    s.Message.Speed = MsgSpeedSetting(TbMsgSpeed);
    s.User.Name = EdName;
    s.User.Family = EdFamily;
    s.Message.ReadDim = CbReaded;
    s.Message.ReadDimLumi = TbReaded;
    s.Message.ReadDimLumi2 = TbReaded2;
    s.Message.MojiType = MojiType;
    s.Font.Rim = CBoxFontRim;

    s.Novel.NovelRate = TbNovelLumi;
    s.Novel.NovelSpd = TbNovelSpd;
    s.Novel.NovelDisp = CbNovelDisp;
    s.Novel.NovelMoji = CbNovelMoji;
    s.Novel.NovelPage = CbNovelPage;

    s.Affection.Alpha = TbKoAlpha;

    s.Skip2.Wait = TbSkipWait2;
    s.Skip2.Cancel = CbSkipCancel2;
    s.Skip2.Unread = CbSkipUnread2;

    s.Skip.WaitPre = TbSkipWaitPre;
    s.Skip.Wait = TbSkipWait;
    s.Skip.Voice = CbSkipVoice;
    s.Skip.Effect = CbSkipEffect;
    s.Skip.Cancel = CbSkipCancel;
    s.Skip.Unread = CbSkipUnread;

    s.Select.Unread = CbSkipSelect;
    s.Select.Selected = CbSelected;
    s.Select.JumpYesNo = CbSelectJumpYesNo;

    s.Window.Alpha = TbAlpha;
    s.Window.Red = TbRed;
    s.Window.Green = TbGreen;
    s.Window.Blue = TbBlue;
    s.Window.Black = CbWindowBlack;
    s.Window.Guide = CbGuideMsg;
    s.Window.Drag = WinDrag;
    s.Window.Window = CbDispWin;
    s.Window.Board = CbDispBoard;
    s.Window.Icon = CbDispIcon;

    s.Volume.BgmOn = CbBgmOn;
    s.Volume.SeOn = CbSeOn;
    s.Volume.VoOn = CbVoOn;
    s.Volume.SeXOn = CbSeXOn;
    s.Volume.Bgm = TbBgm;
    s.Volume.Se = TbSe;
    s.Volume.Voice = TbVoice;
    s.Volume.SeX = TbSeX;
    s.Volume.Pan = TbPan;
    s.Voice.Rate = VoiceRate;

    s.Bgm.BgmDown = CbBgmDown;
    s.Bgm.BgmDownRate = TbBgmDownRate;
    s.Volume.SexOff = CbSexOff;
    s.Voice.Next = CbNextVoice;
    s.Voice.AutoClick = CbAutoClick;
    s.Voice.Guide = CbGuide;
    s.Voice.GuideNo = CBoxGuide < 0 ? 0 : CBoxGuide;
    s.Volume.Se2 = TbSe2;
    s.Volume.Se2On = CbSe2On;
    s.Bgm.AllBgm = CbAllBgm;

    s.Save.OverWriteCheck = CbOverWriteCheck;
    s.Save.LoadNew = CbLoadNew;
    s.Save.SaveNew = CbSaveNew;
    s.Save.Recall = CbRecall;
    s.Save.SamWin = CbSamWin;

    s.Key.Context = CbContext;
    s.Effect.ClickCancel = CbEffCancel;
    s.Effect.WaitCancel = CbWaitCancel;
    s.System.NoActive = CbNoActive;
    s.Mouse.Type = MouseType;
    s.Mouse.Name = EdMouseName;
    s.Key.Space = keyDefs[0];
    s.Key.Enter = keyDefs[1];
    s.Key.Esc = keyDefs[2];
    s.Wheel.UoDown = wheelDefs[0];
    s.Wheel.ShiftUoDown = wheelDefs[1];
    s.Message.RetPosi = RetPosi;

    s.Log.Lumi = TbBackLogLumi;
    s.Log.Old = CbLogOld;
    s.Log.Cg = CbLogCg;
    s.Log.Bgm = CbLogBgm;
    s.Log.Voice = CbLogVoice;
    s.Log.Exit = CbLogExit;
    s.Log.Wheel = LogWheel == 0 ? 0 : 1;
    s.Log.Icon = LogIcon == 0 ? 0 : 1;
    s.Key.Repeat = TbKeyRep;

    s.Effect.Speed = FadeSetting(TbFade);
    s.Display.VoicePan = CbVoicePan;
    s.Display.Time = Time;
    s.Display.Date = CbDispDate;
    s.Display.TimeTop = TimeTop;
    s.Niji.Rain1 = CbRain1;
    s.Niji.Rain2 = CbRain2;
    s.Pad.On = CbPadOn;
    for (int k = 0; k < 10; ++k) {
        std::string* field = PadSetting(s, k);
        const std::string& name = PadActionNames()[size_t(CBoxPad[k])];
        // keep what the file said when the player left an unknown name alone
        std::string lower = *field;
        for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (CBoxPad[k] != 0 || lower == "none" || lower.empty()) *field = name;
    }

    s.Display.Refresh = CBoxWide;
    if (fullTypeEnabled) s.Display.FullType = CBoxFullType;
    s.Movie.Play = Movie;
    if (CBoxSound >= 0 && size_t(CBoxSound) < soundDevices.size()) s.System.Sound = soundDevices[size_t(CBoxSound)];
    s.Display.DrawWait = DrawWait;
}

void OptionsDialog::BtOkClick() {
    StoreSettings();
    SettingsStore& s = Settings();
    // the cursor
    if (MainWindow* form = ActiveMainForm()) form->ApplyCursor();
    // the voice groups
    for (int i = 0; i < kCharaSettingCount; ++i) {
        s.CharaVoice[i] = groupOn[i];
        s.CharaVolume[i] = groupVolume[i];
    }
    // without the speaking characters' movement the camera glides back to the middle
    if (!s.Display.VoicePan) {
        if (DisplayDevice* dib = Engine().display) {
            dib->SetPanStep(dib->GetPan() < 0 ? 10 : -10);
            dib->SetPanTarget(0);
        }
    }
    // the window pictures: black, or their pictures again
    if (s.Window.Black || Runtime().backgroundOff) {
        for (int n : {slot::kPlate, slot::kWindowPicture, slot::kLogPlate, slot::kLogWindow})
            if (Sprite* sp = SpriteAt(n); sp && sp->IsLoaded()) BlackenPicture(sp);
    } else {
        ReloadPicture(slot::kPlate, RecordName(state::kWindowDef2));
        ReloadPicture(slot::kWindowPicture, RecordName(state::kWindowPicture));
        ReloadPicture(slot::kLogPlate, "_WinLogNam");
        ReloadPicture(slot::kLogWindow, "_WinLog");
    }
    SaveSettings(ProgramSettingsFile());
}

// ----- headless values ----------------------------------------------------------------------------

bool OptionsDialog::SetControl(const std::string& name, const std::string& value) {
    using Setter = std::function<bool(OptionsDialog&, const std::string&)>;
    using Handler = void (OptionsDialog::*)();
    auto track = [](int OptionsDialog::*f, int lo, int hi, Handler h = nullptr) -> Setter {
        return [=](OptionsDialog& o, const std::string& v) {
            int n;
            if (!ParseInt(v, &n) || n < lo || n > hi) return false;
            if (o.*f != n) {
                o.*f = n;
                if (h) (o.*h)();
            }
            return true;
        };
    };
    auto check = [](bool OptionsDialog::*f, Handler h = nullptr) -> Setter {
        return [=](OptionsDialog& o, const std::string& v) {
            if (v != "0" && v != "1") return false;
            if (o.*f != (v == "1")) {
                o.*f = v == "1";
                if (h) (o.*h)();
            }
            return true;
        };
    };
    auto radio = [](int OptionsDialog::*f, int index) -> Setter {
        return [=](OptionsDialog& o, const std::string& v) {
            if (v != "1") return false;  // a radio button is checked, never unchecked
            o.*f = index;
            return true;
        };
    };
    auto combo = [](int OptionsDialog::*f, std::function<int(const OptionsDialog&)> count, Handler h = nullptr) -> Setter {
        return [=](OptionsDialog& o, const std::string& v) {
            int n;
            if (!ParseInt(v, &n) || n < 0 || n >= count(o)) return false;
            if (o.*f != n) {
                o.*f = n;
                if (h) (o.*h)();
            }
            return true;
        };
    };
    auto fixed = [](int n) { return [n](const OptionsDialog&) { return n; }; };
    auto button = [](Handler h) -> Setter {
        return [=](OptionsDialog& o, const std::string& v) {
            if (v != "1") return false;
            (o.*h)();
            return true;
        };
    };
    static const std::map<std::string, Setter> table = {
        {"TbMsgSpeed", track(&OptionsDialog::TbMsgSpeed, 0, 15)},
        {"EdName", [](OptionsDialog& o, const std::string& v) {
             std::string t = NameDialog::EdNameChange(v);
             if (t.empty()) return false;  // the name dialog takes no empty name
             o.EdName = t;
             Settings().User.Name = t;
             return true;
         }},
        {"EdFamily", [](OptionsDialog& o, const std::string& v) {
             std::string t = NameDialog::EdNameChange(v);
             if (t.empty()) return false;
             o.EdFamily = t;
             Settings().User.Family = t;
             return true;
         }},
        {"CbReaded", check(&OptionsDialog::CbReaded)},
        {"TbReaded", track(&OptionsDialog::TbReaded, 0, 255)},
        {"TbReaded2", track(&OptionsDialog::TbReaded2, 0, 255)},
        {"RbMojiNorm", radio(&OptionsDialog::MojiType, 0)},
        {"RbMojiFukuro", radio(&OptionsDialog::MojiType, 1)},
        {"RbMojiNone", radio(&OptionsDialog::MojiType, 2)},
        {"CBoxFontRim", combo(&OptionsDialog::CBoxFontRim, fixed(3))},
        {"TbNovelLumi", track(&OptionsDialog::TbNovelLumi, 0, 255)},
        {"TbNovelSpd", track(&OptionsDialog::TbNovelSpd, 0, 16)},
        {"CbNovelDisp", check(&OptionsDialog::CbNovelDisp)},
        {"CbNovelMoji", check(&OptionsDialog::CbNovelMoji)},
        {"CbNovelPage", check(&OptionsDialog::CbNovelPage)},
        {"TbKoAlpha", track(&OptionsDialog::TbKoAlpha, 0, 255, &OptionsDialog::TbKoAlphaChange)},
        {"TbSkipWait2", track(&OptionsDialog::TbSkipWait2, 0, 255)},
        {"CbSkipCancel2", check(&OptionsDialog::CbSkipCancel2)},
        {"CbSkipUnread2", check(&OptionsDialog::CbSkipUnread2)},
        {"TbSkipWaitPre", track(&OptionsDialog::TbSkipWaitPre, 0, 5)},
        {"TbSkipWait", track(&OptionsDialog::TbSkipWait, 0, 255)},
        {"CbSkipVoice", check(&OptionsDialog::CbSkipVoice)},
        {"CbSkipEffect", check(&OptionsDialog::CbSkipEffect)},
        {"CbSkipCancel", check(&OptionsDialog::CbSkipCancel)},
        {"CbSkipUnread", check(&OptionsDialog::CbSkipUnread)},
        {"CbSkipSelect", check(&OptionsDialog::CbSkipSelect)},
        {"CbSelected", check(&OptionsDialog::CbSelected)},
        {"CbSelectJumpYesNo", check(&OptionsDialog::CbSelectJumpYesNo)},
        {"TbAlpha", track(&OptionsDialog::TbAlpha, 0, 255, &OptionsDialog::TbAlphaChange)},
        {"TbRed", track(&OptionsDialog::TbRed, 0, 255, &OptionsDialog::TbColourChange)},
        {"TbGreen", track(&OptionsDialog::TbGreen, 0, 255, &OptionsDialog::TbColourChange)},
        {"TbBlue", track(&OptionsDialog::TbBlue, 0, 255, &OptionsDialog::TbColourChange)},
        {"CbWindowBlack", check(&OptionsDialog::CbWindowBlack)},
        {"CbGuideMsg", [](OptionsDialog& o, const std::string& v) {
             if (v != "0" && v != "1") return false;
             o.CbGuideMsg = o.guideMsgVisible && v == "1";  // hidden without its picture: stays off
             return true;
         }},
        {"RbWinDragNone", radio(&OptionsDialog::WinDrag, 0)},
        {"RbWinDragFree", radio(&OptionsDialog::WinDrag, 1)},
        {"RbWinDragUpDown", radio(&OptionsDialog::WinDrag, 2)},
        {"CbDispWin", check(&OptionsDialog::CbDispWin)},
        {"CbDispBoard", check(&OptionsDialog::CbDispBoard)},
        {"CbDispIcon", check(&OptionsDialog::CbDispIcon)},
        {"CbBgmOn", check(&OptionsDialog::CbBgmOn, &OptionsDialog::CbBgmOnClick)},
        {"CbSeOn", check(&OptionsDialog::CbSeOn, &OptionsDialog::CbSeOnClick)},
        {"CbVoOn", check(&OptionsDialog::CbVoOn)},
        {"CbSeXOn", check(&OptionsDialog::CbSeXOn, &OptionsDialog::CbSeXOnClick)},
        {"TbBgm", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!ParseInt(v, &n) || n < 0 || n > 255) return false;
             if (o.TbBgm != n) o.TbBgm = n, o.TbVolumeChange(0);
             return true;
         }},
        {"TbSe", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!ParseInt(v, &n) || n < 0 || n > 255) return false;
             if (o.TbSe != n) o.TbSe = n, o.TbVolumeChange(1);
             return true;
         }},
        {"TbSe2", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!ParseInt(v, &n) || n < 0 || n > 255) return false;
             if (o.TbSe2 != n) o.TbSe2 = n, o.TbVolumeChange(2);
             return true;
         }},
        {"TbVoice", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!ParseInt(v, &n) || n < 0 || n > 255) return false;
             if (o.TbVoice != n) o.TbVoice = n, o.TbVolumeChange(3);
             return true;
         }},
        {"TbSeX", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!ParseInt(v, &n) || n < 0 || n > 255) return false;
             if (o.TbSeX != n) o.TbSeX = n, o.TbVolumeChange(4);
             return true;
         }},
        // TbPan is disabled: the player cannot move it, and neither can a set line
        {"RbVoNorm", radio(&OptionsDialog::VoiceRate, 0)},
        {"RbVo2By", radio(&OptionsDialog::VoiceRate, 1)},
        {"RbVoT1", radio(&OptionsDialog::VoiceRate, 2)},
        {"RbVoT2", radio(&OptionsDialog::VoiceRate, 3)},
        {"CBoxChrVoice", combo(&OptionsDialog::CBoxChrVoice, [](const OptionsDialog&) { return GroupCount(); },
                               &OptionsDialog::CBoxChrVoiceChange)},
        {"CbChrVoice", check(&OptionsDialog::CbChrVoice, &OptionsDialog::CbChrVoiceClick)},
        {"TbChrVol", track(&OptionsDialog::TbChrVol, 0, 255, &OptionsDialog::TbChrVolChange)},
        {"BtChrTest", button(&OptionsDialog::BtChrTestClick)},
        {"CbBgmDown", check(&OptionsDialog::CbBgmDown)},
        {"TbBgmDownRate", track(&OptionsDialog::TbBgmDownRate, 0, 10)},
        {"CbSexOff", check(&OptionsDialog::CbSexOff)},
        {"CbNextVoice", check(&OptionsDialog::CbNextVoice, &OptionsDialog::CbNextVoiceClick)},
        {"CbAutoClick", check(&OptionsDialog::CbAutoClick, &OptionsDialog::CbAutoClickClick)},
        {"CbGuide", check(&OptionsDialog::CbGuide, &OptionsDialog::CbGuideClick)},
        {"CBoxGuide", combo(&OptionsDialog::CBoxGuide,
                            [](const OptionsDialog&) { return int(sound::Tables().guideVoices.size()); })},
        {"BtGuide", button(&OptionsDialog::BtGuideClick)},
        {"CbSe2On", check(&OptionsDialog::CbSe2On)},
        {"CbAllBgm", check(&OptionsDialog::CbAllBgm)},
        {"CbOverWriteCheck", check(&OptionsDialog::CbOverWriteCheck)},
        {"CbLoadNew", check(&OptionsDialog::CbLoadNew)},
        {"CbSaveNew", check(&OptionsDialog::CbSaveNew)},
        {"CbRecall", check(&OptionsDialog::CbRecall)},
        {"CbSamWin", check(&OptionsDialog::CbSamWin)},
        {"CbContext", check(&OptionsDialog::CbContext)},
        {"CbEffCancel", check(&OptionsDialog::CbEffCancel)},
        {"CbWaitCancel", check(&OptionsDialog::CbWaitCancel)},
        {"CbNoActive", check(&OptionsDialog::CbNoActive)},
        {"RbMouseNormal", radio(&OptionsDialog::MouseType, 0)},
        {"RbMouseUser", radio(&OptionsDialog::MouseType, 1)},
        {"EdMouseName", [](OptionsDialog& o, const std::string& v) {
             if (o.MouseType != 1) return false;  // enabled only with "指定"
             o.EdMouseName = v;
             return true;
         }},
        {"CBoxKeyName", combo(&OptionsDialog::CBoxKeyName, fixed(3), &OptionsDialog::CBoxKeyNameChange)},
        {"CBoxKeyDef", combo(&OptionsDialog::CBoxKeyDef, fixed(2), &OptionsDialog::CBoxKeyDefChange)},
        {"CBoxWheelName", combo(&OptionsDialog::CBoxWheelName, fixed(2), &OptionsDialog::CBoxWheelNameChange)},
        {"CBoxWheelDef", combo(&OptionsDialog::CBoxWheelDef, fixed(2), &OptionsDialog::CBoxWheelDefChange)},
        {"RbRetLast", radio(&OptionsDialog::RetPosi, 0)},
        {"RbRetFix", radio(&OptionsDialog::RetPosi, 1)},
        {"TbBackLogLumi", track(&OptionsDialog::TbBackLogLumi, 0, 255)},
        {"CbLogOld", check(&OptionsDialog::CbLogOld)},
        {"CbLogCg", check(&OptionsDialog::CbLogCg)},
        {"CbLogBgm", check(&OptionsDialog::CbLogBgm)},
        {"CbLogVoice", check(&OptionsDialog::CbLogVoice)},
        {"CbLogExit", check(&OptionsDialog::CbLogExit)},
        {"RbLogWheel0", radio(&OptionsDialog::LogWheel, 0)},
        {"RbLogWheel1", radio(&OptionsDialog::LogWheel, 1)},
        {"RbLogIcon0", radio(&OptionsDialog::LogIcon, 0)},
        {"RbLogIcon1", radio(&OptionsDialog::LogIcon, 1)},
        {"TbKeyRep", track(&OptionsDialog::TbKeyRep, 0, 8)},
        {"TbFade", track(&OptionsDialog::TbFade, 0, 11)},
        {"CbVoicePan", check(&OptionsDialog::CbVoicePan)},
        {"RbTime0", radio(&OptionsDialog::Time, 0)},
        {"RbTime1", radio(&OptionsDialog::Time, 1)},
        {"RbTime2", radio(&OptionsDialog::Time, 2)},
        {"CbDispDate", check(&OptionsDialog::CbDispDate)},
        {"RbTimeTop", radio(&OptionsDialog::TimeTop, 0)},
        {"RbTimeDown", radio(&OptionsDialog::TimeTop, 1)},
        {"RbTimeTop2", radio(&OptionsDialog::TimeTop, 2)},
        {"RbTimeDown2", radio(&OptionsDialog::TimeTop, 3)},
        {"CbRain1", check(&OptionsDialog::CbRain1)},
        {"CbRain2", check(&OptionsDialog::CbRain2)},
        {"CBoxWide", combo(&OptionsDialog::CBoxWide, [](const OptionsDialog& o) { return int(o.modeLines.size()); },
                           &OptionsDialog::CBoxWideChange)},
        {"CBoxFullType", [](OptionsDialog& o, const std::string& v) {
             int n;
             if (!o.fullTypeEnabled || !ParseInt(v, &n) || n < 0 || n > 2) return false;
             o.CBoxFullType = n;
             return true;
         }},
        {"RbMovie0", radio(&OptionsDialog::Movie, 0)},
        {"RbMovie1", radio(&OptionsDialog::Movie, 1)},
        {"RbMovie2", radio(&OptionsDialog::Movie, 2)},
        {"CBoxSound", combo(&OptionsDialog::CBoxSound, [](const OptionsDialog& o) { return int(o.soundDevices.size()); })},
        {"RbFpsKey", radio(&OptionsDialog::DrawWait, 0)},
        {"RbFps15", radio(&OptionsDialog::DrawWait, 1)},
        {"RbFps30", radio(&OptionsDialog::DrawWait, 2)},
        {"RbFps60", radio(&OptionsDialog::DrawWait, 3)},
        {"RbFpsNo", radio(&OptionsDialog::DrawWait, 4)},
        {"BtDefault", button(&OptionsDialog::BtDefaultClick)},
        {"CbPadOn", check(&OptionsDialog::CbPadOn)},
    };
    for (int k = 0; k < 10; ++k)
        if (name == PadButtonControl(k)) {
            int n;
            if (!ParseInt(value, &n) || n < 0 || n >= int(PadActionNames().size())) return false;
            CBoxPad[k] = n;
            return true;
        }
    for (int p = 0; p < kPageCount; ++p) {
        if (name != PageName(p)) continue;
        if (value != "1" || !pageVisible[p]) return false;
        PageControl = p;
        return true;
    }
    auto it = table.find(name);
    return it != table.end() && it->second(*this, value);
}

// ----- the window ---------------------------------------------------------------------------------

namespace {

namespace f = platform::form;

std::string U(const std::string& cp932) { return platform::ToUtf8(cp932); }

// A track bar with its number label; true when moved.
bool NumberedBar(const char* id, int* v, int lo, int hi, bool enabled = true) {
    bool moved = f::TrackBar(id, v, lo, hi, 300, enabled);
    f::SameLine();
    f::Text(Number(*v), enabled);
    return moved;
}

}  // namespace

void OptionsDialog::Draw(bool* done) {
    f::Begin(kCaption, 600, 560);
    std::vector<std::string> tabs;
    std::vector<int> pages;
    int current = 0;
    for (int p = 0; p < kPageCount; ++p) {
        if (!pageVisible[p]) continue;
        if (p == PageControl) current = int(pages.size());
        tabs.emplace_back(PageCaption(p));
        pages.push_back(p);
    }
    if (f::TabRows(tabs, &current)) PageControl = pages[size_t(current)];
    f::BeginPage(44);
    switch (PageControl) {
        case TsMessage: {
            f::BeginGroup("メッセージの速度");
            f::Text("最速");
            f::SameLine();
            f::TrackBar("##TbMsgSpeed", &TbMsgSpeed, 0, 15, 300);
            f::SameLine();
            f::Text("遅い");
            f::EndGroup();
            f::Spacing();
            f::CheckBox("既読ならメッセージの明るさを変更する", &CbReaded);
            f::Indent(24);
            f::Text("明るさ", CbReaded);
            f::SameLine(110);
            NumberedBar("##TbReaded", &TbReaded, 0, 255, CbReaded);
            f::Text("縁", CbReaded);
            f::SameLine(110);
            NumberedBar("##TbReaded2", &TbReaded2, 0, 255, CbReaded);
            f::Unindent(24);
            f::Spacing();
            f::Text("文字のふち");
            f::SameLine(110);
            f::ComboBox("##CBoxFontRim", &CBoxFontRim, {"ふち自動", "ふち無し", "ふち有り"}, 160);
            f::Spacing();
            if (f::Button("フォント変更")) BtFontClick();
            f::SameLine();
            f::Text(U(Settings().Font.Name));
            break;
        }
        case TsKoukan:
            f::Text("透明度");
            f::SameLine(110);
            if (NumberedBar("##TbKoAlpha", &TbKoAlpha, 0, 255)) TbKoAlphaChange();
            break;
        case TsSkip:
            f::BeginGroup("スキップの速度");
            f::Text("０秒");
            f::SameLine();
            f::TrackBar("##TbSkipWait2", &TbSkipWait2, 0, 255, 300);
            f::SameLine();
            f::Text("１秒");
            f::EndGroup();
            f::Spacing();
            f::CheckBox("バックログに入ったらスキップ解除", &CbSkipCancel2);
            f::CheckBox("未読位置だったらスキップ解除", &CbSkipUnread2);
            break;
        case TsAuto:
            f::BeginGroup("音声が無い時の待ち時間");
            f::Text("開始後");
            f::SameLine(90);
            f::TrackBar("##TbSkipWaitPre", &TbSkipWaitPre, 0, 5, 300);
            f::SameLine();
            f::Text(U(SkipWaitPreLabel(TbSkipWaitPre)));
            f::Text("終了後");
            f::SameLine(90);
            f::TrackBar("##TbSkipWait", &TbSkipWait, 0, 255, 300);
            f::SameLine();
            f::Text(U(SkipWaitLabel(TbSkipWait)));
            f::EndGroup();
            f::Spacing();
            f::CheckBox("音声を再生しない", &CbSkipVoice);
            f::CheckBox("画面効果をキャンセル", &CbSkipEffect);
            f::CheckBox("バックログに入ったら自動再生解除", &CbSkipCancel);
            f::CheckBox("未読位置だったら自動再生解除", &CbSkipUnread);
            break;
        case TsSelect:
            f::CheckBox("未読位置だったら解除", &CbSkipSelect);
            f::CheckBox("選択したことがあれば文字の明るさを変更する", &CbSelected);
            f::CheckBox("選択肢ジャンプ前に確認する", &CbSelectJumpYesNo);
            f::Spacing();
            f::Text("※明るさの設定は［メッセージ］タブにあります");
            break;
        case TsWindow:
            f::Text("透明度");
            f::SameLine(110);
            if (NumberedBar("##TbAlpha", &TbAlpha, 0, 255)) TbAlphaChange();
            f::Spacing();
            f::CheckBox("黒で塗りつぶす", &CbWindowBlack);
            if (guideMsgVisible) f::CheckBox("アイコンの説明を表示する", &CbGuideMsg);
            break;
        case TsSound: {
            struct Row {
                const char* caption;
                const char* hint;
                bool* on;
                int* level;
                const char* id;
                void (OptionsDialog::*click)();
                int group;
            };
            const Row rows[] = {
                {"音楽", nullptr, &CbBgmOn, &TbBgm, "##TbBgm", &OptionsDialog::CbBgmOnClick, 0},
                {"ＳＥ", "ＳＥのオン・オフ", &CbSeOn, &TbSe, "##TbSe", &OptionsDialog::CbSeOnClick, 1},
                {"音声", "音声のオン・オフ", &CbVoOn, &TbVoice, "##TbVoice", nullptr, 3},
            };
            for (const Row& r : rows) {
                if (f::CheckBox(r.caption, r.on) && r.click) (this->*r.click)();
                if (r.hint) f::Hint(r.hint);
                f::SameLine(110);
                if (NumberedBar(r.id, r.level, 0, 255)) TbVolumeChange(r.group);
            }
            if (GroupCount() > 0) {
                f::BeginGroup("キャラごとの音声再生");
                std::vector<std::string> names;
                for (int i = 0; i < GroupCount(); ++i) names.push_back(U(sound::Tables().groups[size_t(i)].name));
                if (f::ComboBox("##CBoxChrVoice", &CBoxChrVoice, names, 200)) CBoxChrVoiceChange();
                f::SameLine();
                if (f::CheckBox("音声再生する", &CbChrVoice)) CbChrVoiceClick();
                f::Text("音量");
                f::SameLine(110);
                if (NumberedBar("##TbChrVol", &TbChrVol, 0, 255)) TbChrVolChange();
                if (f::Button("テスト再生")) BtChrTestClick();
                f::EndGroup();
            }
            break;
        }
        case TsSound2: {
            f::BeginGroup("音声再生中のＢＧＭ及び一部ＳＥの音量低下");
            f::CheckBox("低下させる", &CbBgmDown);
            f::Text("低下後", CbBgmDown);
            f::SameLine(110);
            f::TrackBar("##TbBgmDownRate", &TbBgmDownRate, 0, 10, 300, CbBgmDown);
            f::SameLine();
            f::Text(BgmDownRateLabel(TbBgmDownRate), CbBgmDown);
            f::EndGroup();
            f::Spacing();
            if (f::CheckBox("次の音声が再生されるまで音声を止めない", &CbNextVoice)) CbNextVoiceClick();
            if (f::CheckBox("音声再生終了時に自動で次へ", &CbAutoClick)) CbAutoClickClick();
            if (guideVisible) {
                f::BeginGroup("ボタンの音声");
                if (f::CheckBox("有効", &CbGuide)) CbGuideClick();
                f::SameLine();
                std::vector<std::string> guides;
                const auto& groups = sound::Tables().groups;
                for (size_t i = 0; i < sound::Tables().guideVoices.size(); ++i)
                    guides.push_back(i < groups.size() ? U(groups[i].name) : Number(int(i) + 1));
                f::ComboBox("##CBoxGuide", &CBoxGuide, guides, 160, CbGuide);
                f::SameLine();
                if (f::Button("テスト再生", 0, CbGuide)) BtGuideClick();
                f::Text("音量", CbGuide);
                f::SameLine(110);
                if (NumberedBar("##TbSe2", &TbSe2, 0, 255, CbGuide)) TbVolumeChange(2);
                f::EndGroup();
            }
            f::Spacing();
            f::CheckBox("ＢＧＭを一度に読み込む", &CbAllBgm);
            break;
        }
        case TsSave:
            f::CheckBox("セーブ時に上書きの確認をする", &CbOverWriteCheck);
            f::CheckBox("ロード画面で最新データのページを開く", &CbLoadNew);
            f::CheckBox("セーブ画面で最新データのページを開く", &CbSaveNew);
            break;
        case TsUI: {
            f::CheckBox("右クリックでコンテキストメニューを開く", &CbContext);
            f::CheckBox("左クリックした時に画面効果をキャンセル", &CbEffCancel);
            f::CheckBox("演出上のウエイトをキャンセル", &CbWaitCancel);
            f::CheckBox("非アクティブ時も動作を続ける", &CbNoActive);
            f::BeginGroup("マウスカーソル");
            f::RadioButton("標準", &MouseType, 0);
            f::SameLine();
            f::RadioButton("指定", &MouseType, 1);
            std::string name = U(EdMouseName);
            if (f::Edit("##EdMouseName", &name, 380, false, MouseType == 1)) EdMouseName = platform::ToCp932(name);
            f::SameLine();
            if (f::Button("参照", 0, MouseType == 1)) BtMouseSelectClick();
            f::EndGroup();
            f::BeginGroup("キーボード定義");
            if (f::ComboBox("##CBoxKeyName", &CBoxKeyName, {"[スペース]キー", "[Enter]キー", "[Esc]キー"}, 200))
                CBoxKeyNameChange();
            f::SameLine();
            if (f::ComboBox("##CBoxKeyDef", &CBoxKeyDef, {"決定／次へ", "キャンセル／閉じる"}, 200)) CBoxKeyDefChange();
            f::EndGroup();
            f::BeginGroup("マウスホイール定義");
            if (f::ComboBox("##CBoxWheelName", &CBoxWheelName, {"[ホイール]上下", "[Shift]+[ホイール]上下"}, 200))
                CBoxWheelNameChange();
            f::SameLine();
            if (f::ComboBox("##CBoxWheelDef", &CBoxWheelDef, {"ログ機能", "全体ボリューム"}, 200)) CBoxWheelDefChange();
            f::EndGroup();
            break;
        }
        case TsLog:
            f::BeginGroup("背景の明るさ");
            f::Text("暗い");
            f::SameLine();
            f::TrackBar("##TbBackLogLumi", &TbBackLogLumi, 0, 255, 300);
            f::SameLine();
            f::Text("明るい");
            f::EndGroup();
            f::Spacing();
            f::CheckBox("さらに古いログを画面に表示", &CbLogOld);
            f::CheckBox("グラフィックをログに合わせて変更する", &CbLogCg);
            f::CheckBox("ＢＧＭ・ＳＥをログに合わせて変更する", &CbLogBgm);
            f::CheckBox("音声を自動で再生する", &CbLogVoice);
            f::CheckBox("ログ終了時の位置から再開する", &CbLogExit);
            break;
        case TsEtc:
            f::BeginGroup("画面効果の速度");
            f::Text("最速");
            f::SameLine();
            f::TrackBar("##TbFade", &TbFade, 0, 11, 300);
            f::SameLine();
            f::Text("遅い");
            f::EndGroup();
            break;
        case TsPad: {
            f::CheckBox("コントローラーを使う", &CbPadOn);
            f::BeginGroup("ボタンの割り当て（十字キーと左スティックは上下左右）");
            std::vector<std::string> actions(std::begin(kPadActionCaptions), std::end(kPadActionCaptions));
            for (int k = 0; k < 10; ++k) {
                f::Text(kPadButtonCaptions[k], CbPadOn);
                f::SameLine(80);
                f::ComboBox((std::string("##") + PadButtonControl(k)).c_str(), &CBoxPad[k], actions, 260, CbPadOn);
            }
            f::EndGroup();
            break;
        }
        case TsSystem: {
            f::BeginGroup("解像度");
            std::vector<std::string> modes;
            for (const std::string& m : modeLines) modes.push_back(U(m));
            if (f::ComboBox("##CBoxWide", &CBoxWide, modes, 260)) CBoxWideChange();
            f::SameLine();
            f::ComboBox("##CBoxFullType", &CBoxFullType, {"実サイズ", "拡大（縦横比維持）", "拡大（全体に拡大）"}, 220,
                        fullTypeEnabled);
            f::Text("※変更を有効にするにはウィンドウモードにしてから全画面にして下さい");
            f::EndGroup();
            f::BeginGroup("ムービー");
            f::RadioButton("なし", &Movie, 0);
            f::SameLine();
            f::RadioButton("DirectShow", &Movie, 1);
            f::SameLine();
            f::RadioButton("MCI", &Movie, 2);
            f::Text("※ムービーはWindowsの設定に従います");
            f::EndGroup();
            f::BeginGroup("サウンド");
            std::vector<std::string> devices;
            for (const std::string& d : soundDevices) devices.push_back(U(d));
            f::ComboBox("##CBoxSound", &CBoxSound, devices, 480);
            f::Text("※変更を有効にするにはゲームを再起動して下さい");
            f::EndGroup();
            if (Engine().debugMode) {
                f::BeginGroup("画面更新のしきい値");
                const char* const fps[] = {"キー待ち", "15FPS", "30FPS", "60FPS", "なし"};
                for (int i = 0; i < 5; ++i) {
                    if (i) f::SameLine();
                    f::RadioButton(fps[i], &DrawWait, i);
                }
                f::EndGroup();
            }
            break;
        }
        default: break;
    }
    f::EndPage();
    f::Spacing();
    f::SameLine(600 - 130);
    // Escape closes the form as its OK button does (the form shows no cancel button)
    if (f::DefaultButton("OK", 110) || f::EscapePressed()) {
        BtOkClick();
        *done = true;
    }
    f::End();
}

void OptionsDialog::ShowModal() {
    EngineTable& e = Engine();
    InputContext& in = Input();
    const bool wasActive = in.optionsDialogActive;
    in.optionsDialogActive = true;
    // The engine sees the mouse outside every sprite while the dialog is the active window.
    e.mouseX = kSceneWidth;
    e.mouseY = kSceneHeight;
    FormShow();
    const char* caption = Sj(kCaption);
    bool ok = false;
    if (platform::UiAvailable()) {
        uint32_t lastPump = platform::TimeGetTime();
        bool done = false;
        platform::RunModal([&] {
            // The dialog's timer: sound buffers are refilled and fades go on while it is open. The
            // window's events are this loop's own, so only the sound side of the pump runs.
            const uint32_t now = platform::TimeGetTime();
            if (now - lastPump >= kPumpIntervalMs) {
                lastPump = now;
                sound::ServiceSound(platform::AppActive() || Settings().System.NoActive);
            }
            Draw(&done);
            return !done;
        });
        ok = done;
    } else {
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        for (auto& [control, value] : values.TakeAll())
            if (!SetControl(control, value)) values.values_.emplace_back(control, value);
        values.ReportUnused(caption);
        // The cancel button is kept hidden; a "cancel" answer presses it all the same: nothing is stored.
        ok = platform::TakeQueuedAnswer() != "cancel";
        if (ok) BtOkClick();
    }
    platform::LogReport(caption, PageCaption(PageControl)[0] ? Sj(PageCaption(PageControl)) : "", ok ? "ok" : "cancel");
    in.optionsDialogActive = wasActive;
}

// ----- wiring -------------------------------------------------------------------------------------

void InstallDialogs() {
    Input().showOptionsDialog = [] { OptionForm().ShowModal(); };
    OptionDisplay().modeLines = [] { return DisplayModes().lines; };
    OptionDisplay().switchDisplay = [](bool windowed) {
        if (MainWindow* form = ActiveMainForm()) form->SwitchDisplay(windowed, true);
    };
    Input().showKeyHelp = [] { HelpForm().Show(); };
    HelpForm().FormCreate(ProgramSettingsFile());
}

}  // namespace lumeno
