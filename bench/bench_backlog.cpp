// Opening the backlog on a full ring of 256 entries, up to its first page drawn into the log window
// (pictures, buttons, the page text and the older entries stacked above it, the newest page's
// scene), against one standard software frame measured in the same run (counter
// ratio_to_standard_frame; target: under one frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/backlog.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite_slots.h"
#include "engine/script/frame_driver.h"
#include "engine/script/interpreter.h"
#include "engine/text/message.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/host.h"
#include "tools/lib/archive_writer.h"
#include "tools/lib/psd_writer.h"

#include "standard_frame.h"
#include "timed_reporter.h"

namespace {

namespace fs = std::filesystem;
using lumeno::platform::Sj;
namespace st = lumeno::state;

void WritePicture(const std::string& name, int w, int h, int frames, uint32_t seed) {
    std::vector<lumeno::tools::PsdLayer> layers;
    for (int f = 0; f < frames; ++f)
        layers.push_back({0, 0, w, h, lumeno::bench::Character(w, h, seed + f), "f" + std::to_string(f)});
    lumeno::pack::WriteWholeFile("cg/" + name + ".psd", lumeno::tools::WritePsd(w, h, layers, {}));
}

// A game folder with the log window's pictures and a scene, and a record whose ring is full.
struct Game {
    fs::path dir;
    lumeno::GameState state;
    Interpreter cs;

    Game() {
        dir = fs::temp_directory_path() / ("lumeno_bench_backlog_" + std::to_string(lumeno::platform::ProcessId()));
        fs::create_directories(dir / "cg");
        fs::create_directories(dir / "scr");
        fs::current_path(dir);
        WritePicture("_WinLog", 862, 207, 1, 1);
        WritePicture("_WinLogNam", 200, 40, 1, 2);
        WritePicture("_WinLogPag", 160, 40, 1, 3);
        const char* buttons[] = {"_lVo", "_lCont", "_lPrev", "_lNext", "_lTop", "_lBottom", "_lClose"};
        for (int k = 0; k < 7; ++k) WritePicture(buttons[k], 670, 23, 2, 10 + k);
        WritePicture("_lMessage", 300, 40, 15, 20);
        WritePicture("bg01", 1024, 600, 1, 40);
        for (int k = 0; k < 3; ++k) WritePicture("ch0" + std::to_string(k), 400, 600, 1, 50 + k);
        lumeno::pack::WriteWholeFile("scr/s.scr", std::vector<uint8_t>{'N', 'r', 'e', 't', '\r', '\n'});
        lumeno::text::BuildFonts(Sj("ＭＳ ゴシック"), 0, 0);

        // windows 0 and 2 as a game defines them
        const int window0[10] = {81, 393, 862, 207, 0, 0, 40, 40, 28, 3};
        const int window2[10] = {20, -40, 200, 30, 0, 0, 14, 6, 8, 1};
        state.PutText(st::kWindowDef0, 64, "_Window");
        state.PutText(st::kWindowDef2, 64, "_Name");
        for (int k = 0; k < 10; ++k) {
            state.PutI32(st::kWindowDef0 + 64 + 4 * k, window0[k]);
            state.PutI32(st::kWindowDef2 + 64 + 4 * k, window2[k]);
            state.PutI32(st::kWindowGeometry + 4 * k, window0[k]);
        }
        state.PutText(st::kLayerImage, 64, "bg01");
        for (int k = 0; k < 3; ++k) {
            state.PutText(st::kLayerImage + 64 * (k + 1), 64, ("ch0" + std::to_string(k)).c_str());
            state.PutI32(st::kLayerX + 4 * (k + 1), 312 * k);
        }
        state.SetScriptName("s");
        cs.Load("scr\\s.scr", &state, 1);
        lumeno::Engine().script = &cs;
        // 256 messages of two lines each, every one with a speaker and a voice
        const std::string line = lumeno::platform::ToCp932(
            "吾輩は猫である名前はまだ無いどこで生れたかとんと見当がつかぬ何でも薄暗いじめじめした");
        lumeno::Message().speakerName = Sj("ひより");
        for (int i = 0; i < 256 + 20; ++i) {
            state.PutText(st::kVoiceName, 64, ("hiy_" + std::to_string(i)).c_str());
            lumeno::flow::AddLogEntry(cs, false, "", false);
            lumeno::flow::AddLogEntry(cs, false, line + "\n" + line.substr(0, 40), true);
        }
    }
    ~Game() {
        lumeno::Engine().script = nullptr;
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }
};

double gRatio = 0;  // the last run's, for the ratio line

// One standard frame composed whole (background, three characters and the message window): the
// median of a few, on a device of its own.
double StandardFrameSeconds() {
    lumeno::bench::StandardScene scene;
    std::vector<double> t;
    for (int k = 0; k < 33; ++k) {
        auto t0 = std::chrono::steady_clock::now();
        scene.Compose();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The log window on screen up to its first page: with a close pending, the loop's first idle step
// ends it, so OpenBacklog returns right after it drew the page.
void BacklogOpen(benchmark::State& bs) {
    lumeno::platform::HostOptions host;
    host.headless = true;
    lumeno::platform::InitHost(host);
    const double frame = StandardFrameSeconds();
    lumeno::bench::FrameDevice device;
    Game game;
    lumeno::Engine().closing = true;
    double total = 0;
    for (auto _ : bs) {
        auto t0 = std::chrono::steady_clock::now();
        lumeno::flow::OpenBacklog(game.cs);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        bs.PauseTiming();
        lumeno::flow::Backlog().open = false;
        for (int n = lumeno::slot::kLogBackdrop; n <= lumeno::slot::kLogLast; ++n) device.pool[size_t(n)]->Clear();
        bs.ResumeTiming();
    }
    lumeno::Engine().closing = false;
    const double open = total / double(bs.iterations());
    bs.counters["entries"] = game.state.GetI32(st::kBacklogCount);
    bs.counters["open_ms"] = open * 1e3;
    bs.counters["standard_frame_ms"] = frame * 1e3;
    bs.counters["ratio_to_standard_frame"] = open / frame;
    gRatio = open / frame;
    bs.counters["share_of_16ms_frame"] = open / (1.0 / 60.0);
}
BENCHMARK(BacklogOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds&) {
        if (!gRatio) return;
        lumeno::bench::RatioLine("log window's first page / standard frame", gRatio, " frames", '<', 1.0);
    });
}
