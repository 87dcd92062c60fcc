#pragma once
// A temporary game folder with loose scripts and sounds, an interpreter bound to its own state record,
// the sound device on the virtual clock writing its mix to a WAVE file, and the 20 sound buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/sound_device.h"
#include "engine/audio/midi.h"
#include "engine/common/engine.h"
#include "engine/common/input.h"
#include "engine/common/settings.h"
#include "engine/records/name_list.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/scene/misc_commands.h"
#include "engine/sound/sound_commands.h"
#include "engine/sound/sound_tables.h"
#include "engine/script/commands.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/host.h"
#include "tools/lib/wave_writer.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/levels.h"
#include "tests/support/test_driver.h"

namespace fs = std::filesystem;

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldDir_ = fs::current_path();
        char tmpl[] = "/tmp/lumeno-sound-XXXXXX";
        dir_ = mkdtemp(tmpl);
        lumeno::testing::EnterGameFolder(dir_, {"scr", "wav"});
        lumeno::testing::StartHeadlessHost(dir_ + "/out.wav");
        // Every script error except the report of a script that ran to its end.
        lumeno::testing::CollectErrorReports(reports, "最後まで実行しました");
        lumeno::testing::ResetScriptGlobals();
        auto& e = lumeno::Engine();
        e.closing = e.titleRequested = e.movieEnded = e.moviePlaying = false;
        e.processMessages = nullptr;
        e.scrArc = e.cgArc = e.wavArc = nullptr;
        e.debugMode = false;
        e.display = nullptr;
        lumeno::InputHeld = lumeno::InputEvents = 0;
        lumeno::sound::Tables() = lumeno::sound::SoundTables();
        lumeno::sound::Hooks() = lumeno::sound::SoundHooks();
        lumeno::sound::RegisterSoundCommands();
        lumeno::misc::RegisterMiscCommands();
        lumeno::testing::InstallDriver();
        ASSERT_TRUE(ds_.Create(nullptr, kPriorityLevel, 2, 48000, 16));
        e.soundDevice = &ds_;
        for (int i = 0; i < lumeno::kSoundBufferCount; ++i) e.sounds[i] = &buffers_[i];
    }

    void TearDown() override {
        ReleaseMidi();
        CloseDevice();
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::SetFrameDriver(nullptr);
        lumeno::testing::LeaveGameFolder(oldDir_, dir_);
    }

    // Stops the device so that the mix file is complete.
    void CloseDevice() {
        auto& e = lumeno::Engine();
        for (int i = 0; i < lumeno::kSoundBufferCount; ++i) {
            buffers_[i].Release();
            e.sounds[i] = nullptr;
        }
        ReleaseMidi();
        ds_.Release();
        e.soundDevice = nullptr;
    }

    // A fresh device, mix file, buffers, record and sound state, for the next case of a table.
    void Restart() {
        CloseDevice();
        fs::remove(dir_ + "/out.wav");
        lumeno::testing::StartHeadlessHost(dir_ + "/out.wav");
        state.Create();
        reports.clear();
        lumeno::sound::ResetSoundState();
        ASSERT_TRUE(ds_.Create(nullptr, kPriorityLevel, 2, 48000, 16));
        auto& e = lumeno::Engine();
        e.soundDevice = &ds_;
        for (int i = 0; i < lumeno::kSoundBufferCount; ++i) e.sounds[i] = &buffers_[i];
    }

    static std::string Sj(const std::string& utf8) { return lumeno::platform::ToCp932(utf8); }

    // Scripts are written with CR LF line ends, as the engine's scripts are.
    bool Load(const std::string& utf8Body, const std::string& name = "t") {
        std::string body;
        for (char c : utf8Body) {
            if (c == '\n') body += '\r';
            body += c;
        }
        std::ofstream f("scr/" + name + ".scr", std::ios::binary);
        f << 'N' << Sj(body);
        f.close();
        state.SetScriptName(name.c_str());
        std::snprintf(cs.ReadScriptName, sizeof cs.ReadScriptName, "scr\\%s.scr", name.c_str());
        return cs.Load(("scr\\" + name + ".scr").c_str(), &state, 1);
    }

    bool RunToEnd(int maxSteps = 1000) {
        for (int i = 0; i < maxSteps; ++i) {
            // stop before the end-of-script step, which idles (and presents in headless runs)
            cs.SkipLineBreaks();
            if (cs.pos >= cs.size || cs.text()[cs.pos] == 0) return true;
            if (!cs.Step()) return false;
        }
        return true;
    }

    // One pass of a waiting loop: the pump and a paced frame (about 16 ms of virtual time).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            cs.Pump();
            cs.Frame();
        }
    }

    int Reported(const std::string& utf8Message) const { return lumeno::testing::CountReports(reports, utf8Message); }

    // A 16-bit stereo 44.1 kHz sound whose amplitude per segment is given (a 440 Hz square wave).
    static lumeno::pack::PcmSound Segments(const std::vector<std::pair<double, int>>& parts) {
        lumeno::pack::PcmSound pcm;
        for (auto& [seconds, amplitude] : parts) {
            int frames = static_cast<int>(seconds * 44100);
            for (int k = 0; k < frames; ++k) {
                int16_t v = static_cast<int16_t>(((k / 50) % 2) ? amplitude : -amplitude);
                for (int c = 0; c < 2; ++c) {
                    pcm.data.push_back(static_cast<uint8_t>(v & 0xFF));
                    pcm.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
                }
            }
        }
        return pcm;
    }

    static void WriteWave(const std::string& name, const lumeno::pack::PcmSound& pcm) {
        lumeno::pack::WaveOptions o;
        o.fact = true;
        auto bytes = lumeno::pack::BuildPcmWave(pcm, o);
        std::ofstream f("wav/" + name + ".wav", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The mix written so far (closes the device), as the left channel's RMS per window of `ms` milliseconds.
    std::vector<double> MixLevels(int ms) {
        CloseDevice();
        return lumeno::testing::WaveLevels(dir_ + "/out.wav", ms);
    }

    SoundBuffer& Slot(int n) { return buffers_[n]; }

    std::vector<std::string> reports;
    lumeno::GameState state;
    Interpreter cs;
    std::string dir_;

private:
    fs::path oldDir_;
    SoundDevice ds_;
    SoundBuffer buffers_[lumeno::kSoundBufferCount];
};
