// Message boxes: drawn with ImGui over the scene in a window, answered from the input file headless.
#include "platform/dialog.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/encoding.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"
#include "platform/ui.h"

namespace lumeno::platform {
namespace {

struct Choice {
    MsgResult result;
    const char* label;  // UTF-8
    const char* answer;
    int key;  // SDL scancode of the access key
};

std::vector<Choice> ChoicesOf(MsgButtons b) {
    switch (b) {
    case MsgButtons::Ok: return {{MsgResult::Ok, "OK", "ok", SDL_SCANCODE_O}};
    case MsgButtons::OkCancel:
        return {{MsgResult::Ok, "OK", "ok", SDL_SCANCODE_O}, {MsgResult::Cancel, "キャンセル", "cancel", SDL_SCANCODE_ESCAPE}};
    case MsgButtons::YesNo:
        return {{MsgResult::Yes, "はい(&Y)", "yes", SDL_SCANCODE_Y}, {MsgResult::No, "いいえ(&N)", "no", SDL_SCANCODE_N}};
    case MsgButtons::YesNoCancel:
        return {{MsgResult::Yes, "はい(&Y)", "yes", SDL_SCANCODE_Y},
                {MsgResult::No, "いいえ(&N)", "no", SDL_SCANCODE_N},
                {MsgResult::Cancel, "キャンセル", "cancel", SDL_SCANCODE_ESCAPE}};
    case MsgButtons::RetryCancel:
        return {{MsgResult::Retry, "再試行(&R)", "retry", SDL_SCANCODE_R}, {MsgResult::Cancel, "キャンセル", "cancel", SDL_SCANCODE_ESCAPE}};
    }
    return {{MsgResult::Ok, "OK", "ok", SDL_SCANCODE_O}};
}

std::string Label(const char* withAmp) {
    // "&Y" marks the access key as in the classic dialogs; shown without the ampersand
    std::string s;
    for (const char* p = withAmp; *p; ++p)
        if (*p != '&') s += *p;
    return s;
}

std::string Lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string TakeQueuedAnswer() { return TakeScriptedAnswer(FrameNumber()); }

void ReportBeforeWindow(const std::string& text, const std::string& caption, const std::string& plainText) {
    LogReport(caption, text);
    if (Headless() || Verbose()) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, ToUtf8(caption).c_str(), plainText.c_str(), nullptr);
}

MsgResult MessageBox(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                     int defaultButton) {
    std::vector<Choice> choices = ChoicesOf(buttons);
    if (defaultButton < 0 || defaultButton >= int(choices.size())) defaultButton = 0;
    int picked = defaultButton;
    if (!UiAvailable()) {
        // A report with only OK has nothing to ask, so it leaves the queued answer to the next question.
        std::string a = choices.size() > 1 ? Lower(TakeQueuedAnswer()) : "";
        for (int i = 0; i < int(choices.size()); ++i)
            if (!a.empty() && a == choices[i].answer) picked = i;
        if (a.empty() && choices.size() > 1) {
            // no answer line: the pad lines the player pressed in the box
            int cancel = int(choices.size()) - 1;
            int p = TakeScriptedPadChoice(int(choices.size()), defaultButton, cancel);
            if (p >= 0) picked = p;
        }
    } else {
        std::string captionU = ToUtf8(caption), textU = ToUtf8(text);
        // Escape answers as the box's cancelling button would (Cancel, else No; OK alone is its own);
        // Return and Space press the focused button.
        int cancel = 0;
        for (int i = 0; i < int(choices.size()); ++i)
            if (choices[i].result == MsgResult::Cancel || (choices[i].result == MsgResult::No && cancel == 0)) cancel = i;
        static int boxes = 0;
        const int serial = ++boxes % 4;
        bool first = true;
        int chosen = -1, focused = defaultButton;
        RunModal([&]() {
            ImGuiIO& io = ImGui::GetIO();
            ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                                    ImVec2(0.5f, 0.5f));
            // A box of its own name: the box before it (the same caption and buttons) would lend its
            // keyboard focus to this one's first pass.
            std::string title = captionU + "##msgbox" + std::to_string(serial);
            ImGui::SetNextWindowFocus();
            ImGui::Begin(title.c_str(), nullptr,
                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);
            const char* mark = nullptr;
            ImVec4 colour(1, 1, 1, 1);
            switch (icon) {
            case MsgIcon::Error: mark = "×"; colour = ImVec4(0.95f, 0.3f, 0.3f, 1); break;
            case MsgIcon::Warning: mark = "！"; colour = ImVec4(0.95f, 0.8f, 0.2f, 1); break;
            case MsgIcon::Information: mark = "ｉ"; colour = ImVec4(0.4f, 0.6f, 1.0f, 1); break;
            case MsgIcon::Question: mark = "？"; colour = ImVec4(0.4f, 0.6f, 1.0f, 1); break;
            default: break;
            }
            if (mark) {
                ImGui::TextColored(colour, "%s", mark);
                ImGui::SameLine();
            }
            // long reports wrap within the box instead of running off the screen
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(640.0f, io.DisplaySize.x * 0.8f));
            ImGui::TextUnformatted(textU.c_str());
            ImGui::PopTextWrapPos();
            ImGui::Spacing();
            for (int i = 0; i < int(choices.size()); ++i) {
                if (i) ImGui::SameLine();
                std::string l = Label(choices[i].label);
                if (ImGui::Button(l.c_str(), ImVec2(96, 0))) chosen = i;
                if (i == defaultButton && first) {
                    ImGui::SetItemDefaultFocus();
                    ImGui::SetKeyboardFocusHere(-1);
                }
                if (!first && ImGui::IsItemFocused()) focused = i;
                if (ImGui::IsKeyPressed(choices[i].key, false)) chosen = i;
            }
            if (chosen < 0 && ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, false)) chosen = cancel;
            // (a key of the box's first pass comes before the focus has moved to the default button)
            if (chosen < 0 && (ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, false) || ImGui::IsKeyPressed(SDL_SCANCODE_KP_ENTER, false) ||
                               ImGui::IsKeyPressed(SDL_SCANCODE_SPACE, false)))
                chosen = focused;
            first = false;
            ImGui::End();
            return chosen < 0;
        });
        if (chosen >= 0) picked = chosen;
        else picked = cancel;  // window closed during the box: the cancelling answer
    }
    LogReport(caption, text, choices.size() > 1 ? choices[picked].answer : "");
    return choices[picked].result;
}

}  // namespace lumeno::platform
