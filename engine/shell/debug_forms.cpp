// The dialogs of the developer tools: their rules, their drawing in a window and their headless form.
#include "engine/shell/debug_forms.h"

#include <algorithm>
#include <cstdio>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/state_record.h"
#include "engine/script/interpreter.h"
#include "engine/shell/debug_tools.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/form_widgets.h"
#include "platform/host.h"
#include "platform/ui.h"

namespace lumeno::debug {

using platform::Sj;
namespace ui = platform::form;

namespace {

// The controls queued for the dialog shown now (headless runs), in the input file's order: buttons
// act when their line comes.
ControlList QueuedControls() { return platform::ControlValues::TakeQueued().TakeAll(); }

// A value no control of the dialog takes, reported as the other dialogs report it.
void ReportUnknownControl(const char* captionUtf8, const std::string& name, const std::string& value) {
    platform::ControlValues unused;
    unused.values_.emplace_back(name, value);
    unused.ReportUnused(Sj(captionUtf8));
}

bool Pressed(const std::string& value) { return value == "1"; }

// An edit over one of the form's fields, which hold engine text (CP932), with its label in front.
bool Field(const char* label, const char* id, std::string& field, int width, bool readOnly = false) {
    std::string utf8 = platform::ToUtf8(field);
    if (!ui::Edit(label, id, &utf8, width, readOnly)) return false;
    field = platform::ToCp932(utf8);
    return true;
}

std::vector<std::string> Utf8Lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(platform::ToUtf8(l));
    return out;
}

GameState* LiveState() {
    Interpreter* cs = Engine().script;
    return cs ? cs->state : nullptr;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

}  // namespace

bool ParseNumber(const std::string& text, long* value) {
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    std::string t = text.substr(b, e - b + 1);
    size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i == t.size() || t.find_first_not_of("0123456789", i) != std::string::npos) return false;
    long v = 0;
    for (size_t k = i; k < t.size(); ++k) v = v > 100000000L ? v : v * 10 + (t[k] - '0');  // large stays large
    *value = t[0] == '-' ? -v : v;
    return true;
}

// ----- DebugDialog --------------------------------------------------------------------------------

DebugDialog& DebugForm() {
    static DebugDialog f;
    return f;
}

void DebugDialog::FillNames(const GameState& s) {
    EdBg = LayerName(s, 0);
    EdSp0 = LayerName(s, 1);
    EdSp1 = LayerName(s, 2);
    EdSp2 = LayerName(s, 3);
    EdSp3 = LayerName(s, 4);
    EdBgm = RecordName(s, state::kMusicName);
    EdSe = RecordName(s, state::kSe1Name);
    EdVo = RecordName(s, state::kVoiceName);
}

void DebugDialog::BtUnreadClick() { Memo = SearchFirstUnread(); }

void DebugDialog::BtEdJumpClick() { OpenInEditor(); }

bool DebugDialog::SetControl(const std::string& name, const std::string& value, bool* close) {
    auto& ed = Settings().Editor;
    if (name == "EdEditorPath") ed.Path = value;
    else if (name == "EdScrPath") ed.ScrPath = value;
    else if (name == "EdJumpOption") ed.JumpOption = value;
    else if (name == "BtUnread" && BtUnreadVisible) {
        if (Pressed(value)) BtUnreadClick();
    } else if (name == "BtEdJump") {
        if (Pressed(value)) {
            BtEdJumpClick();
            *close = true;
        }
    } else if (name == "BtClose") {
        if (Pressed(value)) *close = true;
    } else {
        return false;
    }
    return true;
}

void DebugDialog::ShowModal() {
    BtUnreadVisible = Engine().debugMode;
    if (platform::Headless()) {
        ControlList controls = QueuedControls();
        bool close = false;
        for (auto& [name, value] : controls)
            if (close || !SetControl(name, value, &close)) ReportUnknownControl("デバッグ", name, value);
        // Set lines go with the answer that follows them; a report shown with none takes no answer.
        if (!controls.empty()) platform::TakeQueuedAnswer();
        platform::LogReport(Sj("デバッグ"), EdLine + "\n" + Joined(Memo));
        return;
    }
    if (!platform::UiAvailable()) {  // a window without its drawing: the report as a plain box
        platform::MessageBox(EdLine + "\n" + Joined(Memo), Sj("デバッグ"));
        return;
    }
    // every report reaches the log, in a window as in a headless run
    platform::LogReport(Sj("デバッグ"), EdLine + "\n" + Joined(Memo));
    auto& ed = Settings().Editor;
    platform::RunModal([&]() {
        bool close = false;
        ui::Begin("デバッグ", 394, 473, ui::Window::Tool);
        Field("実行中の行", "##EdLine", EdLine, 290, true);
        ui::Text("メッセージ");
        ui::Memo("##Memo", Utf8Lines(Memo), 378, 76);
        Field("背景", "##EdBg", EdBg, 140, true);
        // left to right: positions 2, 1, 3, 4
        Field("立ち２", "##EdSp1", EdSp1, 120, true);
        ui::SameLine(200);
        Field("立ち１", "##EdSp0", EdSp0, 120, true);
        Field("立ち３", "##EdSp2", EdSp2, 120, true);
        ui::SameLine(200);
        Field("立ち４", "##EdSp3", EdSp3, 120, true);
        Field("ＢＧＭ", "##EdBgm", EdBgm, 120, true);
        ui::SameLine(200);
        Field("ＳＥ", "##EdSe", EdSe, 120, true);
        Field("音声", "##EdVo", EdVo, 120, true);
        ui::BeginFrame("Text Editor", 378, 166);
        Field("Editor Path", "##EdEditorPath", ed.Path, 260);
        Field("Scr Path   ", "##EdScrPath", ed.ScrPath, 260);
        Field("Jump Option", "##EdJumpOption", ed.JumpOption, 260);
        ui::Text("※ %s…ファイル名 %d…行番号");
        ui::Text("例 MIFES %s+%d　　WZ /j%d %s");
        ui::Text("　  秀丸 /j%d %s");
        if (ui::Button("Editor Jump", 100)) {
            BtEdJumpClick();
            close = true;
        }
        ui::EndFrame();
        if (BtUnreadVisible) {
            if (ui::Button("未読位置確認", 100)) BtUnreadClick();
            ui::SameLine(280);
        }
        if (ui::Button("閉じる", 100) || ui::EnterPressed() || ui::EscapePressed()) close = true;
        ui::End();
        return !close;
    });
}

// ----- FlagViewer ---------------------------------------------------------------------------------

FlagViewer& FlagForm() {
    static FlagViewer f;
    return f;
}

void FlagViewer::RefreshGrids(const GameState* s) {
    char cell[32];
    for (auto& row : SgFlag)
        for (auto& c : row) c.clear();
    for (int c = 0; c < 10; ++c) {
        std::snprintf(cell, sizeof cell, "  +%d", c);
        SgFlag[0][c + 1] = cell;
    }
    long start = 0;
    if (!ParseNumber(EdStart, &start)) start = 0;
    long n = start;
    for (int r = 1; r <= 10 && n < state::kFlagCount; ++r, n += 10) {
        std::snprintf(cell, sizeof cell, "%4ld", n);
        SgFlag[r][0] = cell;
    }
    n = start;
    for (int r = 1; r <= 10 && n < state::kFlagCount; ++r)
        for (int c = 1; c <= 10 && n < state::kFlagCount; ++c, ++n) {
            if (n < 0 || !s) continue;  // no flags below F0
            std::snprintf(cell, sizeof cell, "%4u", unsigned(s->Flag(int(n))));
            SgFlag[r][c] = cell;
        }
    for (int i = 0; i < kSystemCols; ++i) {
        std::snprintf(cell, sizeof cell, "   %c", 'A' + i);
        SgSystem[0][i] = cell;
        if (i == 5) {
            SgSystem[1][i] = "XXXXXXX";  // F is the flag letter
        } else {
            std::snprintf(cell, sizeof cell, "%7d", s ? s->Var(i) : 0);
            SgSystem[1][i] = cell;
        }
    }
}

void FlagViewer::EdStartChange(const std::string& text, const GameState* s) {
    EdStart = text;
    RefreshGrids(s);
}

void FlagViewer::BtPrevClick(bool next, const GameState* s) {
    long v = 0;
    if (!ParseNumber(EdStart, &v)) v = 0;
    v = next ? std::min(v + 100, 2000L) : std::max(v - 100, 0L);
    EdStartChange(std::to_string(v), s);
}

void FlagViewer::EdMacroChange(const std::string& text, const GameState* s) {
    EdMacro = text;
    EdDefine.clear();
    EdValue.clear();
    if (const std::string* v = DefinedWords().Find(EdMacro, true)) {
        EdDefine = *v;
        long n = -1;
        if (!EdDefine.empty() && EdDefine[0] == 'F' && ParseNumber(EdDefine.substr(1), &n) && n >= 0 &&
            n < state::kFlagCount && s)
            EdValue = std::to_string(s->Flag(int(n)));
    }
    RefreshGrids(s);  // the two fields changed
}

bool FlagViewer::SetControl(const std::string& name, const std::string& value, const GameState* s, bool* close) {
    if (name == "EdStart") EdStartChange(value, s);
    else if (name == "EdMacro") EdMacroChange(value, s);
    else if (name == "BtPrev" || name == "BtNext") {
        if (Pressed(value)) BtPrevClick(name == "BtNext", s);
    } else if (name == "BtOk" || name == "BtCancel") {
        if (Pressed(value)) *close = true;
    } else {
        return false;
    }
    return true;
}

namespace {

int flagOverlay = 0;

std::vector<std::vector<std::string>> Rows(const std::string* cells, int rows, int cols) {
    std::vector<std::vector<std::string>> out(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) out[size_t(r)] = Utf8Lines({cells + r * cols, cells + (r + 1) * cols});
    return out;
}

void DrawFlagForm() {
    FlagViewer& f = FlagForm();
    const GameState* s = LiveState();
    bool close = false;
    ui::Begin("フラグ", 540, 500, ui::Window::Tool);
    std::string start = f.EdStart;
    if (Field("開始番号 F", "##EdStart", start, 80)) f.EdStartChange(start, s);
    ui::SameLine();
    if (ui::Button("-100", 60)) f.BtPrevClick(false, s);
    ui::SameLine();
    if (ui::Button("+100", 60)) f.BtPrevClick(true, s);
    ui::Grid("##SgFlag", Rows(&f.SgFlag[0][0], FlagViewer::kFlagRows, FlagViewer::kFlagCols), 1, 1, 28, 14);
    ui::Grid("##SgSystem", Rows(&f.SgSystem[0][0], FlagViewer::kSystemRows, FlagViewer::kSystemCols), 1, 0, 56, 14);
    ui::BeginFrame("マクロ", 520, 100);
    std::string macro = f.EdMacro;
    if (Field("マクロ", "##EdMacro", macro, 200)) f.EdMacroChange(macro, s);
    Field("定義", "##EdDefine", f.EdDefine, 200, true);
    Field("値", "##EdValue", f.EdValue, 200, true);
    ui::EndFrame();
    if (ui::Button("OK", 96)) close = true;
    ui::SameLine();
    if (ui::Button("キャンセル", 96)) close = true;
    ui::End();
    if (close) f.Close();
}

std::string GridText(const FlagViewer& f) {
    std::string out;
    auto row = [&out](const std::string* cells, int n) {
        for (int c = 0; c < n; ++c) out += (c ? "|" : "") + cells[c];
        out += "\n";
    };
    for (int r = 0; r < FlagViewer::kFlagRows; ++r) row(f.SgFlag[r], FlagViewer::kFlagCols);
    for (int r = 0; r < FlagViewer::kSystemRows; ++r) row(f.SgSystem[r], FlagViewer::kSystemCols);
    out += f.EdMacro + "|" + f.EdDefine + "|" + f.EdValue;
    return out;
}

}  // namespace

void FlagViewer::Show() {
    visible = true;
    RefreshGrids(LiveState());
    if (platform::Headless()) {
        ControlList controls = QueuedControls();
        bool close = false;
        for (auto& [name, value] : controls)
            if (close || !SetControl(name, value, LiveState(), &close)) ReportUnknownControl("フラグ", name, value);
        std::string answer = controls.empty() ? "" : platform::TakeQueuedAnswer();
        if (answer == "ok" || answer == "cancel") close = true;
        platform::LogReport(Sj("フラグ"), GridText(*this), answer);
        if (close) Close();
        return;
    }
    if (!flagOverlay && platform::UiAvailable()) flagOverlay = platform::AddOverlay(DrawFlagForm);
}

void FlagViewer::Close() {
    visible = false;
    if (flagOverlay) {
        platform::RemoveOverlay(flagOverlay);
        flagOverlay = 0;
    }
}

// ----- JumpDialog ---------------------------------------------------------------------------------

JumpDialog& JumpForm() {
    static JumpDialog f;
    return f;
}

bool JumpDialog::ShowModal() {
    if (platform::Headless()) {
        ControlList controls = QueuedControls();
        for (auto& [name, value] : controls) {
            if (name == "EdJump") EdJump = value;
            else ReportUnknownControl("スキップ先", name, value);
        }
        std::string answer = platform::TakeQueuedAnswer();
        bool ok = answer != "cancel";  // OK is the default button
        platform::LogReport(Sj("スキップ先"), EdJump, ok ? "ok" : "cancel");
        return ok;
    }
    bool ok = false;
    if (!platform::UiAvailable()) return false;
    platform::RunModal([&]() {
        bool done = false;
        ui::Begin("スキップ先", 240, 80, ui::Window::Tool);
        Field("", "##EdJump", EdJump, 220);
        if (ui::Button("OK", 96) || ui::EnterPressed()) ok = done = true;
        ui::SameLine();
        if (ui::Button("キャンセル", 96) || ui::EscapePressed()) done = true;
        ui::End();
        return !done;
    });
    return ok;
}

}  // namespace lumeno::debug
