// Pixel routines and frame composition, as ratios against references measured in the same run:
// pixman's OVER on the same 1024x600 images, and memcpy of the bytes a frame reads and writes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/engine.h"
#include "engine/common/settings.h"
#include "engine/render/display_device.h"
#include "engine/render/pixels.h"
#include "engine/render/sprite.h"
#include "engine/resources/layered_image.h"
#include "engine/resources/system_error.h"
#include "platform/host.h"
#include "tools/lib/psd_writer.h"

#include "standard_frame.h"
#include "timed_reporter.h"

#if __has_include(<pixman.h>)
#include <pixman.h>
// Only when pixman's header is found are the pixman references compiled and registered; without
// them the ratio lines that name them print nothing, because Finalize skips any name it has no
// time for.
#define HAVE_PIXMAN 1
#elif __has_include(<pixman-1/pixman.h>)
#include <pixman-1/pixman.h>
#define HAVE_PIXMAN 1
#endif

namespace {
using lumeno::bench::Character;
using lumeno::bench::H;
using lumeno::bench::Noise;
using lumeno::bench::W;

// Built on first call and kept in a static, so every capture below shares one W by H character
// image made with seed 1.
const std::vector<uint32_t>& Src() {
    static auto v = Character(W, H, 1);
    return v;
}
const std::vector<uint32_t>& Translucent() {  // every pixel needs the full blend
    static auto v = [] {
        auto n = Noise(W * H, 0, 2);
        // Keeps each noise pixel's colour and sets its alpha to 64 plus the top byte modulo 128,
        // so alpha lies in 64..191, never fully clear or opaque; a top byte of 200 gives 64 + 72 =
        // 136.
        for (auto& p : n) p = (p & 0x00FFFFFF) | ((64 + (p >> 24) % 128) << 24);
        return n;
    }();
    return v;
}

// `op` picks the routine: 0 plain BlendOver, 1 faded by 200, 2 dimmed blend by 160, 3 dimmed copy
// by 160. The destination starts as the same seed-3 noise as the pixman reference, then is blended
// onto again in every iteration.
void Ours(benchmark::State& st, const std::vector<uint32_t>& src, int op) {
    auto dst = Noise(W * H, 0xFF000000u, 3);
    for (auto _ : st) {
        switch (op) {
        case 0: lumeno::BlendOver(dst.data(), W, src.data(), W, H, W); break;
        case 1: lumeno::BlendOverFaded(dst.data(), W, src.data(), W, H, W, 200); break;
        case 2: lumeno::BlendOverDimmed(dst.data(), W, src.data(), W, H, W, 160); break;
        case 3: lumeno::CopyDimmed(dst.data(), W, src.data(), W, H, W, 160); break;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts four bytes per pixel of the W by H image per iteration, the same measure the pixman
    // reference uses, so their throughputs compare directly.
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}

#ifdef HAVE_PIXMAN
// The source is copied because pixman_image_create_bits takes a non-const pointer to the pixels it
// wraps.
void Pixman(benchmark::State& st, const std::vector<uint32_t>& srcPx) {
    auto src = srcPx;
    auto dst = Noise(W * H, 0xFF000000u, 3);
    // Both images wrap the vectors' memory with a row stride of W * 4 bytes; the vectors must
    // outlive the images.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, src.data(), W * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, dst.data(), W * 4);
    for (auto _ : st) {
        // OVER with no mask, whole image at the origin, composited straight into `dst`.
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, W, H);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    st.SetBytesProcessed(int64_t(st.iterations()) * W * H * 4);
}
// Registered as "Pixman/Character" and "Pixman/Translucent", the names the reporter's ratio lines
// look up.
BENCHMARK_CAPTURE(Pixman, Character, Src());
BENCHMARK_CAPTURE(Pixman, Translucent, Translucent());
#endif
BENCHMARK_CAPTURE(Ours, BlendOver_Character, Src(), 0);
BENCHMARK_CAPTURE(Ours, BlendOver_Translucent, Translucent(), 0);
BENCHMARK_CAPTURE(Ours, BlendOverFaded_Character, Src(), 1);
BENCHMARK_CAPTURE(Ours, BlendOverDimmed_Character, Src(), 2);
BENCHMARK_CAPTURE(Ours, CopyDimmed_Opaque, Src(), 3);

// --- a standard software frame ---------------------------------------------------------------------

// The standard frame composed whole by the display device.
void SoftwareFrame(benchmark::State& st) {
    lumeno::bench::StandardScene scene;
    for (auto _ : st) scene.Compose();
    // The bytes the scene counts as read plus written in one compose; MemcpyFrameBytes halves this
    // figure.
    const int64_t bytes = scene.bytes.read + scene.bytes.written;
    st.counters["bytes_moved"] = double(bytes);
    st.SetBytesProcessed(int64_t(st.iterations()) * bytes);
}
BENCHMARK(SoftwareFrame)->Unit(benchmark::kMicrosecond);

// memcpy of as many bytes as the frame reads and writes (a copy of N bytes reads N and writes N).
void MemcpyFrameBytes(benchmark::State& st) {
    lumeno::bench::StandardScene scene;
    // Half the frame's bytes, since a copy both reads and writes them: a frame reading 3 MB and
    // writing 1 MB gives n = 2 MB, moving 4 MB in all.
    size_t n = size_t(scene.bytes.read + scene.bytes.written) / 2;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        // Keeps the copy from being dropped, since `b` is never read.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(2 * n));
}
BENCHMARK(MemcpyFrameBytes)->Unit(benchmark::kMicrosecond);

// --- layered-picture decoding ----------------------------------------------------------------------

const std::vector<uint8_t>& FiveLayerFile() {
    // Encoded once on first call; the benchmark times decoding only.
    static auto file = [] {
        std::vector<lumeno::tools::PsdLayer> layers;
        for (int i = 0; i < 5; ++i) layers.push_back({0, 0, W, H, Character(W, H, 20 + i), "l"});
        // smooth colours as drawn pictures have, so PackBits finds runs
        for (auto& L : layers)
            for (size_t p = 0; p < L.pixels.size(); ++p) L.pixels[p] = (L.pixels[p] & 0xFF000000u) | uint32_t(p / 97 % 251) * 0x010203u;
        return lumeno::tools::WritePsd(W, H, layers, {true, true});
    }();
    return file;
}

void PsdDecode(benchmark::State& st) {
    // Silences system errors so a decode complaint does not interrupt the run.
    lumeno::SetSystemErrorSink([](int, const std::string&) {});
    const auto& file = FiveLayerFile();
    std::vector<uint32_t> frame(size_t(W) * H);
    LayeredImage psd;
    // Loaded once outside the loop, so each iteration times only the five layer decodes.
    psd.LoadMemory(file.data(), file.size(), "bench.psd");
    for (auto _ : st) {
        for (int i = 0; i < 5; ++i) {
            uint8_t a;
            // Every layer is decoded into the same W by H buffer with a row stride of W * 4 bytes;
            // the byte written to `a` is not used.
            psd.DecodeLayer(reinterpret_cast<uint8_t*>(frame.data()), i, W * 4, &a);
        }
        benchmark::DoNotOptimize(frame.data());
    }
    st.counters["file_bytes"] = double(file.size());
    st.SetBytesProcessed(int64_t(st.iterations()) * 5 * W * H * 4);  // decoded output
}
BENCHMARK(PsdDecode)->Unit(benchmark::kMillisecond);

void MemcpyDecodedBytes(benchmark::State& st) {
    // Five layers of W by H four-byte pixels: exactly what one PsdDecode iteration outputs.
    size_t n = size_t(5) * W * H * 4;
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // Counts n once, like PsdDecode's output count; MemcpyFrameBytes instead counts both the read
    // and the write.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}
BENCHMARK(MemcpyDecodedBytes)->Unit(benchmark::kMillisecond);

// Prints the ratios of this run after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the smallest real and CPU time per benchmark name across repetitions, skipping
    // aggregate rows such as mean and median.
    void ReportRuns(const std::vector<Run>& runs) override {
        // The fastest repetition: the least disturbed by other work on the machine.
        for (const auto& r : runs) {
            if (r.run_type == Run::RT_Aggregate) continue;
            auto keep = [](std::map<std::string, double>& m, const std::string& k, double v) {
                if (!m.count(k) || v < m[k]) m[k] = v;
            };
            keep(time_, r.benchmark_name(), r.GetAdjustedRealTime());
            keep(cpu_, r.benchmark_name(), r.GetAdjustedCPUTime());
        }
        // Forwards afterwards so the usual table still prints.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        // The base class finishes first, so the ratio lines come after the table.
        ConsoleReporter::Finalize();
        // reference time / our time: above 1 is faster than the reference.
        auto ratio = [&](const char* label, const std::string& ref, const std::string& ours, double atLeast) {
            // A name missing from the run (pixman absent, or filtered out) prints no line.
            if (!time_.count(ref) || !time_.count(ours)) return;
            // Only the kept real times enter the ratio; the CPU times collected alongside are not
            // read here.
            lumeno::bench::RatioLine(label, time_[ref] / time_[ours], "x", '>', atLeast);
        };
        std::printf("\nThroughput, fastest repetition of each (reference time / our time; >1 = faster):\n");
        ratio("BlendOver vs pixman OVER, character", "Pixman/Character", "Ours/BlendOver_Character", 1.0);
        ratio("BlendOver vs pixman OVER, translucent", "Pixman/Translucent", "Ours/BlendOver_Translucent", 1.0);
        ratio("BlendOverFaded vs pixman OVER, character", "Pixman/Character", "Ours/BlendOverFaded_Character", 1.0);
        ratio("BlendOverDimmed vs pixman OVER, character", "Pixman/Character", "Ours/BlendOverDimmed_Character", 1.0);
        ratio("CopyDimmed vs pixman OVER, character", "Pixman/Character", "Ours/CopyDimmed_Opaque", 1.0);
        // Composing reads and blends, so it cannot beat a plain copy of the same bytes; half its speed
        // is the mark.
        ratio("standard frame vs memcpy of the bytes it reads and writes", "MemcpyFrameBytes", "SoftwareFrame", 0.5);
        ratio("layered decode vs memcpy of its output", "MemcpyDecodedBytes", "PsdDecode", 0.25);
    }

private:
    // Both keyed by full benchmark name, such as "Ours/BlendOver_Character".
    std::map<std::string, double> time_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    // The host starts headless before any benchmark constructs a scene or device.
    lumeno::platform::HostOptions opt;
    opt.headless = true;
    lumeno::platform::InitHost(opt);
    // Five repetitions unless asked otherwise; the ratios use the fastest of each.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    bool given = false;
    // Compares the flag's 23-character prefix, so "--benchmark_repetitions=N" in any form counts
    // as given.
    for (int i = 1; i < argc; ++i) given |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    // `reps` lives until main returns, so the pointer stays valid through Initialize and the run.
    if (!given) args.push_back(reps.data());
    int n = int(args.size());
    // `n` is passed by pointer because Initialize removes the flags it consumes from the argument
    // list.
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
