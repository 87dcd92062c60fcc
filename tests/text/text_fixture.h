/*
 * A gtest fixture that gives each text test a fresh engine in its own game folder. SetUp resets
 * the process-wide engine, message, input and script globals, attaches the sound and software
 * display devices, and installs a frame driver and message hooks that report back into the
 * fixture's fields. Tests then queue input with Input, write assets with WriteLayered and
 * WriteVoice, and execute a script with Run; each presented frame drains the scripted events due
 * for the current frame. TearDown detaches hooks and engine pointers before it releases the
 * devices and sprites they point at, then restores the working directory.
 */
#pragma once
// An interpreter in a temporary game folder with 400 sprites, a software display device, the sound
// device writing to a file, the fonts, and the real input handlers fed from scripted input lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/render_hooks.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/text/message.h"
#include "engine/text/layout.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/shell/input.h"
#include "platform/encoding.h"
#include "platform/events.h"
#include "platform/file.h"
#include "platform/headless/input_script.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_writer.h"
#include "tools/lib/wave_writer.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_driver.h"

namespace texttest {

namespace fs = std::filesystem;
using lumeno::Engine;

// The message window of most tests: origin (100, 400), text at (+20, 30), 10 columns, 3 rows.
constexpr const char* kWindow = "window 0 100 400 824 150 20 30 10 3 NULL 0 0\r\n";

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        // The folder name carries the process id so parallel test processes get separate folders,
        // and remove_all clears anything left by an earlier run with the same id.
        dir_ = fs::temp_directory_path() / ("lumeno_text_" + std::to_string(lumeno::platform::ProcessId()));
        fs::remove_all(dir_);
        lumeno::testing::EnterGameFolder(dir_, {"scr", "cg", "wav"});
        lumeno::testing::StartHeadlessHost((dir_ / "out.wav").string());
        lumeno::platform::ClearInputScript();
        lumeno::testing::CollectErrorReports(reports);
        lumeno::SetSystemErrorSink([this](int n, const std::string&) { systemErrors.push_back(n); });
        lumeno::testing::ResetScriptGlobals();
        // Engine state is global and outlives a test, so every piece a test can change is reset
        // here before the next one starts.
        lumeno::Message() = lumeno::StartingMessageWindow();
        lumeno::MsgHooks() = lumeno::MessageHooks();
        lumeno::Input() = lumeno::InputContext();
        lumeno::ResetInputStep();
        auto& e = Engine();
        e.closing = e.titleRequested = e.menuRequested = false;
        e.scrArc = e.cgArc = e.wavArc = nullptr;
        e.debugMode = false;
        e.hasVectorUnit = true;
        // Events are pulled for the current frame number until none is left, so one call delivers
        // every scripted line due at that frame.
        e.processMessages = [] {
            lumeno::platform::Event ev;
            while (lumeno::platform::NextScriptedEvent(lumeno::platform::FrameNumber(), &ev))
                lumeno::InputOnEvent(ev);
        };
        lumeno::InputHeld = lumeno::InputEvents = 0;
        lumeno::testing::FillSpriteSlots(pool);
        ASSERT_TRUE(ds_.Create(nullptr, kPriorityLevel, 2, 48000, 16));
        e.soundDevice = &ds_;
        for (int i = 0; i < lumeno::kSoundBufferCount; ++i) e.sounds[i] = &buffers_[i];
        ASSERT_TRUE(lumeno::testing::StartSoftwareDisplay(dib));
        e.script = &cs;
        lumeno::InstallInput();
        // Every present counts a frame, runs onFrame, then sets closing once frameLimit is
        // reached, so a wait that never ends stops after that many frames instead of hanging the
        // test.
        lumeno::testing::InstallDriver([this] {
            dib->PresentFrame(1, 1, 1);
            lumeno::platform::FramePresented(nullptr, 0, 0, 0);
            ++frames;
            if (onFrame) onFrame();
            if (frames >= frameLimit) Engine().closing = true;
        });
        // Both hooks only push a TimeGetTime value, so tests compare waitStarts and waitEnds to
        // measure how long a wait lasted.
        lumeno::MsgHooks().addToBacklog = [this](Interpreter&) { waitStarts.push_back(lumeno::platform::TimeGetTime()); };
        lumeno::MsgHooks().redrawAffection = [this] { waitEnds.push_back(lumeno::platform::TimeGetTime()); };
        ASSERT_TRUE(lumeno::text::BuildFonts(lumeno::platform::Sj("ＭＳ ゴシック"), 0, 0));
        state.Create();
        // The frame counter keeps running across tests, so Frame() is measured from this point.
        baseFrame = lumeno::platform::FrameNumber();
        frames = 0;
        frameLimit = 2000;
        onFrame = nullptr;
        // Cleared last, so entries recorded while SetUp itself ran are dropped.
        waitStarts.clear();
        waitEnds.clear();
        reports.clear();
        systemErrors.clear();
    }

    // Starts the headless host again with its log written to "log.txt" in the game folder, for
    // tests that read what the engine logged.
    void RestartHostWithLog() {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        opt.logFile = (dir_ / "log.txt").string();
        lumeno::platform::InitHost(opt);
        // Taken again so Frame() counts from the restarted host.
        baseFrame = lumeno::platform::FrameNumber();
    }

    // Hooks, the frame driver and engine pointers are cleared before pool, dib and the sound
    // objects are released, so nothing global still points at a freed object.
    void TearDown() override {
        auto& e = Engine();
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::SetFrameDriver(nullptr);
        lumeno::MsgHooks() = lumeno::MessageHooks();
        lumeno::SetSystemErrorSink(nullptr);
        lumeno::platform::ClearInputScript();
        e.processMessages = nullptr;
        e.script = nullptr;
        e.display = nullptr;
        for (auto& s : e.sprites) s = nullptr;
        for (auto& s : e.sounds) s = nullptr;
        e.soundDevice = nullptr;
        pool.clear();
        dib.reset();
        for (auto& b : buffers_) b.Release();
        ds_.Release();
        lumeno::InputHeld = lumeno::InputEvents = 0;
        lumeno::Modes().autoMode = lumeno::Modes().skipMode = false;
        e.closing = e.titleRequested = false;
        lumeno::testing::LeaveGameFolder(old_, dir_);
    }

    // Input lines with frame numbers counted from now (the frame counter runs on across tests).
    void Input(const std::vector<std::string>& lines) {
        const uint64_t base = lumeno::platform::FrameNumber();
        for (auto& l : lines) {
            size_t sp = l.find(' ');
            // The first field is an offset from now; with base 1200, "5 key z" becomes "1205 key
            // z", and substr(sp) keeps the separating space.
            std::string line = std::to_string(base + std::stoull(l.substr(0, sp))) + l.substr(sp);
            ASSERT_TRUE(lumeno::platform::AddInputLine(line)) << line;
        }
    }
    // Frames presented since the test began.
    uint64_t Frame() const { return lumeno::platform::FrameNumber() - baseFrame; }

    void WriteLayered(const std::string& name, int w, int h, const std::vector<std::vector<uint32_t>>& frames) {
        lumeno::testing::WriteLayered(dir_, name, w, h, frames);
    }

    // A voice of the given length as "wav\name.wav".
    void WriteVoice(const std::string& name, int ms) {
        lumeno::pack::PcmSound pcm;
        pcm.channels = 1;
        pcm.rate = 22050;
        // Two bytes per mono sample: 500 ms gives 22050 * 500 / 1000 = 11025 samples, so 22050
        // bytes.
        pcm.data.assign(size_t(pcm.rate) * ms / 1000 * 2, 0x10);
        lumeno::pack::WriteWholeFile((dir_ / "wav" / (name + ".wav")).string(), lumeno::pack::BuildPcmWave(pcm));
    }

    // Runs a script (UTF-8, lines joined with CR LF) to its end; false when a step returned false.
    bool Run(const std::string& body) {
        // The path is relative, so the script lands in the game folder only while that folder is
        // the working directory, as it is between SetUp and TearDown.
        std::ofstream f("scr/t.scr", std::ios::binary);
        f << 'N' << lumeno::platform::ToCp932(body);
        f.close();
        state.SetScriptName("t");
        if (!cs.Load("scr\\t.scr", &state, 1)) return false;
        // Capped at 10000 steps; a script still running at the cap still returns true.
        for (int i = 0; i < 10000 && cs.pos < cs.size; ++i)
            if (!cs.Step()) return false;
        return true;
    }

    // No null check, so the slot must hold a sprite.
    Sprite& Sp(int slot) { return *Engine().sprites[slot]; }

    // Opaque-ish pixels of the text box (slot 34) in a rectangle.
    int InkIn(int x0, int y0, int x1, int y1) {
        Surface* bm = Sp(34).GetBitmap();
        if (!bm) return 0;
        // Pixels are read as rows of exactly GetWidth() values each, with no padding between rows.
        uint32_t* px = bm->GetBits(0);
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(y1, bm->GetHeight()); ++y)
            for (int x = std::max(0, x0); x < std::min(x1, bm->GetWidth()); ++x)
                if ((px[size_t(y) * bm->GetWidth() + x] >> 24) == 0xFF) ++n;
        return n;
    }

    // Owns the sprites that Engine().sprites points into; TearDown nulls those pointers before
    // clearing this.
    std::vector<std::unique_ptr<Sprite>> pool;
    std::unique_ptr<DisplayDevice> dib;
    SoundDevice ds_;
    SoundBuffer buffers_[lumeno::kSoundBufferCount];
    lumeno::GameState state;
    Interpreter cs;
    int frames = 0;
    uint64_t baseFrame = 0;
    int frameLimit = 2000;
    // Runs after the frame is counted and before the frameLimit check.
    std::function<void()> onFrame;
    std::vector<std::string> reports;
    std::vector<int> systemErrors;
    std::vector<uint32_t> waitStarts, waitEnds;
    fs::path dir_;

private:
    // The working directory at SetUp, restored by LeaveGameFolder in TearDown.
    fs::path old_;
};

}  // namespace texttest
