// Transition frames against the standard software frame, measured in the same run: a cross-fade
// between two full-screen backgrounds under three characters, and a three-character cross-fade
// whose pictures match (blended pixel by pixel). Each transition frame is the time from one
// presented frame to the next while the real command runs (its own stepping plus composition).
#include <benchmark/benchmark.h>

#include <ctime>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/records/state_record.h"
#include "engine/render/display_device.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/scene/layer_commands.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/file.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/bmp_writer.h"
#include "tools/lib/psd_writer.h"

#include "standard_frame.h"
#include "timed_reporter.h"

namespace {

namespace fs = std::filesystem;
// Thread CPU time: the machine running the benchmarks is shared, and waiting for a core is no cost of
// ours.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};
using lumeno::bench::Character;
using lumeno::bench::H;
using lumeno::bench::Noise;
using lumeno::bench::W;

// A game folder, the sprite pool, a software display device and an interpreter whose frames are
// timed. The message window, its text and ten icons are boxes as in the standard frame.
struct Stage {
    fs::path dir, old;
    std::optional<lumeno::bench::FrameDevice> device;  // made once the host is up
    lumeno::GameState state;
    Interpreter cs;
    Clock::time_point prev{};
    bool havePrev = false;
    std::vector<double> samples;  // seconds per transition frame
    // Each presented frame is timed.
    struct TimedDriver : lumeno::FrameDriver {
        std::function<void()> present;

    protected:
        void Present() override { present(); }
    } driver;

    Stage() {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        lumeno::platform::InitHost(opt);
        lumeno::SetSystemErrorSink([](int, const std::string&) {});
        dir = fs::temp_directory_path() / ("lumeno_bench_scene_" + std::to_string(lumeno::platform::ProcessId()));
        fs::create_directories(dir / "scr");
        fs::create_directories(dir / "cg");
        old = fs::current_path();
        fs::current_path(dir);
        auto& e = lumeno::Engine();
        lumeno::Settings().Effect.Speed = -4;
        device.emplace();
        e.script = &cs;
        state.Create();
        driver.present = [this] {
            device->dib->PresentFrame(1, 1, 1);
            auto now = Clock::now();
            if (havePrev) samples.push_back(now - prev);
            prev = now;
            havePrev = true;
        };
        lumeno::SetFrameDriver(&driver);
        lumeno::scene::RegisterSceneCommands();
        auto bmp = [&](const char* name, uint32_t seed) {
            lumeno::pack::WriteWholeFile((dir / "cg" / name).string(),
                                         lumeno::tools::WriteBmp24(W, H, Noise(W * H, 0xFF000000u, seed)));
        };
        bmp("bgA.bmp", 5);
        bmp("bgB.bmp", 6);
        const char* chars[] = {"chA", "chB", "chC", "chA2", "chB2", "chC2"};
        for (int i = 0; i < 6; ++i)
            lumeno::pack::WriteWholeFile((dir / "cg" / (std::string(chars[i]) + ".psd")).string(),
                                         lumeno::tools::WritePsd(400, 600, {{0, 0, 400, 600, Character(400, 600, 10 + i), "a"}}, {}));
        lumeno::bench::AddMessageWindow(device->pool);
        Run("def_sp_left3 0\ndef_sp_center 312\ndef_sp_right3 624\nbg1_ bgA\nsp3_ chA chB chC\n");
    }
    ~Stage() {
        lumeno::Hooks() = lumeno::ScriptHooks();
        lumeno::SetFrameDriver(nullptr);
        auto& e = lumeno::Engine();
        device->Detach();
        e.script = nullptr;
        fs::current_path(old);
        fs::remove_all(dir);
    }

    void Run(const std::string& body) {
        std::string text = "N";
        for (char c : body) {
            if (c == '\n') text += '\r';
            text += c;
        }
        while (text.back() == '\n' || text.back() == '\r') text.pop_back();  // stop before the end idles
        std::ofstream("scr/b.scr", std::ios::binary) << text;
        state.SetScriptName("b");
        lumeno::Runtime().endReportArmed = false;
        cs.Load("scr\\b.scr", &state, 1);
        havePrev = false;  // the first interval holds the picture loads
        while (cs.pos < cs.size && cs.Step()) {
        }
    }

    // Standard frames: after each transition the scene is the standard one again (background, three
    // characters, window); timing them between the transitions lets both see the same machine.
    std::vector<double> standard;
    void StandardFrames(int n) {
        for (int i = 0; i < n; ++i) {
            double t0 = Clock::now();
            device->dib->Invalidate();  // composed whole: an unchanged frame would compose nothing
            device->dib->PresentFrame(1, 1, 1);
            standard.push_back(Clock::now() - t0);
        }
    }

    static double Median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

std::map<std::string, double> gRatios;  // the last run of each, for the ratio lines

void Report(benchmark::State& st, Stage& s, const char* name) {
    double per = Stage::Median(s.samples);
    double standard = Stage::Median(s.standard);
    st.counters["transition_frame_us"] = per * 1e6;
    st.counters["standard_frame_us"] = standard * 1e6;
    st.counters["ratio_to_standard"] = standard > 0 ? per / standard : 0;
    gRatios[name] = standard > 0 ? per / standard : 0;
    st.counters["frames"] = double(s.samples.size());
}

void BackgroundCrossFade(benchmark::State& st) {
    Stage s;
    s.samples.clear();
    bool flip = false;
    for (auto _ : st) {
        s.Run(flip ? "bg1_cf bgA\n" : "bg1_cf bgB\n");
        flip = !flip;
        st.PauseTiming();
        s.StandardFrames(16);
        st.ResumeTiming();
    }
    Report(st, s, "BackgroundCrossFade");
}
BENCHMARK(BackgroundCrossFade)->Unit(benchmark::kMillisecond)->Iterations(20);

void ThreeCharacterCrossFade(benchmark::State& st) {
    Stage s;
    s.samples.clear();
    bool flip = false;
    for (auto _ : st) {
        s.Run(flip ? "sp3_cf chA chB chC\n" : "sp3_cf chA2 chB2 chC2\n");
        flip = !flip;
        st.PauseTiming();
        s.StandardFrames(16);
        st.ResumeTiming();
    }
    Report(st, s, "ThreeCharacterCrossFade");
}
BENCHMARK(ThreeCharacterCrossFade)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds&) {
        std::printf("\n");
        // A fade frame blends two pictures where the standard frame draws one: two frames' work at most.
        for (const auto& [name, label] : {std::pair{"BackgroundCrossFade", "background cross-fade frame / standard frame"},
                                          std::pair{"ThreeCharacterCrossFade", "three-character cross-fade frame / standard frame"}})
            if (gRatios.count(name)) lumeno::bench::RatioLine(label, gRatios[name], " frames", '<', 2.0);
    });
}
