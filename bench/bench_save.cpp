// Saving and loading a full state record (a 256-entry backlog, a scene, both thumbnails) against
// writing and reading a 1 MB file in the same run, the write made as durable as a save's (a
// temporary file flushed to the disk, then renamed) and also as a plain write.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/flow/save_data.h"
#include "engine/records/state_record.h"
#include "engine/render/glyph.h"
#include "engine/render/sprite.h"
#include "engine/resources/system_error.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"
#include "tests/support/engine_fixture.h"

#include "timed_reporter.h"

namespace {

namespace st = lumeno::state;
namespace flow = lumeno::flow;

// Entry k of the backlog starts at kEntry + kEntrySize * k in the state's bytes; the fill loop
// below writes into each entry through this offset.
constexpr size_t kEntry = st::kBacklog, kEntrySize = st::kBacklogEntrySize;

// One fixture is shared by every benchmark: a temporary game folder with a one-window script, two
// layered pictures, a 256-entry backlog and a 1024x600 capture used as the thumbnail source.
struct Game {
    lumeno::GameState state;
    Interpreter cs;
    std::vector<std::unique_ptr<Sprite>> sprites;
    flow::ScreenCapture capture;

    Game() {
        std::string dir = lumeno::platform::MakeTempFolder("/tmp/lumeno-bench-save-XXXXXX");
        lumeno::testing::EnterGameFolder(dir, {"scr", "cg", "wav"});
        lumeno::SetSystemErrorSink([](int, const std::string&) {});
        lumeno::Hooks().errorDialog = [](const std::string&, const std::string&) {};
        lumeno::Runtime().endReportArmed = false;
        lumeno::Settings().Save.SamSaveBig = true;
        lumeno::testing::FillSpriteSlots(sprites);
        lumeno::Engine().script = &cs;
        lumeno::text::BuildFonts(lumeno::platform::Sj("ＭＳ ゴシック"), 0, 0);
        lumeno::testing::WriteLayered(dir, "bg", 1024, 600, {std::vector<uint32_t>(1024 * 600, 0xFF336699)});
        lumeno::testing::WriteLayered(dir, "ch", 300, 500, {std::vector<uint32_t>(300 * 500, 0xFFC08060)});
        std::string script = "N window 0 100 400 824 150 20 30 10 3 NULL 0 0\r\nvo a\r\n" +
                             lumeno::platform::ToCp932("あいう") + "\r\nret\r\n";
        // The relative path works only because EnterGameFolder has already made the temporary
        // folder current, so this write must come after it.
        if (FILE* f = std::fopen("scr/t.scr", "wb")) {
            std::fwrite(script.data(), 1, script.size(), f);
            std::fclose(f);
        }
        state.Create();
        cs.Load("scr\\t.scr", &state, 1);
        // One Step runs only the first command, the window line, and leaves the text and ret
        // unexecuted.
        cs.Step();  // the window
        state.SetScriptName("t");
        state.PutText(st::kLayerImage, 64, "bg");
        state.PutText(st::kLayerImage + 64, 64, "ch");
        // a full ring, every entry a finished page with its scene
        const std::string text = lumeno::platform::ToCp932(
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で泣いていた"
            "。");
        // All 256 entries are filled so that the ring FullRing declares holds real pages and not
        // empty slots.
        for (int k = 0; k < 256; ++k) {
            uint8_t* e = state.data() + kEntry + kEntrySize * k;
            std::memcpy(e + 36, text.data(), text.size());
            std::memcpy(e + 3212, "bg", 2);
            std::memcpy(e + 3244, "ch", 2);
            std::memcpy(e + 1164, state.Flags(), 2048);
            e[3532] = e[3533] = e[3540] = e[3541] = 255;
            e[4234] = 1;
        }
        capture.width = 1024;
        capture.height = 600;
        capture.pixels.resize(1024 * 600);
        // The mask clears the top byte of every pixel, and the multiply makes neighbouring pixels
        // differ, so the capture is not one flat colour.
        for (size_t i = 0; i < capture.pixels.size(); ++i) capture.pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
    }

    // This is applied before each save because a load in between may replace these fields; it
    // marks the ring as wrapped with all 256 entries and the write index at 17.
    void FullRing() {
        state.PutI32(st::kBacklogWriteIndex, 17);
        state.PutU8(st::kBacklogWrapped, 1);
        state.PutI32(st::kBacklogCount, 256);
    }
};

// The function-local static is built by whichever benchmark calls first, and every later benchmark
// reuses the same instance.
Game& G() {
    static Game g;
    return g;
}

// Each benchmark uses its own slot (1, 2, 3), so one benchmark's file never serves as another's
// input.
void SaveAndLoadFullRecord(benchmark::State& s) {
    Game& g = G();
    for (auto _ : s) {
        g.FullRing();
        flow::SaveSlotWithThumbnails(g.cs, 1, g.capture);
        if (!flow::LoadSlot(g.cs, 1, false)) s.SkipWithError("the load failed");
    }
}
BENCHMARK(SaveAndLoadFullRecord)->Unit(benchmark::kMillisecond);

void SaveFullRecord(benchmark::State& s) {
    Game& g = G();
    for (auto _ : s) {
        g.FullRing();
        flow::SaveSlotWithThumbnails(g.cs, 2, g.capture);
    }
}
BENCHMARK(SaveFullRecord)->Unit(benchmark::kMillisecond);

void LoadFullRecord(benchmark::State& s) {
    Game& g = G();
    g.FullRing();
    // Slot 3 is saved once outside the loop, so only the load is timed.
    flow::SaveSlotWithThumbnails(g.cs, 3, g.capture);
    for (auto _ : s)
        if (!flow::LoadSlot(g.cs, 3, false)) s.SkipWithError("the load failed");
}
BENCHMARK(LoadFullRecord)->Unit(benchmark::kMillisecond);

// This holds 1 << 20 bytes (1 MiB) of 0x5A, allocated on the first call and reused by both
// megabyte benchmarks.
std::vector<uint8_t>& Megabyte() {
    static std::vector<uint8_t> b(1 << 20, 0x5A);
    return b;
}

// It reads back exactly 1 MiB; an open failure or a short read marks the run as failed, and
// DoNotOptimize keeps the read from being dropped.
void ReadBack(benchmark::State& s, const char* name) {
    std::vector<uint8_t> in(1 << 20);
    FILE* f = std::fopen(name, "rb");
    if (!f || std::fread(in.data(), 1, in.size(), f) != in.size()) s.SkipWithError("the read failed");
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(in.data());
}

// The same durable write as a save's, then a read.
void MegabyteDurable(benchmark::State& s) {
    // G() is called only for its setup, so plain.bin is written in the same working folder the
    // save benchmarks run in.
    G();
    for (auto _ : s) {
        lumeno::platform::ReplaceFile("plain.bin", Megabyte().data(), Megabyte().size());
        ReadBack(s, "plain.bin");
    }
}
BENCHMARK(MegabyteDurable)->Unit(benchmark::kMillisecond);

// The same file is written with a bare fopen/fwrite and no rename, which gives the cheaper
// baseline.
void MegabytePlain(benchmark::State& s) {
    G();
    for (auto _ : s) {
        FILE* f = std::fopen("plain.bin", "wb");
        if (!f || std::fwrite(Megabyte().data(), 1, Megabyte().size(), f) != Megabyte().size()) s.SkipWithError("");
        if (f) std::fclose(f);
        ReadBack(s, "plain.bin");
    }
}
BENCHMARK(MegabytePlain)->Unit(benchmark::kMillisecond);


}  // namespace

// Each ratio is printed only when both timings exist, for example when a filter has left one
// benchmark out. With a 30 ms save and load against a 12 ms durable write the ratio is 2.5x, which
// is under the 3.0 target.
int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds& t) {
        if (t.count("SaveAndLoadFullRecord") && t.count("MegabyteDurable"))
            lumeno::bench::RatioLine("save + load of a full record with thumbnails / durable 1 MB write + read",
                                     t["SaveAndLoadFullRecord"] / t["MegabyteDurable"], "x", '<', 3.0);
        // This line has no target; it only shows the save and load against a plain write.
        if (t.count("SaveAndLoadFullRecord") && t.count("MegabytePlain"))
            std::printf("(for scale, no target) save + load of a full record with thumbnails / plain 1 MB write + read: %.2fx\n",
                        t["SaveAndLoadFullRecord"] / t["MegabytePlain"]);
    });
}
