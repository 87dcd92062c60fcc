#pragma once
// The small dialogs of the shell: the game-disc chooser (TDrvForm), the hero-name dialog (NameDialog)
// and the keyboard help window (KeyHelpDialog).
#include <cstddef>
#include <string>
#include <vector>

namespace lumeno {

// The game-disc chooser "ドライブの設定": a list of the mounted optical drives with the first
// preselected and one "Ok" button; returns the chosen root folder ("" when there is none). Headless
// runs take the set line `CBox N` (the item, counted from 0) or the queued answer (a number counted
// from 1, or a folder), else the first drive.
std::string ChooseDriveDialog(const std::vector<std::string>& drives);

// The hero-name dialog "名前の変更".
class NameDialog {
public:
    static constexpr int kMaxChars = 3;  // double-byte characters

    // The edit's rule after every change: the edit holds at most `maxBytes` bytes (a longer text, as
    // pasted, is cut on a character boundary); then every one-byte character and every full-width
    // space go, and the other two-byte characters stay.
    static std::string EdNameChange(const std::string& text, size_t maxBytes = 2 * kMaxChars);

    // Shows the dialog with `name` (CP932) in the edit; "デフォルト" puts `defaultName` in, OK is
    // enabled only while the edit is not empty. OK: true and `name` holds the edit; Cancel: false.
    // Headless: the set lines `EdName TEXT` (UTF-8, put through the rule) and `BtDefault 1`, then the
    // answer "ok" (the default) or "cancel"; an empty edit cannot be taken, so it cancels.
    // Under the edit a character picker (hiragana, katakana, kanji, full-width Latin) serves a
    // player without a keyboard; headless runs without an answer line play the pad lines that
    // follow in it (the D-pad moves, A picks, B deletes or cancels, Start is OK).
    static bool ShowModal(const std::string& defaultName, std::string& name, int maxChars = kMaxChars);
};

// The keyboard help window "キーボード説明": a read-only text and "閉じる", shown without stopping
// the game.
class KeyHelpDialog {
public:
    // The text of the help file named like the settings file with ".hlp" ("lumeno.hlp" beside
    // "lumeno.ini"), CP932 with its line ends as in the file; the engine's own key list
    // (BuiltInText) when the game has none.
    static std::string LoadText(const std::string& settingsFile);
    // The player's controls as the manual's table gives them (docs/playing.md), one action with its
    // keys, mouse and controller per block, CP932 with CR LF.
    static std::string BuiltInText();

    // Loads the memo (done once, when the form is created at start-up).
    void FormCreate(const std::string& settingsFile);
    // Shows the window (headless: one report line with the caption and the text).
    void Show();

    std::string Memo1;
};
KeyHelpDialog& HelpForm();

}  // namespace lumeno
