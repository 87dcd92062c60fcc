// The character picker's state: cursor, pages, picks through the dialog's rule.
#include "platform/char_picker.h"

#include <algorithm>
#include <utility>

#include "platform/encoding.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/ui_widgets.h"

namespace lumeno::platform {
namespace {

// Used as the lead-byte test when the config supplies none.
bool Cp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// Buttons are listed in the order Delete, Reset (only with hasReset), Ok, Cancel, so a button-row
// column is an index into buttons_. An empty page list gets one empty page, so page_ 0 can always
// be indexed and TurnPage never takes a modulo by zero.
CharPicker::CharPicker(Config config, std::string text) : config_(std::move(config)) {
    if (!config_.leadByte) config_.leadByte = Cp932Lead;
    if (config_.pages.empty()) config_.pages.push_back({});
    buttons_.push_back(Button::Delete);
    if (config_.hasReset) buttons_.push_back(Button::Reset);
    buttons_.push_back(Button::Ok);
    buttons_.push_back(Button::Cancel);
    SetText(text);
}

void CharPicker::SetText(const std::string& typed) { text_ = config_.rule ? config_.rule(typed) : typed; }

// Refused() is cleared first, so it only describes this pick. An empty cell returns false without
// setting it.
bool CharPicker::Pick(const std::string& cell) {
    refused_.clear();
    if (cell.empty()) return false;
    std::string grown = config_.rule ? config_.rule(text_ + cell) : text_ + cell;
    // the rule keeps what it kept before (it scans from the start), so a refused character is one
    // that left the text no longer than it was
    if (grown.size() <= text_.size()) {
        refused_ = cell;
        return false;
    }
    text_ = std::move(grown);
    return true;
}

// Walks forward from the start so character boundaries are known, and `last` ends on the start of
// the final character. A lead byte at the very end counts as one byte. For "A" followed by 0x82
// 0xA0: last=0, then last=1 with a step of 2, so resize(1) leaves "A".
bool CharPicker::DeleteLast() {
    refused_.clear();
    if (text_.empty()) return false;
    size_t last = 0;
    for (size_t i = 0; i < text_.size();) {
        last = i;
        // a UTF-8 game's characters take one to four bytes
        if (Utf8Game()) i += CharBytes(std::string_view(text_).substr(i));
        else i += config_.leadByte(static_cast<unsigned char>(text_[i])) && i + 1 < text_.size() ? 2 : 1;
    }
    text_.resize(last);
    return true;
}

// Rounds up: 23 cells give 3 rows; 0 cells give 0 rows, which puts the button row at row 0.
int CharPicker::Rows() const {
    const size_t n = config_.pages[size_t(page_)].cells.size();
    return int((n + kColumns - 1) / kColumns);
}

// The tab row is as wide as the page count and the button row as wide as the button list. The last
// cell row may be partial: with 23 cells, row 2 is min(10, 3) = 3 wide.
int CharPicker::RowWidth(int row) const {
    if (row < 0) return int(config_.pages.size());
    if (row >= Rows()) return int(buttons_.size());
    const int n = int(config_.pages[size_t(page_)].cells.size());
    return std::min(kColumns, n - row * kColumns);
}

// Column clamps to 0 when the row has no width.
void CharPicker::MoveTo(int row, int col) {
    refused_.clear();
    row_ = std::clamp(row, -1, Rows());
    col_ = std::clamp(col, 0, std::max(0, RowWidth(row_) - 1));
}

// onButtons is read before page_ changes, because Rows() depends on the page. Page numbers wrap:
// -1 with 3 pages gives ((-1 % 3) + 3) % 3 = 2.
void CharPicker::TurnPage(int page) {
    const bool onButtons = row_ >= Rows();
    const int n = int(config_.pages.size());
    page_ = ((page % n) + n) % n;
    if (row_ < 0) {
        col_ = page_;  // on the tab row the cursor stays on the page shown
        return;
    }
    // elsewhere it keeps its place; past the new page's last row it comes to that row
    MoveTo(onButtons ? Rows() : std::min(row_, std::max(0, Rows() - 1)), col_);
}

std::string CharPicker::CellUnderCursor() const {
    if (row_ < 0 || row_ >= Rows()) return "";
    const auto& cells = config_.pages[size_t(page_)].cells;
    const size_t i = size_t(row_ * kColumns + col_);
    return i < cells.size() ? cells[i] : "";
}

// On the tab row, the column is the page to show. A disabled OK leaves the dialog open.
CharPicker::Outcome CharPicker::Activate() {
    if (row_ < 0) {
        TurnPage(col_);
        return Outcome::Open;
    }
    if (row_ < Rows()) {
        Pick(CellUnderCursor());
        return Outcome::Open;
    }
    refused_.clear();
    switch (buttons_[size_t(col_)]) {
    case Button::Delete: DeleteLast(); break;
    case Button::Reset: SetText(config_.resetText); break;
    case Button::Ok:
        if (OkEnabled()) return Outcome::Ok;
        break;
    case Button::Cancel: return Outcome::Cancel;
    }
    return Outcome::Open;
}

CharPicker::Outcome CharPicker::Press(int padButton) {
    switch (padButton) {
    // Moving up from the first cell row onto the tab row lands on the tab of the page shown.
    case PadDpUp: MoveTo(row_ - 1, row_ == 0 ? page_ : col_); break;
    case PadDpDown: MoveTo(row_ + 1, col_); break;
    // Left from column 0 wraps to the row's last column.
    case PadDpLeft: MoveTo(row_, col_ > 0 ? col_ - 1 : RowWidth(row_) - 1); break;
    case PadDpRight: MoveTo(row_, col_ + 1 < RowWidth(row_) ? col_ + 1 : 0); break;
    case PadA: return Activate();
    case PadB:
        // B steps back: the last character, and out of the dialog once there is none
        if (!DeleteLast()) return Outcome::Cancel;
        break;
    case PadStart:
        refused_.clear();
        if (OkEnabled()) return Outcome::Ok;
        break;
    case PadLeftShoulder: TurnPage(page_ - 1); break;
    case PadRightShoulder: TurnPage(page_ + 1); break;
    default: break;
    }
    return Outcome::Open;
}

// The picker gets a reset button only when the dialog has a reset caption.
CharPicker::Config PickerConfigOf(const TextDialog& dialog, const std::function<std::string(const std::string&)>& filter) {
    CharPicker::Config c;
    c.pages = dialog.picker;
    c.rule = filter;
    c.leadByte = dialog.leadByte;
    c.hasReset = !dialog.resetCaption.empty();
    c.resetText = dialog.resetText;
    c.okNeedsText = dialog.okNeedsText;
    return c;
}

// A negative button means no pad press is left at the head of the queue. The loop returns at the
// first press that closes the dialog, and later presses are not taken here.
CharPicker::Outcome PlayQueuedPad(CharPicker& picker, const std::string& caption) {
    for (;;) {
        const int button = TakeScriptedPadPress();
        if (button < 0) return CharPicker::Outcome::Open;
        const CharPicker::Outcome o = picker.Press(button);
        if (!picker.Refused().empty())
            LogReport(caption, std::string("pad ") + PadButtonName(button) + " " + picker.Refused() + ": not taken");
        if (o != CharPicker::Outcome::Open) return o;
    }
}

}  // namespace lumeno::platform
