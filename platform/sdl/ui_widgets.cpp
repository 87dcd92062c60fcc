#include "platform/ui_widgets.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"
#include "platform/pad.h"
#include "platform/ui.h"

namespace lumeno::platform {

bool UiListAvailable() { return UiAvailable(); }

int ChooseFromList(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
                   bool withCancel) {
    int selected = items.empty() ? -1 : 0;
    int result = -1;
    std::string title = ToUtf8(caption) + "##list", text = ToUtf8(prompt);
    RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
        ImGui::TextUnformatted(text.c_str());
        bool done = false;
        if (ImGui::BeginListBox("##items", ImVec2(320, 120))) {
            for (int i = 0; i < int(items.size()); ++i)
                if (ImGui::Selectable(items[i].c_str(), selected == i)) selected = i;
            ImGui::EndListBox();
        }
        if (ImGui::Button(withCancel ? "OK" : "Ok", ImVec2(96, 0))) {
            result = selected;
            done = true;
        }
        if (withCancel) {
            ImGui::SameLine();
            if (ImGui::Button(ToUtf8(Sj("キャンセル")).c_str(), ImVec2(96, 0))) done = true;
        }
        ImGui::End();
        return !done;
    });
    return result;
}

namespace {

// An item's name as an answer gives it: the caption without its access key "(&X)" and dots.
std::string ItemName(const std::string& caption) {
    std::string n = caption.substr(0, caption.find("(&"));
    while (!n.empty() && (n.back() == '.' || n.back() == ' ')) n.pop_back();
    return n;
}

// Without a window the menu is answered like a question: the next queued answer names an enabled
// item, anything else dismisses it. One log line lists the items and the choice.
int AnsweredPopupMenu(const std::vector<MenuEntry>& entries) {
    std::string answer = TakeQueuedAnswer(), listed;
    int chosen = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string name = ItemName(entries[i].caption);
        listed += (listed.empty() ? "" : "\n") + name;
        if (chosen < 0 && entries[i].enabled && !answer.empty() && name == answer) chosen = int(i);
    }
    if (answer.empty()) {
        // no answer line: the pad lines the player pressed in the menu (the D-pad walks the items
        // from the first, A takes one, B dismisses)
        int p = TakeScriptedPadChoice(int(entries.size()), 0, int(entries.size()));
        if (p >= 0 && p < int(entries.size()) && entries[size_t(p)].enabled) {
            chosen = p;
            answer = ItemName(entries[size_t(p)].caption);
        }
    }
    LogReport(ToCp932("ポップアップメニュー"), ToCp932(listed), chosen < 0 ? "cancel" : answer);
    return chosen;
}

// An item's caption as drawn: its access key marker "(&X)" taken out, the key given back apart
// (drawn at the item's right, as desktop menus show a key) with its scancode; 0 when it has none.
std::string DrawnCaption(const std::string& caption, std::string* key, int* scancode) {
    key->clear();
    *scancode = 0;
    const size_t at = caption.find("(&");
    if (at == std::string::npos || at + 3 >= caption.size() || caption[at + 3] != ')') return caption;
    const char k = char(std::toupper(static_cast<unsigned char>(caption[at + 2])));
    if (k >= 'A' && k <= 'Z') *scancode = SDL_SCANCODE_A + (k - 'A');
    else if (k >= '1' && k <= '9') *scancode = SDL_SCANCODE_1 + (k - '1');
    else if (k == '0') *scancode = SDL_SCANCODE_0;
    *key = std::string(1, k);
    return caption.substr(0, at) + caption.substr(at + 4);
}

}  // namespace

int PopupMenu(const std::vector<MenuEntry>& entries) {
    if (!UiAvailable()) return AnsweredPopupMenu(entries);
    std::vector<std::string> captions(entries.size()), keys(entries.size());
    std::vector<int> scancodes(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) captions[i] = DrawnCaption(entries[i].caption, &keys[i], &scancodes[i]);
    int chosen = -1;
    bool first = true;
    ImVec2 at;
    // The item in focus: the one under the pointer, or the one the pad's or the keyboard's up and
    // down reached (-1 none). It is drawn highlighted, as menus on the desktop draw theirs.
    int focus = -1;
    ImVec2 lastMouse(-1, -1);
    auto step = [&](int dir) {
        for (size_t n = 0; n < entries.size(); ++n) {
            focus = focus < 0 ? (dir > 0 ? 0 : int(entries.size()) - 1)
                              : (focus + dir + int(entries.size())) % int(entries.size());
            if (entries[size_t(focus)].enabled) return;
        }
        focus = -1;
    };
    RunModal([&]() {
        if (first) {
            at = ImGui::GetIO().MousePos;
            ImGui::OpenPopup("##lumeno_popup");
            first = false;
        }
        bool decide = false, back = false;
        for (int press : ModalPadPresses()) {
            if (press == PadDpDown) step(+1);
            else if (press == PadDpUp) step(-1);
            else if (press == PadA) decide = true;
            else if (press == PadB) back = true;
        }
        if (ImGui::IsKeyPressed(SDL_SCANCODE_DOWN, true)) step(+1);
        if (ImGui::IsKeyPressed(SDL_SCANCODE_UP, true)) step(-1);
        if (ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false)) decide = true;
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const bool pointerMoved = mouse.x != lastMouse.x || mouse.y != lastMouse.y;
        lastMouse = mouse;
        ImGui::SetNextWindowPos(at, ImGuiCond_Appearing);
        if (!ImGui::BeginPopup("##lumeno_popup")) return false;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        draw->ChannelsSplit(2);  // the highlight under the items' text
        draw->ChannelsSetCurrent(1);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].separatorBefore) ImGui::Separator();
            ImGui::PushID(int(i));
            const bool keyed = entries[i].enabled && scancodes[i] != 0 && chosen < 0 &&
                               ImGui::IsKeyPressed(scancodes[i], false);
            const bool decided = decide && focus == int(i) && chosen < 0;
            if (ImGui::MenuItem(captions[i].c_str(), keys[i].empty() ? nullptr : keys[i].c_str(), entries[i].checked,
                                entries[i].enabled) ||
                keyed || decided) {
                chosen = int(i);
                ImGui::CloseCurrentPopup();
            }
            // the pointer takes the focus when it moves onto an item; the pad's keeps it otherwise
            if (pointerMoved && ImGui::IsItemHovered()) focus = entries[i].enabled ? int(i) : -1;
            if (focus == int(i)) {
                draw->ChannelsSetCurrent(0);
                ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                a.x = ImGui::GetWindowPos().x + 2, b.x = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - 2;
                draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_HeaderActive));
                draw->ChannelsSetCurrent(1);
            }
            ImGui::PopID();
        }
        draw->ChannelsMerge();
        // Escape (or the pad's B) closes the menu without a choice, also in its first pass (before
        // the menu holds the focus that the UI's own Escape would need)
        if (chosen < 0 && (back || ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, false))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return true;
    });
    return chosen;
}

namespace {

struct EditFilter {
    const std::function<std::string(const std::string&)>* filter;
};

// Runs the dialog's rule over the CP932 form of the edit; the caret goes behind what the rule kept
// of the text before it (the rule scans from the start, so that part is a prefix of the result).
int FilterEdit(ImGuiInputTextCallbackData* data) {
    auto* f = static_cast<EditFilter*>(data->UserData);
    if (!f->filter || !*f->filter) return 0;
    std::string utf8(data->Buf, size_t(data->BufTextLen));
    size_t caret = std::min(size_t(std::max(data->CursorPos, 0)), utf8.size());
    std::string kept = (*f->filter)(ToCp932(utf8));
    std::string keptBefore = (*f->filter)(ToCp932(utf8.substr(0, caret)));
    std::string out = ToUtf8(kept);
    if (out == utf8) return 0;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, out.c_str());
    data->CursorPos = int(std::min(ToUtf8(keptBefore).size(), out.size()));
    data->SelectionStart = data->SelectionEnd = data->CursorPos;
    return 0;
}

}  // namespace

namespace {

// The OK and Cancel buttons of a small dialog: OK (disabled unless `okEnabled`) sets *ok and *done;
// Cancel or Esc sets *done.
void OkCancelRow(bool okEnabled, bool* ok, bool* done) {
    if (!okEnabled) ImGui::BeginDisabled();
    if (ImGui::Button("OK", ImVec2(96, 0))) *ok = *done = true;
    if (!okEnabled) ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button(ToUtf8(Sj("キャンセル")).c_str(), ImVec2(96, 0)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        *done = true;
}

}  // namespace

namespace {

// The character picker under a text dialog's edit: the page tabs, the page's cells and the row of
// buttons, the cursor's place lit. Clicks and the pad presses of this pass go to the picker; the
// outcome of a press that ends the dialog is returned.
CharPicker::Outcome DrawPicker(CharPicker& picker, const std::string& resetCaption) {
    CharPicker::Outcome outcome = CharPicker::Outcome::Open;
    const ImVec4 lit = ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive);
    const ImVec4 shown = ImGui::GetStyleColorVec4(ImGuiCol_TabActive);
    const ImVec4 refused(0.75f, 0.2f, 0.2f, 1.0f);
    auto cell = [&](const std::string& label, int row, int col, float width, bool enabled, bool current) {
        const bool under = picker.Row() == row && picker.Column() == col;
        int colours = 0;
        if (under || current) {
            ImGui::PushStyleColor(ImGuiCol_Button, under && !picker.Refused().empty() ? refused : under ? lit : shown);
            ++colours;
        }
        if (!enabled) ImGui::BeginDisabled();
        ImGui::PushID(row * 100 + col + 100);
        const bool clicked = ImGui::Button(label.empty() ? " " : label.c_str(), ImVec2(width, 0));
        ImGui::PopID();
        if (!enabled) ImGui::EndDisabled();
        ImGui::PopStyleColor(colours);
        if (clicked) {
            picker.MoveTo(row, col);
            const CharPicker::Outcome o = picker.Activate();
            if (o != CharPicker::Outcome::Open) outcome = o;
        }
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 4));
    for (int i = 0; i < int(picker.Pages().size()); ++i) {
        if (i) ImGui::SameLine();
        cell(ToUtf8(picker.Pages()[size_t(i)].caption), -1, i, 0, true, i == picker.Page());
    }
    ImGui::Separator();
    const auto& cells = picker.Pages()[size_t(picker.Page())].cells;
    for (int r = 0; r < picker.Rows(); ++r)
        for (int c = 0; c < CharPicker::kColumns; ++c) {
            const size_t i = size_t(r * CharPicker::kColumns + c);
            if (i >= cells.size()) break;
            if (c) ImGui::SameLine();
            // the space has a name: a blank button would look like an empty cell
            cell(cells[i] == " " ? std::string("sp") : ToUtf8(cells[i]), r, c, 30, true, false);
        }
    ImGui::PopStyleVar();
    ImGui::Separator();
    const auto& buttons = picker.Buttons();
    for (int i = 0; i < int(buttons.size()); ++i) {
        if (i) ImGui::SameLine();
        std::string caption;
        switch (buttons[size_t(i)]) {
        case CharPicker::Button::Delete: caption = ToUtf8(Sj("削除")); break;
        case CharPicker::Button::Reset: caption = resetCaption; break;
        case CharPicker::Button::Ok: caption = "OK"; break;
        case CharPicker::Button::Cancel: caption = ToUtf8(Sj("キャンセル")); break;
        }
        const float w = std::max(80.0f, ImGui::CalcTextSize(caption.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
        cell(caption, picker.Rows(), i, w, buttons[size_t(i)] != CharPicker::Button::Ok || picker.OkEnabled(), false);
    }
    return outcome;
}

}  // namespace

bool EditTextDialog(const TextDialog& dialog, std::string& text,
                    const std::function<std::string(const std::string&)>& filter) {
    std::string edit = ToUtf8(text);
    std::string title = ToUtf8(dialog.caption) + "##textdialog";
    std::vector<std::string> labels;
    for (const std::string& l : dialog.labels) labels.push_back(ToUtf8(l));
    std::string editLabel = ToUtf8(dialog.editLabel);
    std::string resetCaption = ToUtf8(dialog.resetCaption);
    EditFilter f{&filter};
    std::unique_ptr<CharPicker> picker;
    if (!dialog.picker.empty()) picker = std::make_unique<CharPicker>(PickerConfigOf(dialog, filter), text);
    // the picker's grid is wider than the smallest forms
    const float width = float(picker ? std::max(dialog.width, 400) : dialog.width);
    bool first = true, ok = false, done = false;
    RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
        // with a picker the pad is the picker's: the UI's own focus moves would walk the same buttons
        ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                         (picker ? ImGuiWindowFlags_NoNavInputs : 0));
        if (picker) {
            const std::string before = picker->Text();
            for (int b : ModalPadPresses()) {
                const CharPicker::Outcome o = picker->Press(b);
                if (o == CharPicker::Outcome::Ok) ok = done = true;
                if (o != CharPicker::Outcome::Open) done = true;
                if (done) break;
            }
            if (picker->Text() != before) {
                // an edit that has the keyboard shows its own copy of the text: let go of it
                if (!first) ImGui::ClearActiveID();
                edit = ToUtf8(picker->Text());
            }
        }
        for (const std::string& l : labels) ImGui::TextUnformatted(l.c_str());
        if (!editLabel.empty()) {
            ImGui::TextUnformatted(editLabel.c_str());
            ImGui::SameLine();
        }
        if (first) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputText("##edit", &edit, ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_EnterReturnsTrue,
                             FilterEdit, &f) &&
            (!dialog.okNeedsText || !edit.empty()))
            ok = done = true;
        first = false;
        ImGui::Spacing();
        if (picker) {
            if (ToUtf8(picker->Text()) != edit) picker->SetText(ToCp932(edit));
            const CharPicker::Outcome o = DrawPicker(*picker, resetCaption);
            if (o == CharPicker::Outcome::Ok) ok = true;
            if (o != CharPicker::Outcome::Open || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
                done = true;
            edit = ToUtf8(picker->Text());
        } else {
            if (!resetCaption.empty()) {
                if (ImGui::Button(resetCaption.c_str(), ImVec2(96, 0))) edit = ToUtf8(dialog.resetText);
                ImGui::SameLine();
            }
            OkCancelRow(!dialog.okNeedsText || !edit.empty(), &ok, &done);
        }
        ImGui::End();
        return !done;
    });
    if (!ok) return false;
    text = filter ? filter(ToCp932(edit)) : ToCp932(edit);
    return true;
}

bool ChooseFont(const std::vector<std::string>& families, int* family, int* style) {
    static const char* const kStyles[] = {"標準", "太字", "斜体", "太字 斜体"};
    int f = *family, st = std::clamp(*style, 0, 3);
    bool ok = false, done = false, first = true;
    const std::string title = ToUtf8(Sj("フォント")) + "##fontdialog";
    const std::string sample = ToUtf8(Sj("Aaあぁアァ亜宇"));
    RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                ImVec2(0.5f, 0.5f));
        ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(ToUtf8(Sj("フォント名")).c_str());
        if (ImGui::BeginListBox("##families", ImVec2(320, 220))) {
            for (int i = 0; i < int(families.size()); ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(families[size_t(i)].c_str(), f == i)) f = i;
                if (first && f == i) ImGui::SetScrollHereY();
                ImGui::PopID();
            }
            ImGui::EndListBox();
        }
        first = false;
        ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::TextUnformatted(ToUtf8(Sj("スタイル")).c_str());
        for (int i = 0; i < 4; ++i) ImGui::RadioButton(kStyles[i], &st, i);
        ImGui::Spacing();
        ImGui::TextDisabled("%s", sample.c_str());
        ImGui::EndGroup();
        OkCancelRow(f >= 0 && f < int(families.size()), &ok, &done);
        ImGui::End();
        return !done;
    });
    if (!ok) return false;
    *family = f;
    *style = st;
    return true;
}

namespace {

struct TextWindow {
    int overlay = 0;
    bool shown = false;
    bool raise = false;
    std::string caption, text, close;
    int width = 0, height = 0;
};

TextWindow& Help() {
    static TextWindow w;
    return w;
}

}  // namespace

void ShowTextWindow(const std::string& caption, const std::string& text, const std::string& closeCaption, int width,
                    int height) {
    TextWindow& w = Help();
    w.caption = ToUtf8(caption) + "##textwindow";
    w.text = ToUtf8(text);
    w.close = ToUtf8(closeCaption);
    w.width = width;
    w.height = height;
    w.shown = w.raise = true;
    if (!UiAvailable() || w.overlay) return;
    // The window stays an overlay for the run; closed, it draws nothing.
    w.overlay = AddOverlay([] {
        TextWindow& t = Help();
        if (!t.shown) return;
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(float(t.width), float(t.height)), ImGuiCond_Appearing);
        if (t.raise) ImGui::SetNextWindowFocus();
        t.raise = false;
        bool open = true;
        ImGui::Begin(t.caption.c_str(), &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
        const float buttonRow = ImGui::GetFrameHeightWithSpacing() + 4;
        std::string copy = t.text;
        ImGui::InputTextMultiline("##memo", &copy, ImVec2(-1, -buttonRow), ImGuiInputTextFlags_ReadOnly);
        if (ImGui::Button(t.close.c_str(), ImVec2(96, 0)) || !open) t.shown = false;
        ImGui::End();
    });
}

}  // namespace lumeno::platform
