/*
 * Implements the shell's small dialogs, each with two paths: the platform's real window when it
 * has one, and a headless path that reads queued control values and answer lines instead. The
 * drive chooser and the name dialog always log a report line with their caption and result; the
 * help window logs one only when headless. The name dialog passes every text, whether typed, set
 * headless or from the default, through EdNameChange bound to its byte limit. The help text is
 * read from a ".hlp" file named like the settings file, or built from the manual's first table
 * compiled into the program.
 */
#include "engine/shell/dialogs.h"

#include <cstdlib>
#include <vector>

#include "engine/common/picker_pages.h"
#include "engine/records/file_io.h"
#include "engine/script/interpreter.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "platform/ui_widgets.h"

namespace lumeno {

using platform::Sj;

std::string ChooseDriveDialog(const std::vector<std::string>& drives) {
    const char* caption = Sj("ドライブの設定");
    const char* prompt = Sj("ゲームディスクの場所を指定して下さい");
    std::string chosen;
    if (platform::UiListAvailable()) {
        int index = platform::ChooseFromList(caption, prompt, drives, false);
        if (index >= 0) chosen = drives[index];
    } else {
        // Headless: the "CBox" value is tried first, and the answer line is taken even when it is
        // there. Any other queued control is reported as unused under the caption.
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        std::string item;
        const bool picked = values.Take("CBox", &item);
        values.ReportUnused(caption);
        std::string a = platform::TakeQueuedAnswer();
        if (picked) {
            char* end = nullptr;
            long n = std::strtol(item.c_str(), &end, 10);
            // CBox must be a whole decimal index counted from 0 and inside the list: with two
            // drives "1" picks the second, while "2" or "1x" leaves nothing chosen.
            if (end != item.c_str() && !*end && n >= 0 && size_t(n) < drives.size()) chosen = drives[size_t(n)];
        } else if (!a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
            size_t n = std::strtoul(a.c_str(), nullptr, 10);
            if (n >= 1 && n <= drives.size()) chosen = drives[n - 1];
        } else if (!a.empty() && a != "ok") {
            chosen = a;
        } else if (!drives.empty()) {
            chosen = drives[0];  // the first drive is preselected
        }
    }
    // The root always ends in '/': "D:" becomes "D:/". An empty choice stays empty.
    if (!chosen.empty() && chosen.back() != '/') chosen += '/';
    // logged as a dialog: caption, prompt, then the drive taken ("" when there was none)
    platform::LogReport(caption, std::string(prompt) + "\t" + platform::ToCp932(chosen));
    return chosen;
}

// ----- NameDialog --------------------------------------------------------------------------------

namespace {
bool Lead(char c) { return Interpreter::IsScriptLeadByte(uint8_t(c)); }
}  // namespace

std::string NameDialog::EdNameChange(const std::string& text, size_t maxBytes) {
    // the edit's maximum length first: a longer text is cut, never inside a character
    size_t end = 0;
    while (end < text.size()) {
        size_t w = platform::CharBytes(std::string_view(text).substr(end));
        if (end + w > maxBytes) break;
        end += w;
    }
    std::string out;
    for (size_t i = 0; i < end;) {
        // UTF-8 games keep every multi-byte character and printable ASCII except '\\'. A space is
        // dropped at the start or after another space.
        if (platform::Utf8Game()) {
            // any printable character of any language; spaces only between words
            size_t n = platform::CharBytes(std::string_view(text).substr(i, end - i));
            uint8_t c = uint8_t(text[i]);
            bool keep = n > 1 || (c >= 0x20 && c < 0x7F && c != '\\');
            if (c == ' ' && (out.empty() || out.back() == ' ')) keep = false;
            if (keep) out.append(text, i, n);
            i += n;
            continue;
        }
        // CP932: a lead byte with its trail byte inside the cut is kept as a pair unless it is
        // 0x81 0x40. A lone lead byte at the end and every one-byte character are dropped.
        if (Lead(text[i]) && i + 1 < end) {
            if (!(uint8_t(text[i]) == 0x81 && uint8_t(text[i + 1]) == 0x40)) out.append(text, i, 2);  // "　"
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

bool NameDialog::ShowModal(const std::string& defaultName, std::string& name, int maxChars) {
    // A maxChars of 0 or less falls back to kMaxChars; two bytes per character, so 3 gives 6.
    const size_t maxBytes = size_t(2 * (maxChars > 0 ? maxChars : kMaxChars));
    auto rule = [maxBytes](const std::string& t) { return EdNameChange(t, maxBytes); };
    std::string text = rule(name);
    const char* caption = Sj("名前の変更");
    platform::TextDialog d;
    d.caption = caption;
    d.width = 250;
    d.resetCaption = Sj("デフォルト");
    d.resetText = rule(defaultName);
    d.okNeedsText = true;
    d.picker = NamePickerPages();
    d.leadByte = [](unsigned char c) { return Interpreter::IsScriptLeadByte(c); };
    bool ok;
    if (platform::UiAvailable()) {
        ok = platform::EditTextDialog(d, text, rule);
    } else {
        platform::ControlValues values = platform::ControlValues::TakeQueued();
        // EdName and BtDefault are applied in queue order, so the later one wins. Other controls
        // are put back so ReportUnused names them.
        for (auto& [control, value] : values.TakeAll()) {
            if (control == "EdName") text = rule(value);
            else if (control == "BtDefault") text = rule(defaultName);
            else values.values_.emplace_back(control, value);
        }
        values.ReportUnused(caption);
        const std::string a = platform::TakeQueuedAnswer();
        ok = a != "cancel";
        // An empty answer leaves ok true and hands the following pad lines to the picker, whose
        // Cancel outcome alone cancels.
        if (a.empty()) {
            // no answer line: the pad lines that follow are the player's moves in the picker
            platform::CharPicker picker(platform::PickerConfigOf(d, rule), text);
            ok = platform::PlayQueuedPad(picker, caption) != platform::CharPicker::Outcome::Cancel;
            text = picker.Text();
        }
        ok = ok && !text.empty();
    }
    platform::LogReport(caption, text, ok ? "ok" : "cancel");
    // `name` is written only on OK.
    if (ok) name = text;
    return ok;
}

// ----- KeyHelpDialog --------------------------------------------------------------------------------

std::string KeyHelpDialog::LoadText(const std::string& settingsFile) {
    std::string path = settingsFile;
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of("\\/");
    // The extension is cut only when the dot is after the last slash: "a.d/lumeno" becomes
    // "a.d/lumeno.hlp".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
    path += ".hlp";
    std::vector<unsigned char> bytes;
    if (!records::ReadWholeFile(path, &bytes)) return BuiltInText();
    return std::string(bytes.begin(), bytes.end());
}

namespace {

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> TableCells(const std::string& row) {
    std::vector<std::string> cells;
    // Takes the text between each pair of neighbouring bars, so "| a | b |" gives {"a","b"} and
    // text outside the outer bars is ignored. A cell of only spaces trims to "".
    size_t at = row.find('|');
    while (at != std::string::npos) {
        const size_t next = row.find('|', at + 1);
        if (next == std::string::npos) break;
        std::string c = row.substr(at + 1, next - at - 1);
        c.erase(0, c.find_first_not_of(' '));
        c.erase(c.find_last_not_of(' ') + 1);
        cells.push_back(c);
        at = next;
    }
    return cells;
}

}  // namespace

std::string KeyHelpDialog::BuiltInText() {
    static const char kManual[] =
#include "playing_md.inc"
        ;
    // the manual's first table: a header row, its rule, then one row per action
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool inTable = false;
    // Collects lines up to '\n' or the final NUL, and stops at the first non-row line after a row,
    // so only the first table is kept.
    for (const char* p = kManual;; ++p) {
        if (*p && *p != '\n') {
            line += *p;
            continue;
        }
        const bool row = line.rfind("|", 0) == 0;
        if (row) rows.push_back(TableCells(line));
        if (inTable && !row) break;
        inTable = row;
        line.clear();
        if (!*p) break;
    }
    std::string text;
    // Fewer than three rows means there is no header, rule and action row.
    if (rows.size() < 3) return Sj("ファイルが無い");
    const std::vector<std::string>& head = rows[0];
    // Row 1 is the rule and is skipped. Each action prints its first cell, then an indented
    // "header: value" for each filled cell, and cells beyond the header's count are dropped.
    for (size_t r = 2; r < rows.size(); ++r) {
        const std::vector<std::string>& cells = rows[r];
        if (cells.empty()) continue;
        text += cells[0] + "\r\n";
        for (size_t c = 1; c < cells.size() && c < head.size(); ++c)
            if (!cells[c].empty() && cells[c] != "\u2014")  // a dash: no such control
                text += "    " + head[c] + ": " + cells[c] + "\r\n";
    }
    return platform::ToCp932(text);
}

void KeyHelpDialog::FormCreate(const std::string& settingsFile) { Memo1 = LoadText(settingsFile); }

void KeyHelpDialog::Show() {
    const char* caption = Sj("キーボード説明");
    if (!platform::UiAvailable()) {
        platform::LogReport(caption, Memo1);
        return;
    }
    std::string text;
    // Carriage returns are removed before the text is shown.
    for (char c : Memo1)
        if (c != '\r') text += c;
    platform::ShowTextWindow(caption, text, Sj("閉じる"), 462, 336);
}

KeyHelpDialog& HelpForm() {
    static KeyHelpDialog form;
    return form;
}

}  // namespace lumeno
