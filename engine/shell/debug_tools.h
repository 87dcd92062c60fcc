#pragma once
// The developer tools of the debug mode: the running line, the copy commands, the editor jump, the
// fast-forwards to a line and to the next script, the six switches with their menu items, the
// placeholder pictures, the grey negative of the background, the search for the first unread line
// and the debug keys. The dialogs they show are in debug_forms.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Sprite;
class Interpreter;

namespace lumeno {

class GameState;

namespace debug {

// ----- pieces without side effects ---------------------------------------------------------------

// The editor's argument vector. The jump option is split into items at blanks (a double-quoted part
// keeps its blanks, the quotes go); in each item "%s" becomes the script path and "%" with any other
// character the line number. An empty option gives the script path alone. The whole text has room
// for 1,023 bytes, as the option always had. The script path and the number are always parts of one
// item: nothing in them can add an argument or reach a shell.
std::vector<std::string> EditorArguments(const std::string& jumpOption, const std::string& scriptPath, int line);

// The memo lines of a text: each piece that ends with a line feed, without it; a last piece without
// a line feed is left out.
std::vector<std::string> PageLines(const std::string& text);
// What "copy line" puts on the clipboard: "%s (%d)\r\n" with the script name and line, then each
// page line and "\r\n"; cut at 4,095 bytes.
std::string CopyLineText(const std::string& scriptName, int line, const std::vector<std::string>& lines);
// The sp3_cf line that shows the three standing characters again.
std::string StandingCharactersLine(const std::string& left, const std::string& centre, const std::string& right);

// The text of a 64-byte name field of the state record.
std::string RecordName(const GameState& s, size_t offset);
// Image name of layer position i (0 background, 1 centre, 2 left, 3 right, 4 front).
std::string LayerName(const GameState& s, int position);

// Looks for the first voice command of a script text whose read unit is unread: "vo" followed by a
// blank wherever it stands, outside comments, two-byte characters skipped whole. On a find, adds the
// report lines to `memo` and returns true.
bool FindUnreadInScript(const std::string& name, const uint8_t* text, size_t length, std::vector<std::string>* memo);
// The search over every loose "scr\*.scr" (by name), or when there is none over the script archive's
// entries; the memo lines it leaves ("未読は見つかりませんでした" when nothing was found).
std::vector<std::string> SearchFirstUnread();

// A placeholder for a missing picture: slot n becomes an opaque black 1024 x 600 box with the name in
// white in its top-left corner, and the picture is written as "cg\<name>.bmp" dated 1 January 1999,
// 00:00 local time (so later loads find it). False when the box cannot be made or locked.
bool MakePlaceholderPicture(int slot, const std::string& name);
// The background (slot 0) as its grey negative; false when the slot holds no picture or its surface
// cannot be locked.
bool GreyNegative(Sprite* background);
// The grey value of one pixel as the negative takes it.
int GreyOf(uint32_t argb);

// ----- menu items --------------------------------------------------------------------------------

// The debug items with a check mark; the main item and its popup twin share one mark.
enum class DebugItem {
    MnExtras, CmExtras,
    MnMakeCg, CmMakeCg,
    MnAutoSave,
    MnDebugRoot, CmDebugRoot,
    MnDebugSelect, CmDebugSelect,
    MnBackOff, CmBackOff,
    CmVoiceChk,
    Other,
};
bool Checked(DebugItem item);

// Handlers of the debug submenu and its popup twins.
void MnNowLineClick();
void MnDebugCopyClick();
void MnGetSp3Click();
void MnEditorClick();
void MnFlagClick();
void MnJumpClick();
void MnNextScrClick();
void MnExtrasClick();
void MnMakeCgClick();
void MnAutoSaveClick();
// The four switches, told apart by the item clicked; any other sender does nothing.
void MnDebugRootClick(DebugItem sender);

// The debug keys B, C, D, E, F, J, M, N, P and V (the key handler calls this in debug mode only).
void DebugKey(int key);

// Starts the fast-forward to a line (0 or less starts nothing); true when it started.
bool StartLineJump(Interpreter& cs, int target);

// Opens the running script in the editor: Editor/Path with the arguments built from Editor/Jump
// Option; an error box when the program cannot be started. False then.
bool OpenInEditor();

// What the debug tools need from the layers below, installed at start-up: the error dialog, the flag
// viewer's refresh, the jump field, the placeholder maker and the debug keys.
void InstallDebugTools();
// Switches and check marks back to their start (tests).
void ResetDebugTools();

}  // namespace debug
}  // namespace lumeno
