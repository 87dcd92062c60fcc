/*
 * Draws the updater's full-window form, measures text in the UI font, and runs a modal folder
 * browser, all with ImGui. DrawUpdaterForm reports a click only by writing to its out-parameter.
 * BrowseForFolder keeps the current folder, its sorted subfolders and the selection in locals that
 * the RunModal frame lambda captures and updates. A folder change chosen during a frame is applied
 * only after that frame's window has ended.
 */
#include "platform/updater_window.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <vector>

#include "platform/file.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/ui.h"

namespace lumeno::platform {
namespace {

bool IsFolder(const std::string& path) { return GetPathInfo(path).isFolder; }

std::string Join(const std::string& dir, const std::string& name) {
    // Adds a slash only when dir lacks one, so "/" and "usr" give "/usr" and "/home" and "a" give
    // "/home/a".
    return dir + (dir.back() == '/' ? "" : "/") + name;
}

std::vector<std::string> SubFolders(const std::string& dir) {
    std::vector<std::string> out;
    for (const std::string& name : ListFolder(dir))
        if (!name.empty() && name[0] != '.' && IsFolder(Join(dir, name))) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Parent(const std::string& dir) {
    // The search starts before the last character, so a trailing slash is ignored. For
    // "/home/user" it finds the slash at 5 and gives "/home". For "/home" it finds 0 and gives
    // "/".
    size_t slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

void SetWindowClientSize(int width, int height) {
    SDL_Window* w = sdl::Window();
    if (!w) return;
    SDL_SetWindowSize(w, width, height);
    // The window is re-centred because its old position no longer fits the new size.
    SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void DrawUpdaterForm(const UpdaterFormView& view, UpdaterButton* clicked) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##form", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // The form's layout is in pixels for a 12-pixel font; the UI font is larger.
    ImGui::SetWindowFontScale(12.0f / ImGui::GetFontSize());
    ImGui::SetCursorPos(ImVec2(8, 8));
    ImGui::TextUnformatted(view.label.c_str());
    ImGui::SetCursorPos(ImVec2(32, 32));
    ImGui::BeginDisabled(!view.updateEnabled);
    // Only a press writes to clicked, so the caller must set it to None beforehand; the Enter test
    // below depends on that.
    if (ImGui::Button(view.updateCaption.c_str(), ImVec2(200, 25))) *clicked = UpdaterButton::Update;
    ImGui::EndDisabled();
    ImGui::SetCursorPos(ImVec2(32, 96));
    if (ImGui::Button(view.writeCaption.c_str(), ImVec2(200, 25))) *clicked = UpdaterButton::Write;
    ImGui::SetCursorPos(ImVec2(32, 136));
    if (ImGui::Button(view.endCaption.c_str(), ImVec2(200, 25))) *clicked = UpdaterButton::End;
    // Enter acts as Update only when no widget has focus, so Enter on a focused button is left to
    // that button. Passing false ignores key repeat.
    if (*clicked == UpdaterButton::None && view.updateEnabled && !ImGui::IsAnyItemFocused() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
        *clicked = UpdaterButton::Update;
    ImGui::End();
}

bool MeasureUiText(const std::string& text, int* width, int* height) {
    if (!ImGui::GetCurrentContext() || !ImGui::GetFont()) return false;
    ImFont* font = ImGui::GetFont();  // measured at the font's own size, as the box draws it
    // The size is taken at the font's own size, so SetWindowFontScale has no effect here. A wrap
    // width of 0 means no wrapping.
    ImVec2 t = font->CalcTextSizeA(font->FontSize, 10000.0f, 0.0f, text.c_str());
    *width = int(t.x);
    *height = int(t.y);
    return true;
}

bool BrowseForFolder(const std::string& title, const std::string& start, const std::string& cancelCaption,
                     std::string* folder) {
    // A start that is not a folder falls back to the root.
    std::string cur = IsFolder(start) ? start : "/";
    std::string edit = cur;
    std::vector<std::string> dirs = SubFolders(cur);
    int selected = -1;
    int result = 0;  // 1 chosen, 2 cancelled
    bool alive = RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##browse", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(title.c_str());
        std::string go;
        ImGui::SetNextItemWidth(-1);
        // A typed path is used only when Enter is pressed and the path is an existing folder.
        if (ImGui::InputText("##path", &edit, ImGuiInputTextFlags_EnterReturnsTrue) && IsFolder(edit)) go = edit;
        ImGui::BeginChild("##folders", ImVec2(0, -36), true);
        // The ".." entry is hidden at the root and moves up only on a double click.
        if (cur != "/" && ImGui::Selectable("..", false, ImGuiSelectableFlags_AllowDoubleClick) &&
            ImGui::IsMouseDoubleClicked(0))
            go = Parent(cur);
        for (int i = 0; i < int(dirs.size()); ++i) {
            if (ImGui::Selectable(dirs[i].c_str(), selected == i, ImGuiSelectableFlags_AllowDoubleClick)) {
                selected = i;
                if (ImGui::IsMouseDoubleClicked(0)) go = Join(cur, dirs[i]);
            }
        }
        ImGui::EndChild();
        if (ImGui::Button("OK", ImVec2(96, 0))) result = 1;
        ImGui::SameLine();
        if (ImGui::Button(cancelCaption.c_str(), ImVec2(96, 0)) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            result = 2;
        ImGui::End();
        // The new folder is applied after End so the list never changes while it is being drawn;
        // the selection is reset because its indices belong to the old list.
        if (!go.empty()) {
            cur = go;
            edit = cur;
            dirs = SubFolders(cur);
            selected = -1;
        }
        // Returning false ends the modal once OK or Cancel has set result.
        return result == 0;
    });
    // A selected subfolder takes precedence over the folder being shown. If the modal ended for
    // any other reason, nothing is returned.
    if (!alive || result != 1) return false;
    *folder = selected >= 0 && selected < int(dirs.size()) ? Join(cur, dirs[selected]) : cur;
    return true;
}

}  // namespace lumeno::platform
