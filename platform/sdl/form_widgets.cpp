// The engine forms' controls over ImGui.
#include "platform/form_widgets.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

namespace lumeno::platform::form {

// Tool windows can be moved and keep a title bar above a client area of the given size. Every
// other kind is fixed in place, opaque, unscrollable, given focus and sized to exactly width by
// height. Both kinds are centred on the display each frame.
void Begin(const char* caption, int width, int height, Window kind) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // Only the caption is shown; the ##form suffix goes into the ID alone.
    std::string title = std::string(caption) + "##form";
    if (kind == Window::Tool) {
        // the client area is the form's size; the title bar comes on top of it
        ImGui::SetNextWindowSize(ImVec2(float(width), float(height) + ImGui::GetFrameHeight()), ImGuiCond_Always);
        ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
        // the tools were laid out for a dialog font smaller than the UI's own
        ImGui::SetWindowFontScale(0.8f);
        return;
    }
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)), ImGuiCond_Always);
    ImGui::SetNextWindowFocus();
    // a form is a window of its own: the game's text must not show through its panel
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar);
}

void End() { ImGui::End(); }

bool TabRows(const std::vector<std::string>& tabs, int* current) {
    bool changed = false;
    ImGuiStyle& st = ImGui::GetStyle();
    // right is the content edge in window coordinates; subtracting the cursor's start position
    // below gives the usable row width.
    const float right = ImGui::GetWindowContentRegionMax().x;
    float x = 0;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    for (int i = 0; i < int(tabs.size()); ++i) {
        ImVec2 size = ImGui::CalcTextSize(tabs[i].c_str());
        float w = size.x + st.FramePadding.x * 2;
        if (i > 0) {
            // x is the width already used on the current row, and a tab that would overrun it
            // starts a new row. With a usable width of 392, x = 300 and w = 100 give 402, so the
            // tab wraps and x restarts from 0.
            if (x + 2 + w <= right - ImGui::GetCursorStartPos().x) ImGui::SameLine();
            else x = 0;
        }
        bool active = i == *current;
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(active ? ImGuiCol_TabActive : ImGuiCol_Tab));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetStyleColorVec4(ImGuiCol_TabHovered));
        // Tabs are told apart by index, so equal captions still work.
        ImGui::PushID(i);
        // Clicking the tab already shown changes nothing and is not reported.
        if (ImGui::Button(tabs[i].c_str()) && !active) {
            *current = i;
            changed = true;
        }
        ImGui::PopID();
        ImGui::PopStyleColor(2);
        // The 2-pixel gap counts only between tabs on the same row.
        x += (x > 0 ? 2 : 0) + w;
    }
    ImGui::PopStyleVar();
    ImGui::Separator();
    return changed;
}

// A negative height makes the page fill the window down to reserveBottom pixels above its bottom,
// leaving room for controls below it.
void BeginPage(int reserveBottom) { ImGui::BeginChild("##page", ImVec2(0, -float(reserveBottom)), false); }

void EndPage() { ImGui::EndChild(); }

void BeginGroup(const char* caption) {
    ImGui::Spacing();
    ImGui::TextDisabled("%s", caption);
    // EndGroup undoes the 12-pixel indent, so the two calls must pair.
    ImGui::Indent(12);
}

void EndGroup() { ImGui::Unindent(12); }

void BeginFrame(const char* caption, int width, int height) {
    ImGui::BeginChild((std::string(caption) + "##group").c_str(), ImVec2(float(width), float(height)), true);
    ImGui::TextUnformatted(caption);
    ImGui::Separator();
}

void EndFrame() { ImGui::EndChild(); }

void Text(const std::string& text, bool enabled) {
    // long notes wrap at the page's edge
    ImGui::PushTextWrapPos(0.0f);
    if (!enabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextUnformatted(text.c_str());
    if (!enabled) ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

void SameLine(int offset) { ImGui::SameLine(float(offset)); }
void Spacing() { ImGui::Spacing(); }
void Indent(int pixels) { ImGui::Indent(float(pixels)); }
void Unindent(int pixels) { ImGui::Unindent(float(pixels)); }

void Hint(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

namespace {
// Greys out and blocks the control when it is not enabled. The destructor ends the disabled block
// after the widget call returns, which keeps BeginDisabled and EndDisabled paired.
struct Disabled {
    explicit Disabled(bool enabled) : on(!enabled) {
        if (on) ImGui::BeginDisabled();
    }
    ~Disabled() {
        if (on) ImGui::EndDisabled();
    }
    bool on;
};
}  // namespace

bool CheckBox(const char* caption, bool* checked, bool enabled) {
    Disabled d(enabled);
    return ImGui::Checkbox(caption, checked);
}

bool RadioButton(const char* caption, int* value, int index, bool enabled) {
    Disabled d(enabled);
    return ImGui::RadioButton(caption, value, index);
}

bool TrackBar(const char* id, int* position, int min, int max, int width, bool enabled) {
    Disabled d(enabled);
    ImGui::SetNextItemWidth(float(width));
    // Working on a copy leaves *position untouched unless the value really moved.
    int v = *position;
    // The empty format hides the number on the slider, and AlwaysClamp keeps typed-in values
    // within min..max.
    bool changed = ImGui::SliderInt(id, &v, min, max, "", ImGuiSliderFlags_AlwaysClamp);
    if (changed && v != *position) {
        *position = v;
        return true;
    }
    return false;
}

bool ComboBox(const char* id, int* index, const std::vector<std::string>& items, int width, bool enabled) {
    Disabled d(enabled);
    ImGui::SetNextItemWidth(float(width));
    // An index out of range, such as -1 for no choice, shows an empty preview.
    const char* preview = *index >= 0 && *index < int(items.size()) ? items[size_t(*index)].c_str() : "";
    bool changed = false;
    if (ImGui::BeginCombo(id, preview)) {
        for (int i = 0; i < int(items.size()); ++i) {
            ImGui::PushID(i);
            // Choosing the current item again is not a change.
            if (ImGui::Selectable(items[size_t(i)].c_str(), i == *index) && i != *index) {
                *index = i;
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

bool Button(const char* caption, int width, bool enabled) {
    Disabled d(enabled);
    return ImGui::Button(caption, ImVec2(float(width), 0));
}

bool DefaultButton(const char* caption, int width, bool enabled) {
    Disabled d(enabled);
    bool pressed = ImGui::Button(caption, ImVec2(float(width), 0));
    // Either Enter key presses an enabled default button wherever the focus is, except while a
    // text field takes the keys, so Enter in an edit box does not submit the form.
    if (enabled && !ImGui::GetIO().WantTextInput &&
        (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
        pressed = true;
    return pressed;
}

bool Edit(const char* id, std::string* text, int width, bool readOnly, bool enabled) {
    Disabled d(enabled);
    ImGui::SetNextItemWidth(float(width));
    return ImGui::InputText(id, text, readOnly ? ImGuiInputTextFlags_ReadOnly : 0);
}

bool Edit(const char* label, const char* id, std::string* text, int width, bool readOnly) {
    // An empty label draws no text and no gap before the field.
    if (*label) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine();
    }
    // A read-only field never reports a change.
    return Edit(id, text, width, readOnly) && !readOnly;
}

void Memo(const char* id, const std::string& text, int width, int height) {
    // InputTextMultiline wants a mutable buffer even read-only; a copy keeps the caller's text intact.
    std::string copy = text;
    ImGui::InputTextMultiline(id, &copy, ImVec2(float(width), float(height)), ImGuiInputTextFlags_ReadOnly);
}

void Memo(const char* id, const std::vector<std::string>& lines, int width, int height) {
    ImGui::BeginChild(id, ImVec2(float(width), float(height)), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    // long lines wrap inside the box instead of running past its right edge
    ImGui::PushTextWrapPos(0.0f);
    for (const std::string& l : lines) ImGui::TextUnformatted(l.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndChild();
}

void Grid(const char* id, const std::vector<std::vector<std::string>>& cells, int fixedRows, int fixedCols, int cellW,
          int cellH) {
    size_t cols = 0;
    for (const auto& row : cells) cols = std::max(cols, row.size());
    // Nothing is drawn when there are no rows or every row is empty.
    if (cols == 0) return;
    ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX;
    // wider than the window: the grid scrolls sideways
    const float pad = ImGui::GetStyle().CellPadding.x;
    // Each column takes its width, both paddings and a border pixel: cellW 40 with padding 4 over
    // 3 columns is 49 * 3 + 2 = 149 pixels, cut to the space left.
    float w = std::min((float(cellW) + 2.0f * pad + 1.0f) * float(cols) + 2.0f, ImGui::GetContentRegionAvail().x);
    float rowH = std::max(float(cellH), ImGui::GetTextLineHeight()) + 2.0f * ImGui::GetStyle().CellPadding.y + 1.0f;
    // There is room for every row plus the sideways scrollbar below them.
    float h = rowH * float(cells.size()) + ImGui::GetStyle().ScrollbarSize + 4.0f;
    if (!ImGui::BeginTable(id, int(cols), flags, ImVec2(w, h))) return;
    for (size_t c = 0; c < cols; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, float(cellW));
    const ImU32 shade = ImGui::GetColorU32(ImGuiCol_TableHeaderBg);
    for (size_t r = 0; r < cells.size(); ++r) {
        ImGui::TableNextRow(0, float(cellH));
        for (size_t c = 0; c < cols; ++c) {
            ImGui::TableSetColumnIndex(int(c));
            // The header shade marks the first fixedRows rows and fixedCols columns; missing cells
            // in short rows stay blank.
            if (int(r) < fixedRows || int(c) < fixedCols) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, shade);
            if (c < cells[r].size()) ImGui::TextUnformatted(cells[r][c].c_str());
        }
    }
    ImGui::EndTable();
}

// There is no key repeat, so a held key reports one press.
bool EnterPressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false); }

bool EscapePressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

}  // namespace lumeno::platform::form
