#pragma once
// A grid of characters to pick from, for text entry without a keyboard (a game controller): a row of
// page tabs, the page's characters in rows of ten, and a row of buttons (削除, the dialog's reset
// button when it has one, OK, キャンセル). The dialog keeps its edit's rule: every picked character
// goes through the same rule and limits as typed text, so a character the rule refuses leaves the
// text as it was.
//
// Plain state with no drawing: window runs draw it inside the text dialog (ui_widgets.h) and feed it
// the pad and the mouse; headless runs feed it the pad lines of the input file (PlayQueuedPad).
//
// Pad: the D-pad moves the cursor (wrapping along a row), A presses what is under it, B deletes the
// last character (cancels the dialog when the text is empty), Start presses OK, the shoulders turn
// the page.
#include <functional>
#include <string>
#include <vector>

namespace lumeno::platform {

struct PickerPage {
    std::string caption;             // CP932
    std::vector<std::string> cells;  // CP932, one character each; "" leaves a cell empty
};

class CharPicker {
public:
    static constexpr int kColumns = 10;
    enum class Outcome { Open, Ok, Cancel };
    enum class Button { Delete, Reset, Ok, Cancel };

    struct Config {
        std::vector<PickerPage> pages;
        // The edit's rule: gets the whole text after a change and returns what the edit keeps.
        std::function<std::string(const std::string&)> rule;
        // The text's lead bytes (a two-byte character starts with one), for deleting whole characters.
        std::function<bool(unsigned char)> leadByte;
        bool hasReset = false;  // the dialog's reset button (デフォルト) and the text it puts in
        std::string resetText;
        bool okNeedsText = false;  // OK only while the text is not empty
    };

    CharPicker(Config config, std::string text);

    const std::string& Text() const { return text_; }
    // The text as typed on the keyboard (window runs), put through the rule.
    void SetText(const std::string& typed);

    // Appends one character through the rule; false (text unchanged) when the rule refuses it.
    bool Pick(const std::string& cell);
    // Removes the last whole character; false when the text is empty.
    bool DeleteLast();
    bool OkEnabled() const { return !config_.okNeedsText || !text_.empty(); }

    // A pad button (PadButton) pressed: moves, picks, presses a button; the dialog's outcome.
    Outcome Press(int padButton);
    // Presses what the cursor is on (A, or a click after MoveTo).
    Outcome Activate();

    // The cursor: row -1 is the tab row, rows 0 .. Rows() - 1 the page's cells, Rows() the buttons.
    int Page() const { return page_; }
    int Row() const { return row_; }
    int Column() const { return col_; }
    int Rows() const;
    const std::vector<PickerPage>& Pages() const { return config_.pages; }
    const std::vector<Button>& Buttons() const { return buttons_; }
    void MoveTo(int row, int col);
    void TurnPage(int page);
    // The character under the cursor ("" on a tab, a button or an empty cell).
    std::string CellUnderCursor() const;
    // The character the rule refused at the last pick, until the next pick or move ("" otherwise).
    const std::string& Refused() const { return refused_; }

private:
    int RowWidth(int row) const;
    Config config_;
    std::vector<Button> buttons_;
    std::string text_, refused_;
    int page_ = 0, row_ = 0, col_ = 0;
};

// Headless runs: plays the pad lines at the head of the queued input into the picker (each press
// with its release), until one ends the dialog or the head holds no more pad presses; Open when they
// ran out. A character the rule refused is reported under the dialog's caption, so that a scripted
// run never passes over a press in silence.
CharPicker::Outcome PlayQueuedPad(CharPicker& picker, const std::string& caption);

}  // namespace lumeno::platform
