#include "updater/hosts.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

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

platform::UpdaterFormView FormView(const UpdateCheckDialog& form) {
    platform::UpdaterFormView v;
    v.label = form.Label1();
    v.updateCaption = "アップデート";
    v.writeCaption = "書き込み先を指定してアップデート";
    v.endCaption = "終了";
    v.updateEnabled = form.BtUpdateEnabled();
    return v;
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
    int w, h;
    if (platform::MeasureUiText(text, &w, &h)) platform::SetWindowClientSize(std::max(320, w + 90), h + 120);
    MsgResult r = ShowBox(text, caption, buttons, icon);
    platform::SetWindowClientSize(kClientWidth, kClientHeight);
    return r;
}

void WindowHost::LabelChanged(const std::string&) {
    if (!form_) return;
    platform::UpdaterButton ignored = platform::UpdaterButton::None;
    platform::RunModal([&]() {
        platform::DrawUpdaterForm(FormView(*form_), &ignored);
        return false;  // one frame, so that the new text shows before the copying starts
    });
}

bool WindowHost::ChooseFolder(const std::string& title, std::string* folder) {
    const char* home = std::getenv("HOME");
    platform::SetWindowClientSize(560, 420);
    bool chosen = platform::BrowseForFolder(title, home ? home : "/", "キャンセル", folder);
    platform::SetWindowClientSize(kClientWidth, kClientHeight);
    return chosen;
}

bool RunWindow(UpdateCheckDialog* form, WindowHost* host) {
    host->form_ = form;
    if (!platform::CreateMainWindow(kClientWidth, kClientHeight, platform::ToCp932(form->Caption())) ||
        !platform::UiAvailable())
        return false;
    // The window's event pump, which turns SIGTERM into a close, is not used here: the modal loops
    // are. Ending at once is safe, since nothing is replaced before it was written and verified.
    std::signal(SIGTERM, SIG_DFL);
    platform::SetWindowTitle(platform::ToCp932(form->Caption()));
    while (!host->closed_) {
        platform::UpdaterButton clicked = platform::UpdaterButton::None;
        // Handlers run outside the frame: their message boxes open frames of their own.
        if (!platform::RunModal([&]() {
                platform::DrawUpdaterForm(FormView(*form), &clicked);
                return clicked == platform::UpdaterButton::None;
            }))
            break;  // the window was closed
        switch (clicked) {
        case platform::UpdaterButton::Update: form->BtUpdateClick(); break;
        case platform::UpdaterButton::Write: form->BtWriteClick(); break;
        case platform::UpdaterButton::End: form->BtEndClick(); break;
        case platform::UpdaterButton::None: break;
        }
    }
    platform::DestroyMainWindow();
    return true;
}

}  // namespace lumeno::updater
