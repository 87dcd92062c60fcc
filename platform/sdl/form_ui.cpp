/*
 * Draws the engine's forms with ImGui, converting each CP932 string to UTF-8 for display and
 * edited text back to CP932. Begin opens a fixed-size window, centred on the display each frame,
 * and must be paired with End, just as BeginGroup is paired with EndGroup. Each other call places
 * one control in the window opened last. Controls return true in the frame they are used, so
 * callers poll them once per frame.
 */
#include "platform/form_ui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "platform/encoding.h"

namespace lumeno::platform::formui {

void Begin(const std::string& caption, int width, int height) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // the client area is the form's size; the title bar comes on top of it
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height) + ImGui::GetFrameHeight()), ImGuiCond_Always);
    // The part after ## only goes into the ImGui ID, so it is built from the raw caption while the
    // visible title is the UTF-8 form.
    std::string title = ToUtf8(caption) + "##form" + caption;
    ImGui::Begin(title.c_str(), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
    // the forms were laid out for a dialog font smaller than the UI's own
    ImGui::SetWindowFontScale(0.8f);
}

void End() { ImGui::End(); }

void Text(const std::string& text) { ImGui::TextUnformatted(ToUtf8(text).c_str()); }

void SameLine(float x) { ImGui::SameLine(x); }

void Spacing() { ImGui::Spacing(); }

void BeginGroup(const std::string& caption, int width, int height) {
    ImGui::BeginChild((ToUtf8(caption) + "##group").c_str(), ImVec2(float(width), float(height)), true);
    ImGui::TextUnformatted(ToUtf8(caption).c_str());
    ImGui::Separator();
}

void EndGroup() { ImGui::EndChild(); }

bool Edit(const std::string& label, const char* id, std::string& text, int width, bool readOnly) {
    if (!label.empty()) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(ToUtf8(label).c_str());
        ImGui::SameLine();
    }
    std::string utf8 = ToUtf8(text);
    ImGui::SetNextItemWidth(float(width));
    ImGuiInputTextFlags flags = readOnly ? ImGuiInputTextFlags_ReadOnly : 0;
    // The text is converted afresh each frame; only a real edit of a writable field is written
    // back as CP932 and reported.
    if (ImGui::InputText(id, &utf8, flags) && !readOnly) {
        text = ToCp932(utf8);
        return true;
    }
    return false;
}

void Memo(const char* id, const std::vector<std::string>& lines, int width, int height) {
    ImGui::BeginChild(id, ImVec2(float(width), float(height)), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    for (const std::string& l : lines) ImGui::TextUnformatted(ToUtf8(l).c_str());
    ImGui::EndChild();
}

bool Button(const std::string& caption, int width) {
    // As in Begin, the ID suffix is the raw caption.
    return ImGui::Button((ToUtf8(caption) + "##" + caption).c_str(), ImVec2(float(width), 0));
}

void Grid(const char* id, const std::vector<std::vector<std::string>>& cells, int fixedRows, int fixedCols, int cellW,
          int cellH) {
    size_t cols = 0;
    for (const auto& row : cells) cols = std::max(cols, row.size());
    if (cols == 0) return;
    ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX;
    // wider than the window: the grid scrolls sideways
    const float pad = ImGui::GetStyle().CellPadding.x;
    // Each column takes its width, both paddings and a border pixel: cellW 40 with padding 4 over
    // 3 columns gives 49 * 3 + 2 = 149, cut to the space left in the window.
    float w = std::min((float(cellW) + 2.0f * pad + 1.0f) * float(cols) + 2.0f, ImGui::GetContentRegionAvail().x);
    float rowH = std::max(float(cellH), ImGui::GetTextLineHeight()) + 2.0f * ImGui::GetStyle().CellPadding.y + 1.0f;
    // The height covers every row and leaves room for the sideways scrollbar below them.
    float h = rowH * float(cells.size()) + ImGui::GetStyle().ScrollbarSize + 4.0f;
    if (!ImGui::BeginTable(id, int(cols), flags, ImVec2(w, h))) return;
    for (size_t c = 0; c < cols; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, float(cellW));
    const ImU32 shade = ImGui::GetColorU32(ImGuiCol_TableHeaderBg);
    for (size_t r = 0; r < cells.size(); ++r) {
        ImGui::TableNextRow(0, float(cellH));
        for (size_t c = 0; c < cols; ++c) {
            ImGui::TableSetColumnIndex(int(c));
            // Cells in the first fixedRows rows or fixedCols columns get the header shade; rows
            // shorter than the widest stay blank past their end.
            if (int(r) < fixedRows || int(c) < fixedCols) ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, shade);
            if (c < cells[r].size()) ImGui::TextUnformatted(ToUtf8(cells[r][c]).c_str());
        }
    }
    ImGui::EndTable();
}

// Passing false turns off key repeat, so holding the key reports one press.
bool EnterPressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false); }

bool EscapePressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

}  // namespace lumeno::platform::formui
