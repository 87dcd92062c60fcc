/*
 * Builds a temporary game folder named by process id with "scr" and "cg" subfolders, writes five
 * pictures into it, and points the global engine at a headless host, an event pump, a filled
 * sprite pool, a software display and the fixture's own interpreter and state record. Run writes a
 * UTF-8 body as a CP932 script and steps it. Each frame the installed driver presents adds one to
 * frames and calls onFrame. TearDown drops every engine pointer into the pool, the display and the
 * interpreter before those objects are destroyed, then returns to the previous working directory.
 */
#pragma once
// A game folder with pictures, an interpreter bound to its own state record, a pool of 400 sprites
// and a software display device. Every presented frame is counted and can be inspected; script
// error reports are collected (UTF-8).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/scene/layer_commands.h"
#include "engine/scene/layer_state.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_driver.h"

namespace scenetest {

namespace fs = std::filesystem;
using lumeno::Engine;

// Pixel values that tell the pictures apart when compared with pixels read back by Frame.
constexpr uint32_t kRed = 0xFFC80000u, kBlue = 0xFF0000C8u, kGreen = 0xFF00A000u;

// Casting w to size_t makes the product size_t arithmetic; Solid(1024, 600, c) gives 614400 copies
// of c in row order.
inline std::vector<uint32_t> Solid(int w, int h, uint32_t c) { return std::vector<uint32_t>(size_t(w) * h, c); }

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The process id keeps test processes that run at the same time in separate folders;
        // remove_all clears whatever a run with the same id left there.
        dir_ = fs::temp_directory_path() / ("lumeno_scene_" + std::to_string(lumeno::platform::ProcessId()));
        fs::remove_all(dir_);
        lumeno::testing::EnterGameFolder(dir_, {"scr", "cg"});
        lumeno::testing::StartHeadlessHost();
        lumeno::platform::ClearInputScript();
        lumeno::testing::CollectErrorReports(reports);
        // Only the error number is kept; the message text is dropped.
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { systemErrors.push_back(n); });
        lumeno::testing::ResetScriptGlobals(/*clearReadList=*/false);
        lumeno::Settings().Display.DrawWait = 4;
        // Hooks and tone presets are global, so anything an earlier test set is reset here.
        lumeno::scene::Callbacks() = lumeno::scene::SceneHooks();
        lumeno::scene::ResetTonePresets();
        auto& e = Engine();
        e.closing = e.titleRequested = false;
        // Null archive pointers keep an archive from an earlier test from staying attached.
        e.scrArc = e.cgArc = e.wavArc = nullptr;
        e.hasVectorUnit = true;
        e.processMessages = [] {
            lumeno::platform::Event ev;
            // NextScriptedEvent is called until it returns false, so every event due at the
            // current frame number is consumed and discarded.
            while (lumeno::platform::NextScriptedEvent(lumeno::platform::FrameNumber(), &ev)) {
            }
        };
        lumeno::InputHeld = lumeno::InputEvents = 0;
        lumeno::testing::FillSpriteSlots(pool);
        // On failure ASSERT_TRUE returns from SetUp, so the interpreter, the frame driver and the
        // pictures are not set up.
        ASSERT_TRUE(lumeno::testing::StartSoftwareDisplay(dib));
        e.script = &cs;
        lumeno::testing::InstallDriver<lumeno::FrameDriver>([this] {
            dib->PresentFrame(1, 1, 1);
            lumeno::platform::FramePresented(nullptr, 0, 0, 0);
            ++frames;
            if (onFrame) onFrame();
        });
        lumeno::scene::RegisterSceneCommands();
        state.Create();
        WritePictures();
    }

    void TearDown() override {
        auto& e = Engine();
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::scene::Callbacks() = lumeno::scene::SceneHooks();
        lumeno::SetSystemErrorSink(nullptr);
        lumeno::platform::ClearInputScript();
        e.processMessages = nullptr;
        lumeno::SetFrameDriver(nullptr);
        e.script = nullptr;
        e.display = nullptr;
        // Clearing every slot first means the engine holds no dangling pointers once pool.clear
        // frees the sprites.
        for (auto& s : e.sprites) s = nullptr;
        pool.clear();
        dib.reset();
        lumeno::InputHeld = lumeno::InputEvents = 0;
        lumeno::testing::LeaveGameFolder(old_, dir_);
    }

    void WritePicture(const std::string& name, int w, int h, const std::vector<uint32_t>& px) {
        lumeno::pack::WriteWholeFile((dir_ / "cg" / (name + ".bmp")).string(), lumeno::tools::WriteBmp24(w, h, px));
    }
    void WriteLayered(const std::string& name, int w, int h, const std::vector<std::vector<uint32_t>>& frames) {
        lumeno::testing::WriteLayered(dir_, name, w, h, frames);
    }

    // The backgrounds match the 1024 by 600 buffer that Frame reads; the character pictures are
    // smaller.
    void WritePictures() {
        WritePicture("bgA", 1024, 600, Solid(1024, 600, kRed));
        WritePicture("bgB", 1024, 600, Solid(1024, 600, kBlue));
        WriteLayered("chA", 200, 300, {Solid(200, 300, kGreen)});
        WriteLayered("chB", 200, 300, {Solid(200, 300, 0xFFFFFFFFu)});
        WriteLayered("chC", 100, 100, {Solid(100, 100, 0xFF808080u)});
    }

    // Runs a script (UTF-8) to its end; false when a step returned false.
    bool Run(const std::string& body) {
        // Lines end with CR LF; nothing follows the last word, so stepping stops before the end of
        // the script (an ended script idles and presents frames of its own).
        std::string text;
        for (char c : body) {
            // "a\nb" becomes "a\r\nb"; a body that already uses CR LF ends up with two CRs before
            // each LF.
            if (c == '\n') text += '\r';
            text += c;
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
        std::ofstream f("scr/t.scr", std::ios::binary);
        // The 'N' marker comes first, followed by the body converted to CP932.
        f << 'N' << lumeno::platform::ToCp932(text);
        f.close();
        state.SetScriptName("t");
        lumeno::Runtime().endReportArmed = false;
        if (!cs.Load("scr\\t.scr", &state, 1)) return false;
        // If the limit of 10000 steps is reached before the end, the loop stops and Run still
        // returns true, so a looping script does not fail Run.
        for (int i = 0; i < 10000 && cs.pos < cs.size; ++i)
            if (!cs.Step()) return false;
        return true;
    }

    int Reported(const std::string& utf8) const { return lumeno::testing::CountReports(reports, utf8); }

    // The slot's pointer is dereferenced without a check, so the slot must be filled.
    Sprite& Sp(int slot) { return *Engine().sprites[slot]; }
    std::string Name(int slot) { return Sp(slot).IsLoaded() ? Sp(slot).GetName() : ""; }
    lumeno::scene::LayerRecord Rec(int i) { return lumeno::scene::LayerRecord(state, i); }

    // The composed frame now (the last presented one).
    std::vector<uint32_t> Frame() {
        std::vector<uint32_t> px(1024 * 600);
        // The stride is 1024 pixels of 4 bytes, which is 4096 bytes per row.
        dib->ReadFrame(px.data(), 1024 * 4);
        return px;
    }

    // Owns the sprites whose raw pointers the engine's sprite slots hold.
    std::vector<std::unique_ptr<Sprite>> pool;
    std::unique_ptr<DisplayDevice> dib;
    lumeno::GameState state;
    Interpreter cs;
    int frames = 0;
    std::function<void()> onFrame;
    std::vector<std::string> reports;
    std::vector<int> systemErrors;

private:
    // old_ is restored in TearDown; dir_ is the folder that LeaveGameFolder is given.
    fs::path old_, dir_;
};

}  // namespace scenetest
