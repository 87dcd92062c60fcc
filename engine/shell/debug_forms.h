#pragma once
// The three dialogs of the developer tools: DebugDialog (the running line, the page, the names in
// use, the unread search and the editor settings; also the script error report), FlagViewer (the live
// flag and variable viewer with the defined-word lookup) and JumpDialog (the line to fast-forward
// to). Each form is a plain model with its rules here; drawing it in a window is separate, and a
// headless run sets its controls from the input file's "set" lines.
#include <string>
#include <utility>
#include <vector>

namespace lumeno {

class GameState;

namespace debug {

// Values queued for a dialog's controls (headless runs): control name and value, in order.
using ControlList = std::vector<std::pair<std::string, std::string>>;

struct DebugDialog {
    std::string EdLine;
    std::vector<std::string> Memo;
    std::string EdBg, EdSp0, EdSp1, EdSp2, EdSp3, EdBgm, EdSe, EdVo;
    // EdEditorPath, EdScrPath and EdJumpOption are the Editor settings themselves (the settings file
    // loads them into the dialog and saves them from it).
    bool BtUnreadVisible = false;

    // The names of the pictures and sounds in use, from the record.
    void FillNames(const GameState& s);
    void BtUnreadClick();
    // Runs the editor; the dialog closes after it.
    void BtEdJumpClick();
    // A control set by name ("EdJumpOption", "BtUnread" 1 ...); false for a name the form has not.
    // `close` is set when the control closes the form.
    bool SetControl(const std::string& name, const std::string& value, bool* close);
    // Shown modally: in a window drawn over the scene; headless, its queued controls are applied and
    // the dialog is logged ("デバッグ", the line field and the memo lines).
    void ShowModal();
};
DebugDialog& DebugForm();

struct FlagViewer {
    static constexpr int kFlagCols = 11, kFlagRows = 11, kSystemCols = 26, kSystemRows = 2;
    std::string EdStart = "0";
    std::string EdMacro, EdDefine, EdValue;
    std::string SgFlag[kFlagRows][kFlagCols];        // [row][column]
    std::string SgSystem[kSystemRows][kSystemCols];  // [row][column]
    bool visible = false;

    // The cell at column c, row r, as the grid addresses it.
    const std::string& FlagCell(int c, int r) const { return SgFlag[r][c]; }
    void RefreshGrids(const GameState* s);
    // BtPrev (-100, not below 0) and BtNext (+100, not above 2000) on the start number.
    void BtPrevClick(bool next, const GameState* s);
    void EdStartChange(const std::string& text, const GameState* s);
    void EdMacroChange(const std::string& text, const GameState* s);
    bool SetControl(const std::string& name, const std::string& value, const GameState* s, bool* close);
    // Shown without blocking: in a window it stays over the game until OK or Cancel; headless, its
    // queued controls are applied and the grids logged ("フラグ").
    void Show();
    void Close();
};
FlagViewer& FlagForm();

struct JumpDialog {
    std::string EdJump;
    // Modal; true for OK. Headless: "set EdJump N" then "answer ok" or "cancel" (OK is the default).
    bool ShowModal();
};
JumpDialog& JumpForm();

// The decimal number of an edit's text (blanks around it allowed); false when it is not one.
bool ParseNumber(const std::string& text, long* value);

}  // namespace debug
}  // namespace lumeno
