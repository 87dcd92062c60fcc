#pragma once
// The two homes of the updater's form: its window (Dear ImGui over the platform window) and the
// headless run for scripts and tests (message boxes answered from --input and logged).
#include <string>

#include "updater/check_form.h"

namespace lumeno::updater {

// A message box with UTF-8 texts through the platform's boxes (which log every box). Headless runs
// answer an unanswered retry box with Cancel, so a script never loops on a running game.
platform::MsgResult ShowBox(const std::string& text, const std::string& caption, platform::MsgButtons buttons,
                            platform::MsgIcon icon);

class HeadlessHost : public FormHost {
public:
    // `target` answers the folder browser ("" = cancelled).
    explicit HeadlessHost(std::string target) : target_(std::move(target)) {}
    platform::MsgResult Box(const std::string& text, const std::string& caption, platform::MsgButtons buttons,
                            platform::MsgIcon icon) override;
    void LabelChanged(const std::string&) override {}
    bool ChooseFolder(const std::string& title, std::string* folder) override;
    void CloseWindow() override { closed_ = true; }
    bool Closed() const { return closed_; }

private:
    std::string target_;
    bool closed_ = false;
};

// Shows the window and runs it until it closes. False when no window could be made.
bool RunWindow(UpdateCheckDialog* form, class WindowHost* host);

class WindowHost : public FormHost {
public:
    platform::MsgResult Box(const std::string& text, const std::string& caption, platform::MsgButtons buttons,
                            platform::MsgIcon icon) override;
    void LabelChanged(const std::string& text) override;
    bool ChooseFolder(const std::string& title, std::string* folder) override;
    void CloseWindow() override { closed_ = true; }
    bool Closed() const { return closed_; }

private:
    friend bool RunWindow(UpdateCheckDialog* form, WindowHost* host);
    UpdateCheckDialog* form_ = nullptr;
    bool closed_ = false;
};

}  // namespace lumeno::updater
