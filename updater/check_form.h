#pragma once
// The updater's window and its update sequence. Texts are UTF-8 here; message boxes get CP932.
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "updater/payload.h"

namespace lumeno::updater {

// What the build fixes. The engine's installed name and the edition come from the build (a payload may
// carry its own edition and engine name, see payload.h).
struct UpdaterConfig {
    std::string longTitle = "ソラネコ☆パレード！";
    std::string edition;
    std::string registryKey = "Software\\velmora\\ソラネコ";
    std::string registryValue = "Dir";
    std::string engineName;
    int32_t date = 20101213;  // 2010-12-13
    int32_t time = 35000;     // 03:50:00
};

// The build's own defaults (from the build configuration), before a payload overrides them.
UpdaterConfig DefaultConfig();

// Where the form shows itself: a window, or a headless run that answers from its input file.
class FormHost {
public:
    virtual ~FormHost() = default;
    virtual platform::MsgResult Box(const std::string& text, const std::string& caption,
                                    platform::MsgButtons buttons, platform::MsgIcon icon) = 0;
    // Label1 changed: show it now (let pending window messages run).
    virtual void LabelChanged(const std::string& text) = 0;
    // The folder browser; false when cancelled.
    virtual bool ChooseFolder(const std::string& title, std::string* folder) = 0;
    // The window closes; the program ends once the current handler returns.
    virtual void CloseWindow() = 0;
};

// The backup name: the target with its extension replaced by ".old" ("scr.dat" -> "scr.old").
std::string BackupName(const std::string& target);
// A folder with a separator at its end: one is appended unless it already ends with '/' or '\'.
std::string WithSeparator(const std::string& folder);

class UpdateCheckDialog {
public:
    UpdateCheckDialog(FormHost* host, const Payload* payload, UpdaterConfig config);

    void FormCreate();
    void BtUpdateClick();
    void BtWriteClick();
    void BtEndClick();

    // Runs the four writes on `folder` (which ends with a separator); true when all succeeded.
    bool UpdateSequence(const std::string& folder);
    bool WriteResource(bool reportMissing, const std::string& folder, int32_t time, int32_t date,
                       const std::string& target, const std::string& resource);

    const std::string& Caption() const { return caption_; }
    const std::string& Label1() const { return label1_; }
    bool BtUpdateEnabled() const { return btUpdateEnabled_; }
    // Whether an update sequence has completed.
    bool Updated() const { return updated_; }
    const UpdaterConfig& Config() const { return config_; }

private:
    void Error(const std::string& text);
    void SetLabel1(const std::string& text);

    FormHost* host_;
    const Payload* payload_;
    UpdaterConfig config_;
    std::string caption_;
    std::string label1_;
    bool btUpdateEnabled_ = true;
    bool updated_ = false;
};

}  // namespace lumeno::updater
