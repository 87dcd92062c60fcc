#pragma once
// Pieces the in-process engine test fixtures share: a temporary game folder as the working
// directory, the headless host, the interpreter's global state reset, script error reports collected
// instead of shown, and the sprite slots, display device and layered pictures of the drawing tests.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_writer.h"

namespace lumeno::testing {

// Makes the subfolders of the game folder `dir` and moves the working directory into it.
inline void EnterGameFolder(const std::filesystem::path& dir, std::initializer_list<const char*> subdirs) {
    for (const char* sub : subdirs) std::filesystem::create_directories(dir / sub);
    std::filesystem::current_path(dir);
}

// Moves the working directory back to `old` and removes the game folder `dir`.
inline void LeaveGameFolder(const std::filesystem::path& old, const std::filesystem::path& dir) {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

// The headless host; `audioOut`, when given, is the WAVE file the sound device writes its mix to.
inline void StartHeadlessHost(const std::string& audioOut = "") {
    lumeno::platform::HostOptions opt;
    opt.headless = true;
    if (!audioOut.empty()) opt.audioOut = audioOut;
    lumeno::platform::InitHost(opt);
}

// Default script hooks, with every script error report collected in `reports` (UTF-8) instead of
// shown; a report containing `ignore` (when given) is dropped.
inline void CollectErrorReports(std::vector<std::string>& reports, const std::string& ignore = "") {
    lumeno::Hooks() = lumeno::ScriptHooks();
    lumeno::Hooks().errorDialog = [&reports, ignore](const std::string& lineField, const std::string& memo) {
        std::string text = lumeno::platform::ToUtf8(lineField + "\n" + memo);
        if (ignore.empty() || text.find(ignore) == std::string::npos) reports.push_back(text);
    };
}

// How many collected reports contain `utf8`.
inline int CountReports(const std::vector<std::string>& reports, const std::string& utf8) {
    int n = 0;
    for (auto& r : reports)
        if (r.find(utf8) != std::string::npos) ++n;
    return n;
}

// The interpreter's globals as a fresh game has them: runtime, defined words, the read list (unless
// `clearReadList` is false), auto and skip modes off, default settings.
inline void ResetScriptGlobals(bool clearReadList = true) {
    lumeno::Runtime() = lumeno::ScriptRuntime();
    lumeno::DefinedWords().Clear();
    if (clearReadList) lumeno::ReadList().Clear();
    lumeno::Modes().autoMode = lumeno::Modes().skipMode = false;
    lumeno::Settings() = lumeno::SettingsStore();
}

// Every sprite slot of the engine filled with an empty sprite kept in `pool`.
inline void FillSpriteSlots(std::vector<std::unique_ptr<Sprite>>& pool) {
    for (int i = 0; i < lumeno::kSpriteCount; ++i) {
        pool.push_back(std::make_unique<Sprite>());
        lumeno::Engine().sprites[i] = pool.back().get();
    }
}

// The software display device in `dib`, made the engine's; false when it could not be made.
inline bool StartSoftwareDisplay(std::unique_ptr<DisplayDevice>& dib) {
    lumeno::Engine().renderMode = lumeno::RenderMode::Software;
    dib = std::make_unique<DisplayDevice>();
    if (!dib->Create(nullptr, 1)) return false;
    lumeno::Engine().display = dib.get();
    return true;
}

// A layered picture "cg/<name>.psd" under `dir`, one layer a frame.
inline void WriteLayered(const std::filesystem::path& dir, const std::string& name, int w, int h,
                         const std::vector<std::vector<uint32_t>>& frames) {
    std::vector<lumeno::tools::PsdLayer> layers;
    for (size_t k = 0; k < frames.size(); ++k) layers.push_back({0, 0, w, h, frames[k], "f" + std::to_string(k)});
    lumeno::pack::WriteWholeFile((dir / "cg" / (name + ".psd")).string(), lumeno::tools::WritePsd(w, h, layers, {}));
}

}  // namespace lumeno::testing
