// Ten minutes of virtual play of the demo, headless, with the whole engine in this process: the title,
// START, then a click every 0.75 s (pages, choices, the movie, back to the title and round again).
// Every presented frame's composition is timed in the thread's CPU time, from the end of the frame's
// pacing (a headless sleep advances the virtual clock and renders the sound it covers; that is not
// composition) to the end of the present. Reported: frames, mean, 99.9th percentile and worst frame,
// and for scale a plain copy of one 1024x600 frame timed the same way in the same run.
//
//   bench_video_soak [--benchmark_... flags] [DEMO_DIR]
// Without DEMO_DIR the demo is built first with scripts/build-demo (which needs the author tools of
// this build). About 20 s of CPU on a desktop machine; the test suite does not run it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/render/display_device.h"
#include "engine/shell/frame_driver.h"
#include "engine/shell/main_window.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/video.h"

#include "timed_reporter.h"

namespace {

namespace fs = std::filesystem;

constexpr double kVirtualSeconds = 600;
std::string g_demoDir;

double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The engine's frame driver with each present timed. Its present is the shell's (one paced frame of
// the display device, and a millisecond more when the frame took no virtual time), spelled out here so
// that the composition can be told from the pacing before it and the extra millisecond after it.
struct TimedDriver : lumeno::ShellFrameDriver {
    std::vector<double> compose;  // seconds per presented frame
    double lastAdvance = 0;       // thread time when the virtual clock last moved (after its sound)
    bool inFrame = false;

protected:
    void Present() override {
        DisplayDevice* dib = lumeno::Engine().display;
        if (!dib) {
            ShellFrameDriver::Present();
            return;
        }
        const uint32_t before = lumeno::platform::TimeGetTime();
        const double t0 = ThreadSeconds();
        lastAdvance = t0;
        inFrame = true;
        dib->PresentFrame(1, 1, 0);
        inFrame = false;
        compose.push_back(ThreadSeconds() - lastAdvance);
        if (lumeno::platform::TimeGetTime() == before) lumeno::platform::SleepMs(1);
    }
};

std::string InputLines() {
    // START on the title, then clicks that advance pages and pick choices, none on the icon bar
    std::string s = "200 move 830 290\n201 click 830 290\n";
    const int points[4][2] = {{830, 290}, {512, 250}, {512, 300}, {512, 350}};
    int i = 0;
    for (long f = 245; f < long(kVirtualSeconds * 63); f += 45, ++i)
        s += std::to_string(f) + " click " + std::to_string(points[i % 4][0]) + " " + std::to_string(points[i % 4][1]) + "\n";
    return s;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void BM_DemoSoak(benchmark::State& state) {
    const fs::path work = fs::temp_directory_path() / ("lumeno-bench-soak-" + std::to_string(lumeno::platform::ProcessId()));
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(g_demoDir, work / "game", fs::copy_options::recursive);
    std::ofstream(work / "input.txt") << InputLines();
    const fs::path old = fs::current_path();

    TimedDriver driver;
    std::vector<double> copies;
    for (auto _ : state) {
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        opt.seconds = kVirtualSeconds;
        opt.inputFile = (work / "input.txt").string();
        opt.gameDir = (work / "game").string();
        std::string why;
        if (!lumeno::platform::InitHost(opt, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        lumeno::platform::CreateMainWindow(lumeno::kSceneWidth, lumeno::kSceneHeight, "");
        {
            lumeno::MainWindow form({});
            form.FormCreate();
            lumeno::platform::ChangeDirectory(opt.gameDir);
            if (form.Initialise()) {
                // registered after the sound device's listener: it runs once the elapsed time's
                // sound is rendered
                static bool listening = false;
                if (!listening) {
                    listening = true;
                    lumeno::platform::OnVirtualTimeAdvance([&driver](uint64_t, uint64_t) {
                        if (driver.inFrame) driver.lastAdvance = ThreadSeconds();
                    });
                }
                lumeno::SetFrameDriver(&driver);
                form.RunMainLoop();
                lumeno::SetFrameDriver(nullptr);
            } else {
                state.SkipWithError("the demo did not start");
            }
            form.FormDestroy();
        }
        lumeno::platform::DestroyMainWindow();
        fs::current_path(old);
        // the scale: one frame's bytes copied, timed the same way
        std::vector<uint32_t> a(1024 * 600, 0xFF102030u), b(1024 * 600);
        for (int k = 0; k < 200; ++k) {
            const double t0 = ThreadSeconds();
            std::memcpy(b.data(), a.data(), a.size() * 4);
            benchmark::DoNotOptimize(b.data());
            copies.push_back(ThreadSeconds() - t0);
        }
    }
    fs::remove_all(work);
    const std::vector<double>& c = driver.compose;
    const double mean = c.empty() ? 0 : std::accumulate(c.begin(), c.end(), 0.0) / double(c.size());
    const double copy = Percentile(copies, 0.5);
    state.counters["frames"] = double(c.size());
    state.counters["mean_us"] = mean * 1e6;
    state.counters["p999_us"] = Percentile(c, 0.999) * 1e6;
    state.counters["worst_us"] = c.empty() ? 0 : *std::max_element(c.begin(), c.end()) * 1e6;
    state.counters["frame_copy_us"] = copy * 1e6;
    if (copy > 0) {
        std::printf("composition per frame over %.0f virtual seconds (%zu frames): mean %.1f us, 99.9th percentile %.1f us, "
                    "worst %.1f us; in frame copies: mean %.2f, 99.9th %.2f, worst %.2f\n",
                    kVirtualSeconds, c.size(), mean * 1e6, Percentile(c, 0.999) * 1e6, state.counters["worst_us"].value,
                    mean / copy, Percentile(c, 0.999) / copy, state.counters["worst_us"].value * 1e-6 / copy);
        // A frame is mostly a few changed rectangles; its worst (a whole new scene) is a few full layers.
        lumeno::bench::RatioLine("mean composition per frame / one frame copy", mean / copy, "x", '<', 2.0);
        lumeno::bench::RatioLine("worst composition per frame / one frame copy", state.counters["worst_us"].value * 1e-6 / copy,
                                 "x", '<', 40.0);
    }
}
BENCHMARK(BM_DemoSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) {
        g_demoDir = fs::absolute(argv[1]).string();
    } else {
        g_demoDir = (fs::temp_directory_path() / "lumeno-bench-soak-demo").string();
        if (!fs::exists(fs::path(g_demoDir) / "scr.dat")) {
            const std::string cmd = std::string("'" LUMENO_SOURCE_DIR "/scripts/build-demo' '" LUMENO_BIN_DIR "' '") +
                                    g_demoDir + "' >/dev/null";
            if (std::system(cmd.c_str()) != 0) {
                std::fprintf(stderr, "bench_video_soak: building the demo failed; give DEMO_DIR\n");
                return 2;
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
