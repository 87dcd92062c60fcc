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
#include "engine/shell/options_controls.h"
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

// The dialog's title: the form draws it as it stands, while ShowModal passes it through Sj for the
// headless report and the log line.
constexpr const char* kCaption = "詳細設定";
// Least gap between two sound services inside the modal loop; at 17 ms the sound side runs at most
// about sixty times a second, however often the loop turns.
constexpr uint32_t kPumpIntervalMs = 17;

// Gives null for a channel outside 0..kSoundBufferCount-1, so every caller below tests the pointer
// rather than the number.
SoundBuffer* Channel(int n) { return n >= 0 && n < kSoundBufferCount ? Engine().sounds[n] : nullptr; }
Interpreter* Script() { return Engine().script; }

// The voice group last chosen in the dialog, kept for the run.
int& LastGroup() {
    // A function-local static: it starts at 0 on first use and outlives each showing, so reopening
    // the dialog selects the group chosen last; FormShow clamps it against the current group
    // count.
    static int group = 0;
    return group;
}

// Accepts only a decimal string within plus or minus 1,000,000: "12" gives 12, while "", "12a" or
// "2000000" give false and leave out untouched.
bool ParseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // A non-zero *end means characters follow the number; the range test also keeps the
    // long-to-int cast from losing bits.
    if (*end || v < -1000000 || v > 1000000) return false;
    *out = int(v);
    return true;
}

// Plays "wav\NAME.wav" once on a channel at a volume.
void PlayOnce(int channel, const std::string& name, int volume) {
    SoundBuffer* b = Channel(channel);
    // Nothing plays for a channel out of range or an empty name; a failed load leaves the
    // channel's volume and play state as they were.
    if (!b || name.empty()) return;
    std::string path = "wav\\" + name + ".wav";
    if (b->LoadStatic(path.c_str())) {
        b->SetVolume(volume, true);
        b->Play(false);
    }
}

// The music or a looping effect channel switched on or off from the dialog.
void SwitchChannel(int channel, bool on, bool stopEvenWhenOnce) {
    // An unloaded or missing channel is left alone in both directions.
    SoundBuffer* b = Channel(channel);
    if (!b || !b->IsLoaded()) return;
    if (on) {
        // Switching on resumes only a looping sound; a one-shot sound is not restarted.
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
    // A .bmp wins over a .psd when both are in the cg archive.
    if (GameFileExists(bmp.c_str(), Engine().cgArc)) path = bmp;
    else if (!GameFileExists(path.c_str(), Engine().cgArc)) return;  // nothing to reload: keep what is shown
    // Place, opacity and visibility are read before the load and put back after it, so the
    // reloaded picture keeps how it was shown; a failed load returns before touching them.
    const int x = s->GetX(), y = s->GetY(), alpha = s->GetAlpha();
    const uint8_t visible = s->IsVisible();
    if (!s->LoadPicture(path.c_str(), 0)) return;
    s->SetPosition(x, y);
    s->SetAlpha(alpha);
    s->SetVisible(visible);
}

// Reads a name of at most 63 bytes at a byte offset into the script's state record; strnlen stops
// at the first zero or at 63 bytes. With no script or no state the result is "", and ReloadPicture
// then does nothing.
std::string RecordName(size_t offset) {
    Interpreter* cs = Script();
    if (!cs || !cs->state) return "";
    const char* p = reinterpret_cast<const char*>(cs->state->data() + offset);
    std::string name(p, strnlen(p, 63));
    return name;
}

std::string Number(int v) { return std::to_string(v); }

}  // namespace

// One dialog object for the whole run, so working fields such as CBoxKeyName and CBoxWheelName
// carry over between showings.
OptionsDialog& OptionForm() {
    static OptionsDialog form;
    return form;
}

// Hooks filled in by InstallDialogs; each is tested before use, so the dialog still runs with
// either one left empty.
OptionDisplayCalls& OptionDisplay() {
    static OptionDisplayCalls calls;
    return calls;
}

const char* OptionsDialog::PageCaption(int page) {
    static const char* const kCaptions[kPageCount] = {
        "メッセージ", "ノベル",     "好感度",         "スキップ", "自動再生",   "選択肢", "ウィンドウ",
        "サウンド",   "サウンド２", "セーブ・ロード", "ＵＩ",     "バックログ", "その他", "システム",
        "コントローラー"};
    // An index outside 0..kPageCount-1 gives "", which ShowModal's log line turns into an empty
    // page name.
    return page >= 0 && page < kPageCount ? kCaptions[page] : "";
}

const char* OptionsDialog::PageName(int page) {
    static const char* const kNames[kPageCount] = {"TsMessage", "TsNovel",  "TsKoukan", "TsSkip",   "TsAuto",
                                                   "TsSelect",  "TsWindow", "TsSound",  "TsSound2", "TsSave",
                                                   "TsUI",      "TsLog",    "TsEtc",    "TsSystem", "TsPad"};
    // These are the names a headless set line uses to open a page; SetControl tries them before
    // any control name.
    return page >= 0 && page < kPageCount ? kNames[page] : "";
}

namespace {

// The settings of the controller page, in the order of its combo boxes.
std::string* PadSetting(SettingsStore& s, int k) {
    std::string* const fields[10] = {&s.Pad.A, &s.Pad.B, &s.Pad.X, &s.Pad.Y, &s.Pad.LeftShoulder,
                                     &s.Pad.RightShoulder, &s.Pad.LeftTrigger, &s.Pad.RightTrigger,
                                     &s.Pad.Start, &s.Pad.Back};
    // Index k lines up with CBoxPad[k], PadButtonControl(k) and the loops in FormShow and
    // StoreSettings; outside 0..9 the result is null.
    return k >= 0 && k < 10 ? fields[k] : nullptr;
}


}  // namespace

// Groups beyond kCharaSettingCount are never offered, since groupOn and groupVolume hold only that
// many.
int OptionsDialog::VoiceGroupCount() { return std::min(int(sound::Tables().groups.size()), kCharaSettingCount); }

const std::vector<std::string>& OptionsDialog::PadActionNames() {
    // Index 0 is "none", which FormShow also shows for any name it does not know; StoreSettings
    // writes back by index, so this order is what a combo box position means.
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
    // Positions 0..4 read as 1 to 5 seconds, and 5 or more as endless: position 2 gives "3" and
    // the seconds sign.
    if (position >= 5) return Sj("無限");
    return Number(position + 1) + Sj("秒");
}

std::string OptionsDialog::SkipWaitLabel(int position) {
    char text[32];
    // The position over 51 with two decimals: 102 gives "2.00", 25 gives "0.49".
    std::snprintf(text, sizeof text, "%1.2f", position / 51.0);
    return text + std::string(Sj("秒"));
}

// Ten percent per step: position 3 gives "30%".
std::string OptionsDialog::BgmDownRateLabel(int position) { return Number(position * 10) + "%"; }

// ----- show ---------------------------------------------------------------------------------------

namespace {

using options::Control;
using options::Conv;
using options::Kind;

bool Has(const Control& c, unsigned flag) { return (c.flags & flag) != 0; }
// A null test function means the row is always visible, or always enabled.
bool Visible(const Control& c, const OptionsDialog& o) { return !c.visible || c.visible(o); }
bool Enabled(const Control& c, const OptionsDialog& o) { return !c.enabled || c.enabled(o); }

// The control's key in the settings (all null for a control of no single key).
SettingRef KeyOf(const Control& c, SettingsStore& s) { return c.section ? FindSetting(s, c.section, c.key) : SettingRef{}; }

// One control from its key.
void ShowControl(const Control& c, OptionsDialog& o, SettingsStore& s) {
    const SettingRef ref = KeyOf(c, s);
    // True only for kShowOffWhenHidden rows whose visible test fails; they show off or 0 whatever
    // the key holds.
    const bool off = Has(c, options::kShowOffWhenHidden) && !Visible(c, o);
    // A ClearedOnShow key is zeroed in the settings themselves, not only in the control, and its
    // check box shows off.
    if (c.conv == Conv::ClearedOnShow) {
        if (ref.flag) *ref.flag = false;
        if (ref.number) *ref.number = 0;
    }
    // A check box is set only when both the key and the row have a flag.
    if (ref.flag && c.flag) o.*c.flag = !off && c.conv != Conv::ClearedOnShow && *ref.flag;
    if (ref.text && c.text) o.*c.text = *ref.text;
    int* v = c.Value(o);
    // Rows without a number key or an int field stop here.
    if (!ref.number || !v) return;
    *v = off ? 0 : c.Shown(*ref.number);
    if (Has(c, options::kClamp)) {
        int lo, hi;
        c.Range(s, &lo, &hi);
        *v = std::clamp(*v, lo, hi);
    }
}

// One key from its control.
void StoreControl(const Control& c, OptionsDialog& o, SettingsStore& s) {
    // Writes back each of flag, text and number that both the key and the row have, using Stored
    // for the number; rows without a key write nothing, and their fields are stored by the special
    // cases in StoreSettings.
    const SettingRef ref = KeyOf(c, s);
    if (ref.flag && c.flag) *ref.flag = o.*c.flag;
    if (ref.text && c.text) *ref.text = o.*c.text;
    if (int* v = c.Value(o); ref.number && v) *ref.number = c.Stored(*v);
}

}  // namespace

void OptionsDialog::FormShow() {
    SettingsStore& s = Settings();
    Interpreter* cs = Script();

    // Every page starts visible; the novel page is always hidden, and the affection page shows
    // only with a script state whose affection flag is set.
    for (bool& v : pageVisible) v = true;
    pageVisible[TsNovel] = false;
    pageVisible[TsKoukan] = cs && cs->state && cs->state->Flag(state::kFlagAffectionMode) != 0;
    // The saved page reopens only when it is in range and visible, otherwise page 0: a saved
    // affection page with the flag clear opens page 0.
    PageControl =
        s.Display.Page >= 0 && s.Display.Page < kPageCount && pageVisible[s.Display.Page] ? s.Display.Page : 0;

    // what decides which controls are shown, before the controls take their keys
    guideMsgVisible = GameFileExists("cg\\_iMessage.psd", Engine().cgArc);
    guideVisible = !sound::Tables().guideVoices.empty();
    // Full-screen types are offered only outside the software render mode; otherwise CBoxFullType
    // below shows 0 and StoreSettings leaves the key alone.
    fullTypeEnabled = Engine().renderMode != RenderMode::Software;
    // An empty list when no modeLines hook is installed.
    modeLines = OptionDisplay().modeLines ? OptionDisplay().modeLines() : std::vector<std::string>{};
    // Each row takes its value from its key; rows without a key keep whatever the special cases
    // below give them.
    for (const Control& c : options::Controls()) ShowControl(c, *this, s);

    // the voice groups' working copies
    for (int i = 0; i < kCharaSettingCount; ++i) {
        // The groups are edited in these copies, so a change reaches the settings only when OK
        // copies them back.
        groupOn[i] = s.CharaVoice[i];
        groupVolume[i] = s.CharaVolume[i];
    }
    // -1 when there is no voice group; otherwise the remembered group clamped, so a remembered 7
    // with 5 groups becomes 4.
    CBoxChrVoice = VoiceGroupCount() > 0 ? std::clamp(LastGroup(), 0, VoiceGroupCount() - 1) : -1;
    if (CBoxChrVoice >= 0) {
        CbChrVoice = groupOn[CBoxChrVoice];
        TbChrVol = groupVolume[CBoxChrVoice];
    }
    // the key and wheel definitions: one combo box chooses the key, the other shows its meaning
    keyDefs[0] = s.Key.Space;
    keyDefs[1] = s.Key.Enter;
    keyDefs[2] = s.Key.Esc;
    wheelDefs[0] = s.Wheel.UoDown;
    wheelDefs[1] = s.Wheel.ShiftUoDown;
    // The name choices persist between showings, so they are clamped before the definition list is
    // refreshed for them.
    CBoxKeyName = std::clamp(CBoxKeyName, 0, 2);
    // Refreshes the definition list for the chosen key; a stored value other than 0 or 1 shows as
    // -1, no choice.
    CBoxKeyNameChange();
    CBoxWheelName = std::clamp(CBoxWheelName, 0, 1);
    CBoxWheelNameChange();
    // the controller's actions by name
    for (int k = 0; k < 10; ++k) {
        // an action name the list does not know shows as "none" and is kept unless changed
        const auto& names = PadActionNames();
        // Compared in lower case, so "Decide" selects "decide"; an unknown name selects 0 and
        // StoreSettings then keeps the file's text.
        std::string v = *PadSetting(s, k);
        for (auto& ch : v) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        auto it = std::find(names.begin(), names.end(), v);
        CBoxPad[k] = it == names.end() ? 0 : int(it - names.begin());
    }
    // The saved type is clamped into 0..2.
    CBoxFullType = fullTypeEnabled ? std::clamp(s.Display.FullType, 0, 2) : 0;
    soundDevices.clear();
    CBoxSound = -1;
    SoundDevice::EnumerateDevices();
    // Devices are listed up to the first missing or unused entry; CBoxSound stays -1 when the
    // saved device is not among them, and with two devices of the same description the later one
    // is selected.
    for (int i = 0; i < SoundDevice::kMaxDevices; ++i) {
        const SoundDevice::DeviceEntry* d = SoundDevice::Device(i);
        if (!d || !d->used) break;
        if (s.System.Sound == d->description) CBoxSound = int(soundDevices.size());
        soundDevices.emplace_back(d->description);
    }
    // "wait for a key" is offered only in debug mode
    if (!Engine().debugMode && DrawWait == 0) DrawWait = 3;
}

// ----- changes that act at once -------------------------------------------------------------------

void OptionsDialog::PresentOneFrame(bool hideReturnIcon) {
    // The return icon is hidden for one script frame only and then given back its earlier
    // visibility.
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
    // The key always takes the slider's value; only the shown alpha is forced to 255 while the
    // background is off.
    const int a = Runtime().backgroundOff ? 255 : TbAlpha;
    for (int n : {slot::kWindowPicture, slot::kPlate})
        if (Sprite* sp = SpriteAt(n)) sp->SetAlpha(a);
    PresentOneFrame(true);
}

void OptionsDialog::TbColourChange() {
    Settings().Window.Red = TbRed;
    Settings().Window.Green = TbGreen;
    Settings().Window.Blue = TbBlue;
    // Only the settings change here; the one frame drawn after them shows the new colour.
    PresentOneFrame(false);
}

// group picks the slider: 0 music, 1 both effect channels, 2 system, 3 voice, anything else the
// kAdult channel. The key always takes the value, while a loaded channel hears it only while its
// on switch is set.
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
    // The effect channels pass false, so switching them off stops only looping sounds and lets a
    // one-shot play out.
    SwitchChannel(sound::kEffect, CbSeOn, false);
    SwitchChannel(sound::kEffectLoop, CbSeOn, false);
}

void OptionsDialog::CbSeXOnClick() {
    Settings().Volume.SeXOn = CbSeXOn;
    SwitchChannel(sound::kAdult, CbSeXOn, true);
}

void OptionsDialog::TbKoAlphaChange() {
    // Only the two affection sprites change here; no settings field is written.
    for (int n : {slot::kAffectionBar, slot::kAffectionClose})
        if (Sprite* sp = SpriteAt(n)) sp->SetAlpha(TbKoAlpha);
    PresentOneFrame(false);
}

void OptionsDialog::CBoxChrVoiceChange() {
    // An out-of-range choice is ignored; otherwise it is remembered for later showings and the
    // check and slider load that group's working copy.
    if (CBoxChrVoice < 0 || CBoxChrVoice >= VoiceGroupCount()) return;
    LastGroup() = CBoxChrVoice;
    CbChrVoice = groupOn[CBoxChrVoice];
    TbChrVol = groupVolume[CBoxChrVoice];
}

void OptionsDialog::CbChrVoiceClick() {
    // Only the working copy changes; the test is against kCharaSettingCount, the arrays' size,
    // rather than the group count.
    if (CBoxChrVoice >= 0 && CBoxChrVoice < kCharaSettingCount) groupOn[CBoxChrVoice] = CbChrVoice;
}

void OptionsDialog::TbChrVolChange() {
    if (CBoxChrVoice >= 0 && CBoxChrVoice < kCharaSettingCount) groupVolume[CBoxChrVoice] = TbChrVol;
}

void OptionsDialog::BtChrTestClick() {
    if (CBoxChrVoice < 0 || CBoxChrVoice >= VoiceGroupCount()) return;
    // Plays the group's first sample on the first voice channel at the group's working volume, so
    // a volume not yet confirmed by OK is the one heard.
    PlayOnce(sound::kVoice0, sound::Tables().groups[size_t(CBoxChrVoice)].samples[0], groupVolume[CBoxChrVoice]);
}

void OptionsDialog::BtGuideClick() {
    const auto& guides = sound::Tables().guideVoices;
    // A negative or too large choice plays nothing.
    if (CBoxGuide < 0 || size_t(CBoxGuide) >= guides.size()) return;
    const auto& row = guides[size_t(CBoxGuide)];
    // column 1 of the row, as the icon bar's first button uses it
    if (row.size() > 1) PlayOnce(sound::kSystem, row[1], TbSe2);
}

void OptionsDialog::CbGuideClick() {
    // Turning the guide on with nothing chosen selects the first guide.
    if (CbGuide && CBoxGuide < 0) CBoxGuide = 0;
}

void OptionsDialog::CbNextVoiceClick() {
    // The two options exclude each other: checking one clears the other, while unchecking leaves
    // the other as it is.
    if (CbNextVoice) CbAutoClick = false;
}

void OptionsDialog::CbAutoClickClick() {
    if (CbAutoClick) CbNextVoice = false;
}

void OptionsDialog::CBoxKeyNameChange() {
    const int v = keyDefs[std::clamp(CBoxKeyName, 0, 2)];
    // Only 0 and 1 are choices; any other stored value shows as -1, and CBoxKeyDefChange never
    // writes -1 back, so that stored value survives until a real choice is made.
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
    // Written here only while full screen; in a window this handler stores nothing.
    if (platform::IsFullscreen()) Settings().Display.Refresh = CBoxWide;
}

void OptionsDialog::BtNameClick() {
    std::string name = EdName;
    // The field and the key change only when the name dialog confirms; a cancel leaves both as
    // they were.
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
        // When MapPath gives "cur/arrow.cur", folder is "cur" and current is "arrow.cur"; "/x.cur"
        // gives the folder "/", and a bare "x.cur" gives ".".
        folder = slash == std::string::npos ? "." : mapped.substr(0, slash == 0 ? 1 : slash);
        current = slash == std::string::npos ? mapped : mapped.substr(slash + 1);
    }
    std::vector<std::string> names;
    for (const std::string& n : platform::ListFolder(folder)) {
        std::string lower = n;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // A case-insensitive suffix test; the size check rules out a name that is only ".cur" or
        // ".ani".
        if (lower.size() > 4 && (lower.ends_with(".cur") || lower.ends_with(".ani"))) names.push_back(n);
    }
    // Sorted before the items are made, so pick, an index into the shown list, indexes names too;
    // the items differ only in encoding.
    std::sort(names.begin(), names.end());
    std::vector<std::string> items;
    for (const std::string& n : names) items.push_back(platform::ToUtf8(n));
    int pick = platform::ChooseFromList(Sj("マウスカーソル"), Sj("マウスカーソル (*.cur,*.ani)"), items);
    (void)current;
    // A cancelled or out-of-range pick leaves the name as it was.
    if (pick < 0 || size_t(pick) >= names.size()) return;
    std::string full = platform::CurrentFolder();
    full += "/";
    // An absolute folder is used as it is, a relative one is joined to the current folder: folder
    // "cur" under "/game" with "arrow.cur" picked gives "/game/cur/arrow.cur".
    if (folder != ".") full = folder.front() == '/' ? folder + "/" : full + folder + "/";
    EdMouseName = full + names[size_t(pick)];
}

void OptionsDialog::BtDefaultClick() {
    // LoadSettings reports whether the defaults ask for a window; the display is switched to match
    // before FormShow refills the controls from the loaded keys.
    const bool windowed = LoadSettings(kDefaultSettingsFile);
    if (OptionDisplay().switchDisplay) OptionDisplay().switchDisplay(windowed);
    FormShow();
}

// ----- OK -----------------------------------------------------------------------------------------

void OptionsDialog::StoreSettings() {
    SettingsStore& s = Settings();
    // The open page is kept for the next showing, where FormShow checks it is still visible.
    s.Display.Page = PageControl;
    // The table rows first, then the fields that no row covers.
    for (const Control& c : options::Controls()) StoreControl(c, *this, s);
    s.Key.Space = keyDefs[0];
    s.Key.Enter = keyDefs[1];
    s.Key.Esc = keyDefs[2];
    s.Wheel.UoDown = wheelDefs[0];
    s.Wheel.ShiftUoDown = wheelDefs[1];
    for (int k = 0; k < 10; ++k) {
        std::string* field = PadSetting(s, k);
        const std::string& name = PadActionNames()[size_t(CBoxPad[k])];
        // keep what the file said when the player left an unknown name alone
        std::string lower = *field;
        for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // The chosen name is written when a real action is chosen, or when the file held "none" or
        // nothing: a file's "Jump" with the box left on 0 stays "Jump", while choosing "menu"
        // writes "menu".
        if (CBoxPad[k] != 0 || lower == "none" || lower.empty()) *field = name;
    }
    // Left unchanged when full-screen types were not offered.
    if (fullTypeEnabled) s.Display.FullType = CBoxFullType;
    // Only a listed device is written; -1 keeps the saved name.
    if (CBoxSound >= 0 && size_t(CBoxSound) < soundDevices.size()) s.System.Sound = soundDevices[size_t(CBoxSound)];
}

void OptionsDialog::BtOkClick() {
    // The controls are stored first, so the cursor, the pan and the window pictures below act on
    // the new settings; saving the file comes last.
    StoreSettings();
    SettingsStore& s = Settings();
    // the cursor
    if (MainWindow* form = ActiveMainForm()) form->ApplyCursor();
    // the voice groups
    for (int i = 0; i < kCharaSettingCount; ++i) {
        // The working copies become the settings only here.
        s.CharaVoice[i] = groupOn[i];
        s.CharaVolume[i] = groupVolume[i];
    }
    // without the speaking characters' movement the camera glides back to the middle
    if (!s.Display.VoicePan) {
        if (DisplayDevice* dib = Engine().display) {
            // The pan steps by 10 towards 0 from whichever side it is on: a negative pan steps
            // +10, anything else -10.
            dib->SetPanStep(dib->GetPan() < 0 ? 10 : -10);
            dib->SetPanTarget(0);
        }
    }
    // the window pictures: black, or their pictures again
    if (s.Window.Black || Runtime().backgroundOff) {
        // Each picture is blackened only when loaded; otherwise the pictures are loaded again from
        // the names in the state record or, for the log windows, from fixed names.
        for (int n : {slot::kPlate, slot::kWindowPicture, slot::kLogPlate, slot::kLogWindow})
            if (Sprite* sp = SpriteAt(n); sp && sp->IsLoaded()) BlackenPicture(sp);
    } else {
        // With no script state the name is "", and ReloadPicture then leaves the sprite as it is.
        ReloadPicture(slot::kPlate, RecordName(state::kWindowDef2));
        ReloadPicture(slot::kWindowPicture, RecordName(state::kWindowPicture));
        ReloadPicture(slot::kLogPlate, "_WinLogNam");
        ReloadPicture(slot::kLogWindow, "_WinLog");
    }
    SaveSettings(ProgramSettingsFile());
}

// ----- headless values ----------------------------------------------------------------------------

bool OptionsDialog::SetControl(const std::string& name, const std::string& value) {
    for (int p = 0; p < kPageCount; ++p) {
        if (name != PageName(p)) continue;
        // Only "1" on a visible page is taken; any other value, or a hidden page, is refused.
        if (value != "1" || !pageVisible[p]) return false;
        PageControl = p;
        return true;
    }
    const auto& controls = options::Controls();
    // Notes have the name "" and never match; the first row with the name wins.
    auto it = std::find_if(controls.begin(), controls.end(), [&](const Control& c) { return *c.name && name == c.name; });
    if (it == controls.end()) return false;
    const Control& c = *it;
    // kNoSet rows always refuse; kSetNeedsEnabled rows refuse while their enabled test fails.
    if (Has(c, options::kNoSet) || (Has(c, options::kSetNeedsEnabled) && !Enabled(c, *this))) return false;
    // A row's own rule replaces the default handling of its kind entirely.
    if (c.set) return c.set(*this, value);
    auto changed = [&] {
        if (c.change) c.change(*this);
    };
    switch (c.kind) {
        case Kind::Check: {
            if (value != "0" && value != "1") return false;
            // "1" on a hidden kSetOffWhenHidden check still gives off; the change handler runs
            // only when the value actually changes.
            const bool on = value == "1" && !(Has(c, options::kSetOffWhenHidden) && !Visible(c, *this));
            if (this->*c.flag != on) {
                this->*c.flag = on;
                changed();
            }
            return true;
        }
        case Kind::Radio:
            if (value != "1") return false;  // a radio button is checked, never unchecked
            *c.Value(*this) = c.index;
            return true;
        case Kind::Track:
        case Kind::Combo: {
            int n, lo = 0, hi = -1;
            // A bar's range comes from Range, a combo's from its item count: three items accept
            // 0..2, and an empty list accepts nothing.
            if (c.kind == Kind::Track) c.Range(Settings(), &lo, &hi);
            else hi = int(c.items(*this).size()) - 1;
            if (!ParseInt(value, &n) || n < lo || n > hi) return false;
            if (int* v = c.Value(*this); *v != n) {
                *v = n;
                changed();
            }
            return true;
        }
        // An edit takes the text as given, with no conversion and no handler.
        case Kind::Edit: this->*c.text = value; return true;
        case Kind::Button:
            if (value != "1") return false;
            changed();
            return true;
        // Notes cannot be set.
        case Kind::Note: break;
    }
    return false;
}


// ----- the window ---------------------------------------------------------------------------------

namespace {

namespace f = platform::form;

// The captions and labels are CP932 while the form draws UTF-8.
std::string U(const std::string& cp932) { return platform::ToUtf8(cp932); }

}  // namespace

// Called once per turn of the modal loop; the form is rebuilt from the table each time, so a field
// change shows on the next turn.
void OptionsDialog::Draw(bool* done) {
    f::Begin(kCaption, 600, 560);
    std::vector<std::string> tabs;
    std::vector<int> pages;
    int current = 0;
    // Tabs list only visible pages, and pages maps a tab back to its page number: with only the
    // novel page hidden, tab 1 is page 2.
    for (int p = 0; p < kPageCount; ++p) {
        if (!pageVisible[p]) continue;
        // current stays 0 when PageControl is hidden, so the first visible tab is marked.
        if (p == PageControl) current = int(pages.size());
        tabs.emplace_back(PageCaption(p));
        pages.push_back(p);
    }
    if (f::TabRows(tabs, &current)) PageControl = pages[size_t(current)];
    f::BeginPage(44);
    const char* group = nullptr;
    // Rows of other pages, without a caption, or hidden are skipped; a change of group closes the
    // previous frame and opens the next, so the rows of one group must be adjacent in the table.
    for (const Control& c : options::Controls()) {
        if (c.page != PageControl || !c.caption || !Visible(c, *this)) continue;
        if (c.group != group) {
            if (group) f::EndGroup();
            if (c.group) f::BeginGroup(c.group);
            group = c.group;
        }
        if (Has(c, options::kSpaceBefore)) f::Spacing();
        // SameLine comes before the indent, so the row continues the previous line at its at
        // column.
        if (Has(c, options::kSameLine)) f::SameLine(c.at);
        if (c.indent) f::Indent(c.indent);
        DrawControl(c);
        if (c.indent) f::Unindent(c.indent);
    }
    if (group) f::EndGroup();
    f::EndPage();
    f::Spacing();
    // Puts the OK button 130 short of the 600-wide window's edge, room for its 110 width and a
    // margin.
    f::SameLine(600 - 130);
    // Escape closes the form as its OK button does (the form shows no cancel button)
    if (f::DefaultButton("OK", 110) || f::EscapePressed()) {
        BtOkClick();
        *done = true;
    }
    f::End();
}

void OptionsDialog::DrawControl(const options::Control& c) {
    const bool enabled = Enabled(c, *this);
    // An id built from the row's name, for widgets that draw their own label separately.
    const std::string id = std::string("##") + c.name;
    // the text before a bar or a list, and the column the control starts at
    auto label = [&] {
        // An empty caption draws no label and no SameLine, so the control starts at the beginning
        // of the line.
        if (!*c.caption) return;
        f::Text(c.caption, enabled);
        f::SameLine(c.at);
    };
    bool changed = false;
    switch (c.kind) {
        case Kind::Check:
            changed = f::CheckBox(c.caption, &(this->*c.flag), enabled);
            if (c.hint) f::Hint(c.hint);
            break;
        case Kind::Radio: changed = f::RadioButton(c.caption, c.Value(*this), c.index, enabled); break;
        case Kind::Track: {
            int lo, hi;
            c.Range(Settings(), &lo, &hi);
            int* v = c.Value(*this);
            label();
            changed = f::TrackBar(id.c_str(), v, lo, hi, c.width, enabled);
            f::SameLine();
            // The text after a bar: the fixed after text if there is one, else the label
            // function's text for the position, else the plain number.
            f::Text(c.after ? std::string(c.after) : c.label ? U(c.label(*v)) : Number(*v), enabled);
            break;
        }
        case Kind::Combo:
            label();
            changed = f::ComboBox(id.c_str(), c.Value(*this), c.items(*this), c.width, enabled);
            break;
        case Kind::Edit: {
            std::string text = U(this->*c.text);
            // The edit works on a UTF-8 copy; the field is written back in CP932 only when the
            // edit reports a change.
            if (f::Edit(id.c_str(), &text, c.width, false, enabled)) this->*c.text = platform::ToCp932(text);
            break;
        }
        case Kind::Button: changed = f::Button(c.caption, 0, enabled); break;
        case Kind::Note: f::Text(c.say ? c.say(*this) : std::string(c.caption)); break;
    }
    // The handler runs once per change the widget reports, after the field has already been
    // updated.
    if (changed && c.change) c.change(*this);
}


void OptionsDialog::ShowModal() {
    EngineTable& e = Engine();
    InputContext& in = Input();
    // The earlier flag is put back at the end, so a nested showing does not clear an outer one's
    // flag.
    const bool wasActive = in.optionsDialogActive;
    in.optionsDialogActive = true;
    // The engine sees the mouse outside every sprite while the dialog is the active window.
    e.mouseX = kSceneWidth;
    e.mouseY = kSceneHeight;
    FormShow();
    const char* caption = Sj(kCaption);
    bool ok = false;
    // With a UI the form runs its own loop until OK or Escape; without one the queued set lines
    // are applied and a queued answer decides.
    if (platform::UiAvailable()) {
        uint32_t lastPump = platform::TimeGetTime();
        bool done = false;
        platform::RunModal([&] {
            // The dialog's timer: sound buffers are refilled and fades go on while it is open. The
            // window's events are this loop's own, so only the sound side of the pump runs.
            const uint32_t now = platform::TimeGetTime();
            // Unsigned subtraction keeps the interval test right when the millisecond clock wraps.
            if (now - lastPump >= kPumpIntervalMs) {
                lastPump = now;
                // The argument is true while the app is active, or at all times when NoActive is
                // set.
                sound::ServiceSound(platform::AppActive() || Settings().System.NoActive);
            }
            Draw(&done);
            return !done;
        });
        // ok takes done's value when the loop returns.
        ok = done;
    } else {
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        for (auto& [control, value] : values.TakeAll())
            if (!SetControl(control, value)) values.values_.emplace_back(control, value);
        values.ReportUnused(caption);
        // The cancel button is kept hidden; a "cancel" answer presses it all the same: nothing is stored.
        ok = platform::TakeQueuedAnswer() != "cancel";
        // Only an answer other than "cancel" stores and saves; after a cancel the set lines have
        // changed the dialog's fields only.
        if (ok) BtOkClick();
    }
    // A page without a caption logs an empty name.
    platform::LogReport(caption, PageCaption(PageControl)[0] ? Sj(PageCaption(PageControl)) : "", ok ? "ok" : "cancel");
    in.optionsDialogActive = wasActive;
}

// ----- wiring -------------------------------------------------------------------------------------

void InstallDialogs() {
    // Each hook reaches the dialog through OptionForm, so the hooks work only after InstallDialogs
    // has run.
    Input().showOptionsDialog = [] { OptionForm().ShowModal(); };
    OptionDisplay().modeLines = [] { return DisplayModes().lines; };
    OptionDisplay().switchDisplay = [](bool windowed) {
        if (MainWindow* form = ActiveMainForm()) form->SwitchDisplay(windowed, true);
    };
    Input().showKeyHelp = [] { HelpForm().Show(); };
    HelpForm().FormCreate(ProgramSettingsFile());
}

}  // namespace lumeno
