// The jump to the next choice: record-only play across 20,000 voiced lines (five scripts of 4,000,
// each line a voice, a speaker, a text line and a page-end wait), measured in the same run against
// two references: plain interpreter stepping over the same number of lines of assignments
// (jump_over_plain), and the same voiced lines played through in skip mode with no delay per page,
// their text drawn (jump_over_skip).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/choices.h"
#include "engine/records/read_record.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/resources/system_error.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "engine/shell/input.h"
#include "engine/sound/sound_commands.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/host.h"

#include "standard_frame.h"
#include "timed_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScripts = 5;
constexpr int kLinesPerScript = 4000;

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Frames present nothing; a run that starts waiting for the player (it should not) is ended. Skip
// mode shows every page for a frame, so it may present one frame per line.
struct NoPresent : lumeno::FrameDriver {
    int frames = 0, limit = 1000;

protected:
    void Present() override {
        if (++frames > limit) lumeno::Engine().closing = true;
    }
};

struct Stage {
    fs::path dir, old;
    std::unique_ptr<lumeno::bench::FrameDevice> device;
    lumeno::GameState state;
    Interpreter cs;
    NoPresent driver;

    Stage() {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        lumeno::platform::InitHost(opt);
        lumeno::SetSystemErrorSink([](int, const std::string&) {});
        lumeno::Hooks().errorDialog = [](const std::string&, const std::string&) {};
        dir = fs::temp_directory_path() / ("lumeno_bench_flow_" + std::to_string(lumeno::platform::ProcessId()));
        fs::create_directories(dir / "scr");
        old = fs::current_path();
        fs::current_path(dir);
        device = std::make_unique<lumeno::bench::FrameDevice>();
        lumeno::Engine().script = &cs;
        lumeno::InstallInput();
        lumeno::SetFrameDriver(&driver);
        lumeno::sound::RegisterSoundCommands();
        lumeno::flow::RegisterChoiceCommands();
        lumeno::text::BuildFonts(lumeno::platform::Sj("ＭＳ ゴシック"), 0, 0);
        const std::string window = "window 0 100 400 824 150 20 30 10 3 NULL 0 0\r\n";
        for (int s = 0; s < kScripts; ++s) {
            std::string voiced = "N" + (s == 0 ? window : std::string());
            std::string plain = "N";
            for (int i = 0; i < kLinesPerScript; ++i) {
                std::string n = std::to_string(s * kLinesPerScript + i);
                voiced += "vo ch0v" + n + "\r\nmsg2 " + lumeno::platform::ToCp932("ミナ") + "\r\n" +
                          lumeno::platform::ToCp932("「これは声のある") + n + lumeno::platform::ToCp932("行目です」") +
                          "\r\nret\r\n";
                plain += "A=" + n + "\r\nB=1\r\nC=A+B\r\nD=2\r\n";
            }
            if (s + 1 < kScripts) {
                voiced += "change v" + std::to_string(s + 1) + "\r\n";
                plain += "change p" + std::to_string(s + 1) + "\r\n";
            }
            std::ofstream("scr/v" + std::to_string(s) + ".scr", std::ios::binary) << voiced;
            // a second play-through: every line has been read, so the jump does not stop early
            for (int u = 0; u < kLinesPerScript; ++u)
                for (int k = 0; k < 2; ++k) lumeno::ReadList().isRead("scr\\v" + std::to_string(s) + ".scr", u, true);
            std::ofstream("scr/p" + std::to_string(s) + ".scr", std::ios::binary) << plain;
        }
    }
    ~Stage() {
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::SetFrameDriver(nullptr);
        lumeno::Engine().script = nullptr;
        device.reset();
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // CPU seconds to run the chain of scripts starting with `first` to the end of its last script.
    double RunChain(const char* first, bool recordOnly, bool skip = false) {
        lumeno::Settings().Skip2.Wait = 0;
        lumeno::setSkipMode(skip);
        state.Create();
        state.SetScriptName(first);
        if (!cs.Load((std::string("scr\\") + first + ".scr").c_str(), &state, 1)) std::abort();
        cs.recordOnly = recordOnly;
        driver.frames = 0;
        driver.limit = skip ? 2 * kScripts * kLinesPerScript : 1000;
        double t0 = CpuSeconds();
        int steps = 0;
        while (cs.pos < cs.size && steps < 10 * kScripts * kLinesPerScript) {
            if (!cs.Step()) break;
            ++steps;
        }
        double t = CpuSeconds() - t0;
        if (std::string(state.ScriptName()) != std::string(first).substr(0, 1) + std::to_string(kScripts - 1))
            std::abort();  // the chain did not reach its last script
        if (recordOnly && !cs.recordOnly) std::abort();  // the jump stopped on the way
        if (skip && !lumeno::skipMode()) std::abort();
        lumeno::setSkipMode(false);
        return t;
    }
};

Stage& S() {
    static Stage stage;
    return stage;
}

double gJumpOverPlain = 0, gJumpOverSkip = 0;  // the last run's, for the ratio lines

void BM_JumpToNextChoiceAcrossVoicedLines(benchmark::State& st) {
    Stage& s = S();
    double jump = 0, plain = 0, skip = 0;
    int runs = 0;
    for (auto _ : st) {
        // interleaved, so all see the same machine
        plain += s.RunChain("p0", false);
        jump += s.RunChain("v0", true);
        skip += s.RunChain("v0", false, true);
        ++runs;
    }
    st.counters["jump_ms"] = jump / runs * 1e3;
    st.counters["plain_ms"] = plain / runs * 1e3;
    st.counters["skip_ms"] = skip / runs * 1e3;
    st.counters["jump_over_plain"] = jump / plain;
    st.counters["jump_over_skip"] = jump / skip;
    gJumpOverPlain = jump / plain;
    gJumpOverSkip = jump / skip;
}
BENCHMARK(BM_JumpToNextChoiceAcrossVoicedLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds&) {
        if (gJumpOverSkip <= 0) return;
        std::printf("\n");
        // Record-only play does what plain stepping does plus the records; skip mode draws every page.
        lumeno::bench::RatioLine("jump to the next choice / plain stepping over as many lines", gJumpOverPlain, "x", '<', 3.0);
        lumeno::bench::RatioLine("jump to the next choice / skip mode over the same lines", gJumpOverSkip, "x", '<', 0.5);
    });
}
