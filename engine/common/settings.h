#pragma once
// The settings store: every player preference, one value per Section/Key of the settings file
// ("lumeno.ini" in the game folder, a Windows INI file in CP932). Members are named after the file's
// sections and keys, so Message/Speed is Settings().Message.Speed. Text values are CP932.
//
// The file is read and written the way the Windows profile functions do it: section and key names
// are case-insensitive, the first matching line wins, and saving rewrites the known keys in place,
// keeping every other line of an existing file. Integers that do not parse, overflow or lie outside
// the documented range of their key take the key's default.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lumeno {

constexpr int kCharaSettingCount = 20;  // CharaVoice/CharaVolume pairs at most

struct SettingsStore {
    SettingsStore();  // every value at its default

    struct DisplaySection {
        int Page = 0;
        bool Window = true;  // the last value read; saving writes the display's current state
        int Time = 0;
        bool Date = false;
        int TimeTop = 0;
        int DrawWait = 3;
        bool VoicePan = true;
        int Refresh = -1;
        int FullType = 0;
    } Display;
    struct FontSection {
        std::string Name;  // default "ＭＳ ゴシック"
        int Style = 0;
        int Rim = 0;
    } Font;
    struct MessageSection {
        int Speed = 0;
        bool ReadDim = true;
        int ReadDimLumi = 128;
        int ReadDimLumi2 = 128;
        int MojiType = 0;
        int RetPosi = 0;
    } Message;
    struct Skip2Section {
        bool Cancel = true;
        bool Unread = true;
        int Wait = 5;
    } Skip2;
    struct SkipSection {
        int WaitPre = 5;
        int Wait = 51;
        bool Voice = false;
        bool Effect = false;
        bool Cancel = true;
        bool Unread = true;
    } Skip;
    struct SelectSection {
        bool Unread = true;
        bool Selected = true;
        bool JumpYesNo = true;
    } Select;
    struct WindowSection {
        int Red = 0;
        int Green = 0;
        int Blue = 0;
        int Alpha = 128;
        bool Guide = true;
        int Drag = 1;
        bool Window = true;
        bool Board = true;
        bool Icon = true;
        bool Black = false;
    } Window;
    struct VolumeSection {
        int Bgm = 100;
        int Se = 100;
        int Se2 = 100;
        int Voice = 100;
        int Pan = 10;
        int SeX = 100;
        bool BgmOn = true;
        bool SeOn = true;
        bool Se2On = true;
        bool VoOn = true;
        bool SeXOn = true;
        bool SexOff = false;
    } Volume;
    struct UserSection {
        std::string Name;
        std::string Family;
    } User;
    struct SaveSection {
        bool OverWriteCheck = true;
        bool Recall = false;
        bool SamWin = true;
        bool SamSaveBig = true;
        bool LoadNew = true;
        bool SaveNew = false;
    } Save;
    struct EffectSection {
        int Speed = -4;  // 0 fastest ... -11 slowest
        bool ClickCancel = false;
        bool WaitCancel = false;
    } Effect;
    struct VoiceSection {
        bool Next = false;
        int Rate = 0;
        bool Guide = true;
        int GuideNo = 0;
        bool AutoClick = true;
    } Voice;
    struct BgmSection {
        bool AllBgm = false;
        bool BgmDown = true;
        int BgmDownRate = 2;
    } Bgm;
    struct KeySection {
        int Repeat = 2;
        bool Context = true;
        int Space = 1;
        int Enter = 0;
        int Esc = 1;
    } Key;
    struct LogSection {
        int Lumi = 160;
        bool Exit = true;
        bool Cg = true;
        bool Bgm = true;
        bool Voice = true;
        int Icon = 0;
        int Wheel = 1;
        bool Old = true;
    } Log;
    struct MovieSection {
        int Play = 1;
    } Movie;
    struct SystemSection {
        bool NoActive = false;
        std::string Sound;  // default "プライマリ サウンド ドライバ"
    } System;
    struct AffectionSection {
        int Alpha = 128;  // read, never written
    } Affection;
    struct MouseSection {
        int Type = 0;
        std::string Name;
    } Mouse;
    struct WheelSection {
        int UoDown = 0;
        int ShiftUoDown = 1;
    } Wheel;
    bool CharaVoice[kCharaSettingCount];    // keys "0".."19" of [CharaVoice], default on
    int CharaVolume[kCharaSettingCount];    // keys "0".."19" of [CharaVolume], default 255
    struct NovelSection {
        int NovelRate = 128;
        int NovelSpd = 3;
        bool NovelDisp = true;
        bool NovelMoji = true;
        bool NovelPage = false;
    } Novel;
    struct NijiSection {
        bool Rain1 = true;   // read, never written
        bool Rain2 = false;  // read, never written
    } Niji;
    struct EditorSection {
        std::string Path;        // key "Path"
        std::string ScrPath;     // key "Scr Path"
        std::string JumpOption;  // key "Jump Option"
    } Editor;
    // Game controllers: on/off and what each button does (an action name, see engine/shell/pad.h).
    // Not a section of the classic layout: written after every other key.
    struct PadSection {
        bool On = true;
        std::string A = "decide";
        std::string B = "cancel";
        std::string X = "auto";
        std::string Y = "backlog";
        std::string LeftShoulder = "logback";
        std::string RightShoulder = "fast";
        std::string RightTrigger = "skip";
        std::string LeftTrigger = "none";
        std::string Start = "menu";
        std::string Back = "quicksave";
    } Pad;

    // Not a setting: how many entries the voice-group table has (the pairs read and written), set by
    // the sound commands before the settings are loaded. At most kCharaSettingCount.
    int charaCount = kCharaSettingCount;
};

// The process-wide settings.
SettingsStore& Settings();

// Settings file names: the program's base name with ".ini" ("lumeno" -> "lumeno.ini"), in the game
// folder; "Default.ini" is only ever read.
constexpr const char* kProgramBaseName = "lumeno";
constexpr const char* kDefaultSettingsFile = "Default.ini";
std::string SettingsFileName(std::string_view programBaseName = kProgramBaseName);

// Reads every key of the file into Settings() (missing keys, a missing or unreadable file: defaults)
// and returns Display/Window. The path is relative to the game folder (Windows-style names work).
bool LoadSettings(const std::string& path);
// The file the last LoadSettings refused for its size ("" when none was): the caller reports it.
const std::string& SettingsLoadProblem();
// Writes every key except Koukando/Alpha, Niji/Rain1 and Niji/Rain2, keeping the file's other lines.
// Display/Window comes from the windowed-state source when one is set. False when the file could not
// be written (callers stay silent about it).
bool SaveSettings(const std::string& path);

// Where saving takes Display/Window from (the display device's current mode).
void SetWindowedStateSource(std::function<bool()> source);

// The same on an explicit store and on text (tests, fuzzing). LoadSettingsText resets `out` to the
// defaults first (keeping its charaCount). SettingsText merges the values into an existing file text.
bool LoadSettingsText(std::string_view text, SettingsStore* out);
std::string SettingsText(const SettingsStore& s, bool windowed, std::string_view existing = {});

// One key of the settings table found by the file's own names ("Message", "Readed"): where its value
// lives in `s` (the pointer of the key's type; all three null for an unknown key) and the range the
// file allows. The options dialog's controls are tied to their keys through it.
struct SettingRef {
    int* number = nullptr;
    bool* flag = nullptr;
    std::string* text = nullptr;
    int lo = INT_MIN, hi = INT_MAX;
};
SettingRef FindSetting(SettingsStore& s, std::string_view section, std::string_view key);

// Effect/Speed of older files held a step size; a value above 0 becomes the index whose step covers it.
int ConvertEffectSpeed(int value);

}  // namespace lumeno
