#include "platform/ui_widgets.h"

#include <imgui.h>

#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/host.h"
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
    LogReport(ToCp932("ポップアップメニュー"), ToCp932(listed), chosen < 0 ? "cancel" : answer);
    return chosen;
}

}  // namespace

int PopupMenu(const std::vector<MenuEntry>& entries) {
    if (!UiAvailable()) return AnsweredPopupMenu(entries);
    int chosen = -1;
    bool first = true;
    ImVec2 at;
    RunModal([&]() {
        if (first) {
            at = ImGui::GetIO().MousePos;
            ImGui::OpenPopup("##lumeno_popup");
            first = false;
        }
        ImGui::SetNextWindowPos(at, ImGuiCond_Appearing);
        if (!ImGui::BeginPopup("##lumeno_popup")) return false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].separatorBefore) ImGui::Separator();
            ImGui::PushID(int(i));
            if (ImGui::MenuItem(entries[i].caption.c_str(), nullptr, entries[i].checked, entries[i].enabled)) {
                chosen = int(i);
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
        return true;
    });
    return chosen;
}

}  // namespace lumeno::platform
