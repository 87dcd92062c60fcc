#pragma once
// The detailed options dialog "詳細設定" (OptionsDialog): fourteen pages of controls over almost every
// setting. On show every control takes its setting; some changes apply while the dialog is open
// (window opacity, volumes, the sound switches, sample voices); OK stores every control back,
// applies the cursor, the voice groups, the camera and the window pictures, and writes the settings
// file. There is no way out but OK (the cancel button is kept hidden).
//
// The controls are plain members named as in the form, so the headless "set" lines name them
// directly (`TbFade 4`, `CbVoicePan 1`); options_controls.h ties each to its settings key, its
// drawing and its change handler in one table row. While the dialog is open its 17 ms timer keeps the sound
// service running.
#include <functional>
#include <string>
#include <vector>

namespace lumeno {

namespace options {
struct Control;
}

class OptionsDialog {
public:
    // The pages, in the order of the page control.
    enum Page {
        TsMessage,
        TsNovel,
        TsKoukan,
        TsSkip,
        TsAuto,
        TsSelect,
        TsWindow,
        TsSound,
        TsSound2,
        TsSave,
        TsUI,
        TsLog,
        TsEtc,
        TsSystem,
        TsPad,  // the game controller (a page of its own after the others)
        kPageCount
    };
    static const char* PageCaption(int page);  // UTF-8
    static const char* PageName(int page);     // "TsMessage" ...

    // ----- conversions between settings and controls --------------------------------------------
    static int MsgSpeedPosition(int speed) { return speed >> 4; }
    static int MsgSpeedSetting(int position) { return position * 16; }
    static int FadePosition(int effectSpeed) { return effectSpeed < 0 ? -effectSpeed : effectSpeed; }
    static int FadeSetting(int position) { return -position; }
    // Label texts (CP932): "無限" or "N秒"; "%1.2f秒" of position / 51; position x 10 and "%".
    static std::string SkipWaitPreLabel(int position);
    static std::string SkipWaitLabel(int position);
    static std::string BgmDownRateLabel(int position);

    // ----- the controls -------------------------------------------------------------------------
    int PageControl = 0;  // the active page (Display/Page)
    bool pageVisible[kPageCount] = {};

    // メッセージ
    int TbMsgSpeed = 0;
    std::string EdName, EdFamily;  // CP932; set through the name dialog
    bool CbReaded = true;
    int TbReaded = 128, TbReaded2 = 128;
    int MojiType = 0;  // RbMojiNorm, RbMojiFukuro, RbMojiNone
    int CBoxFontRim = 0;
    // ノベル
    int TbNovelLumi = 128, TbNovelSpd = 3;
    bool CbNovelDisp = true, CbNovelMoji = true, CbNovelPage = false;
    // 好感度
    int TbKoAlpha = 128;
    // スキップ
    int TbSkipWait2 = 5;
    bool CbSkipCancel2 = true, CbSkipUnread2 = true;
    // 自動再生
    int TbSkipWaitPre = 5, TbSkipWait = 51;
    bool CbSkipVoice = false, CbSkipEffect = false, CbSkipCancel = true, CbSkipUnread = true;
    // 選択肢
    bool CbSkipSelect = true, CbSelected = true, CbSelectJumpYesNo = true;
    // ウィンドウ
    int TbAlpha = 128, TbRed = 0, TbGreen = 0, TbBlue = 0;
    bool CbWindowBlack = false, CbGuideMsg = true, guideMsgVisible = true;
    int WinDrag = 1;  // RbWinDragNone, RbWinDragFree, RbWinDragUpDown
    bool CbDispWin = true, CbDispBoard = true, CbDispIcon = true;
    // サウンド
    bool CbBgmOn = true, CbSeOn = true, CbVoOn = true, CbSeXOn = true;
    int TbBgm = 100, TbSe = 100, TbVoice = 100, TbSeX = 100, TbPan = 0;
    int VoiceRate = 0;  // RbVoNorm, RbVo2By, RbVoT1, RbVoT2
    int CBoxChrVoice = 0;
    bool CbChrVoice = true;
    int TbChrVol = 255;
    // サウンド２
    bool CbBgmDown = true;
    int TbBgmDownRate = 2;
    bool CbSexOff = false, CbNextVoice = false, CbAutoClick = true;
    bool CbGuide = true, CbSe2On = true, guideVisible = false;
    int CBoxGuide = 0, TbSe2 = 100;
    bool CbAllBgm = false;
    // セーブ・ロード
    bool CbOverWriteCheck = true, CbLoadNew = true, CbSaveNew = false, CbRecall = false, CbSamWin = true;
    // ＵＩ
    bool CbContext = true, CbEffCancel = false, CbWaitCancel = false, CbNoActive = false;
    int MouseType = 0;  // RbMouseNormal, RbMouseUser
    std::string EdMouseName;
    int CBoxKeyName = 0, CBoxKeyDef = 1;
    int CBoxWheelName = 0, CBoxWheelDef = 0;
    int RetPosi = 0;  // RbRetLast, RbRetFix
    // バックログ
    int TbBackLogLumi = 160;
    bool CbLogOld = true, CbLogCg = true, CbLogBgm = true, CbLogVoice = true, CbLogExit = true;
    int LogWheel = 1, LogIcon = 0;  // RbLogWheel0/1, RbLogIcon0/1
    int TbKeyRep = 2;
    // その他
    int TbFade = 4;
    bool CbVoicePan = false;
    int Time = 0;  // RbTime0, RbTime1, RbTime2
    bool CbDispDate = false;
    int TimeTop = 0;  // RbTimeTop, RbTimeDown, RbTimeTop2, RbTimeDown2
    bool CbRain1 = true, CbRain2 = false;
    // システム
    std::vector<std::string> modeLines;  // CBoxWide's items (CP932)
    int CBoxWide = -1;
    int CBoxFullType = 0;
    bool fullTypeEnabled = true;
    int Movie = 1;                          // RbMovie0, RbMovie1, RbMovie2
    std::vector<std::string> soundDevices;  // CBoxSound's items (CP932)
    int CBoxSound = -1;
    int DrawWait = 3;  // RbFpsKey, RbFps15, RbFps30, RbFps60, RbFpsNo (debug mode only)
    // コントローラー: the switch and each button's action, an index into PadActionNames()
    bool CbPadOn = true;
    int CBoxPad[10] = {};  // CBoxPadA, B, X, Y, LeftShoulder, RightShoulder, LeftTrigger, RightTrigger, Start, Back
    static const std::vector<std::string>& PadActionNames();  // as the settings file writes them
    static const char* PadButtonControl(int k);             // "CBoxPadA" ...
    static int VoiceGroupCount();                           // the voice groups the dialog offers

    // Working copies of the voice groups' switches and volumes, written back on OK.
    bool groupOn[20] = {};
    int groupVolume[20] = {};

    // ----- events -------------------------------------------------------------------------------
    // Every control from its setting (and the working copies, device and mode lists).
    void FormShow();
    // The control changes that act at once.
    void TbAlphaChange();
    void TbColourChange();                  // TbRed, TbGreen, TbBlue
    void TbVolumeChange(int channelGroup);  // 0 Bgm, 1 Se, 2 Se2, 3 Voice, 4 SeX
    void CbBgmOnClick();
    void CbSeOnClick();
    void CbSeXOnClick();
    void TbKoAlphaChange();
    void CBoxChrVoiceChange();
    void CbChrVoiceClick();
    void TbChrVolChange();
    void BtChrTestClick();
    void BtGuideClick();
    void CbGuideClick();
    void CbNextVoiceClick();
    void CbAutoClickClick();
    void CBoxKeyNameChange();
    void CBoxKeyDefChange();
    void CBoxWheelNameChange();
    void CBoxWheelDefChange();
    void CBoxWideChange();
    void BtNameClick();
    void BtFamilyClick();
    void BtFontClick();
    void BtMouseSelectClick();
    void BtDefaultClick();  // the hidden "デフォルトに更新"
    // Every setting from its control, the changes of OK, the settings file written.
    void BtOkClick();

    // Sets one control by its form name as the player would (the change events run); false when the
    // form has no such control or the value does not fit it.
    bool SetControl(const std::string& name, const std::string& value);

    // Shows the dialog modally (window: drawn over the scene; headless: set lines, then the answer
    // "ok", or "cancel" for the hidden cancel button, which stores nothing).
    void ShowModal();

    // Key/Space, Key/Enter, Key/Esc and Wheel/UoDown, Wheel/ShiftUoDown as the combo boxes edit them.
    int keyDefs[3] = {1, 0, 1};
    int wheelDefs[2] = {0, 1};

private:
    void StoreSettings();
    void Draw(bool* done);
    void DrawControl(const options::Control& c);
    void PresentOneFrame(bool hideReturnIcon);
};

OptionsDialog& OptionForm();

// What the dialog needs from the display layer: the full-screen mode list ("%4d × %d : %3dHz" lines,
// CP932) and the switch between window and full screen that the default button makes. Filled by
// the display code; without it the mode list is empty and the switch does nothing.
struct OptionDisplayCalls {
    std::function<std::vector<std::string>()> modeLines;
    std::function<void(bool windowed)> switchDisplay;
};
OptionDisplayCalls& OptionDisplay();

// Hooks the dialogs into the input rules and the menus (MnOption, the "O" key, the option
// screen's DIALOG button, MnKeyHelp) and loads the keyboard help text. Called once at start-up.
void InstallDialogs();

}  // namespace lumeno
