#include "updater/hosts.h"

#include <dirent.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "platform/encoding.h"
#include "platform/host.h"
#include "platform/ui.h"
#include "platform/updater_window.h"
#include "platform/video.h"

namespace lumeno::updater {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

constexpr int kClientWidth = 272;
constexpr int kClientHeight = 177;

enum Clicked { None, Update, Write, End };

void DrawForm(const TCheckForm& form, Clicked* clicked) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##form", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // The form's layout is in pixels for a 12-pixel font; the UI font is larger.
    ImGui::SetWindowFontScale(12.0f / ImGui::GetFontSize());
    ImGui::SetCursorPos(ImVec2(8, 8));
    ImGui::TextUnformatted(form.Label1().c_str());
    ImGui::SetCursorPos(ImVec2(32, 32));
    ImGui::BeginDisabled(!form.BtUpdateEnabled());
    if (ImGui::Button("アップデート", ImVec2(200, 25))) *clicked = Update;
    ImGui::EndDisabled();
    ImGui::SetCursorPos(ImVec2(32, 96));
    if (ImGui::Button("書き込み先を指定してアップデート", ImVec2(200, 25))) *clicked = Write;
    ImGui::SetCursorPos(ImVec2(32, 136));
    if (ImGui::Button("終了", ImVec2(200, 25))) *clicked = End;
    // BtUpdate is the default button: Enter presses it unless another button has the keyboard focus.
    if (*clicked == None && form.BtUpdateEnabled() && !ImGui::IsAnyItemFocused() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false))
        *clicked = Update;
    ImGui::End();
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SubFolders(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.empty() || name[0] == '.') continue;
            if (IsFolder(dir + (dir.back() == '/' ? "" : "/") + name)) out.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir + (dir.back() == '/' ? "" : "/") + name;
}

std::string Parent(const std::string& dir) {
    size_t slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

MsgResult ShowBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon) {
    int defaultButton = platform::Headless() && buttons == MsgButtons::RetryCancel ? 1 : 0;
    return platform::MessageBox(platform::ToCp932(text), platform::ToCp932(caption), buttons, icon, defaultButton);
}

MsgResult HeadlessHost::Box(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon) {
    return ShowBox(text, caption, buttons, icon);
}

bool HeadlessHost::ChooseFolder(const std::string& title, std::string* folder) {
    if (target_.empty()) return false;
    *folder = target_;
    return true;
}

MsgResult WindowHost::Box(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon) {
    // A message box is its own window elsewhere; here the small window grows to hold it meanwhile.
    if (ImGui::GetCurrentContext() && ImGui::GetFont()) {
        ImFont* font = ImGui::GetFont();  // measured at the font's own size, as the box draws it
        ImVec2 t = font->CalcTextSizeA(font->FontSize, 10000.0f, 0.0f, text.c_str());
        platform::SetWindowClientSize(std::max(320, int(t.x) + 90), int(t.y) + 120);
    }
    MsgResult r = ShowBox(text, caption, buttons, icon);
    platform::SetWindowClientSize(kClientWidth, kClientHeight);
    return r;
}

void WindowHost::LabelChanged(const std::string&) {
    if (!form_) return;
    Clicked ignored = None;
    platform::RunModal([&]() {
        DrawForm(*form_, &ignored);
        return false;  // one frame, so that the new text shows before the copying starts
    });
}

bool WindowHost::ChooseFolder(const std::string& title, std::string* folder) {
    const char* home = std::getenv("HOME");
    std::string cur = home && IsFolder(home) ? home : "/";
    std::string edit = cur;
    std::vector<std::string> dirs = SubFolders(cur);
    int selected = -1;
    int result = 0;  // 1 chosen, 2 cancelled
    platform::SetWindowClientSize(560, 420);
    bool alive = platform::RunModal([&]() {
        ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##browse", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(title.c_str());
        std::string go;
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputText("##path", &edit, ImGuiInputTextFlags_EnterReturnsTrue) && IsFolder(edit)) go = edit;
        ImGui::BeginChild("##folders", ImVec2(0, -36), true);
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
        if (ImGui::Button("キャンセル", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            result = 2;
        ImGui::End();
        if (!go.empty()) {
            cur = go;
            edit = cur;
            dirs = SubFolders(cur);
            selected = -1;
        }
        return result == 0;
    });
    platform::SetWindowClientSize(kClientWidth, kClientHeight);
    if (!alive || result != 1) return false;
    *folder = selected >= 0 && selected < int(dirs.size()) ? Join(cur, dirs[selected]) : cur;
    return true;
}

bool RunWindow(TCheckForm* form, WindowHost* host) {
    host->form_ = form;
    if (!platform::CreateMainWindow(kClientWidth, kClientHeight, platform::ToCp932(form->Caption())) ||
        !platform::UiAvailable())
        return false;
    // The window's event pump, which turns SIGTERM into a close, is not used here: the modal loops
    // are. Ending at once is safe, since nothing is replaced before it was written and verified.
    std::signal(SIGTERM, SIG_DFL);
    platform::SetWindowTitle(platform::ToCp932(form->Caption()));
    while (!host->closed_) {
        Clicked clicked = None;
        // Handlers run outside the frame: their message boxes open frames of their own.
        if (!platform::RunModal([&]() {
                DrawForm(*form, &clicked);
                return clicked == None;
            }))
            break;  // the window was closed
        switch (clicked) {
        case Update: form->BtUpdateClick(); break;
        case Write: form->BtWriteClick(); break;
        case End: form->BtEndClick(); break;
        case None: break;
        }
    }
    platform::DestroyMainWindow();
    return true;
}

}  // namespace lumeno::updater
