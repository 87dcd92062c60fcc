// Interpreter speed on a large generated script (assignments, conditions, text-free commands and
// labels): steps per second, a goto to the last label against a plain memmem scan for "@label" over
// the same bytes, and one assignment step against a memmem over its line. Ratios are measured in
// the same run and reported as counters.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/records/state_record.h"
#include "engine/script/frame_driver.h"
#include "engine/script/hooks.h"
#include "engine/script/interpreter.h"
#include "platform/file.h"
#include "platform/files.h"
#include "platform/host.h"

#include "timed_reporter.h"

namespace {

// Frames present nothing and take no time.
struct NoPresent : lumeno::FrameDriver {
protected:
    void Present() override {}
};

constexpr int kLines = 100000;

struct Fixture {
    std::string body;
    lumeno::GameState state;
    Interpreter cs;
    int32_t gotoPos = 0, assignPos = 0;

    Fixture() {
        std::string dir = lumeno::platform::MakeTempFolder("/tmp/lumeno-bench-script-XXXXXX");
        if (dir.empty() || !lumeno::platform::ChangeDirectory(dir)) std::abort();
        lumeno::platform::MakeFolder("scr");
        lumeno::platform::HostOptions opt;
        opt.headless = true;
        lumeno::platform::InitHost(opt);
        auto& h = lumeno::Hooks();
        h.errorDialog = [](const std::string&, const std::string&) {};
        static NoPresent driver;
        lumeno::SetFrameDriver(&driver);
        h.instantWaits = true;
        body = "N";
        body += "goto L" + std::to_string(kLines - 1) + "\r\n";
        body += "A=1\r\n";
        for (int i = 0; i < kLines; ++i) {
            switch (i % 5) {
                case 0: body += "A=A+1 F" + std::to_string(i % 1000) + "=A\r\n"; break;
                case 1: body += "[F1=0&A>0]\r\n{\r\n B+=1\r\n}\r\n"; break;
                case 2: body += "random 10 set_ff x param_calc\r\n"; break;
                case 3: body += "; a comment line " + std::to_string(i) + "\r\n"; break;
                case 4: body += "@L" + std::to_string(i) + " C=B*2\r\n"; break;
            }
        }
        // The label goto looks for is the last one; make it exactly the last word.
        body += "@L" + std::to_string(kLines - 1) + "\r\n";
        FILE* f = std::fopen("scr/big.scr", "wb");
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        state.SetScriptName("big");
        if (!cs.Load("scr\\big.scr", &state, 1)) std::abort();
        gotoPos = 1;
        assignPos = static_cast<int32_t>(body.find("A=1\r\n"));
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Thread CPU time: the machine is shared, so wall time would count other programs.
double CpuNs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

template <class Fn>
double NsPer(int reps, Fn fn) {
    double t0 = CpuNs();
    for (int i = 0; i < reps; ++i) fn();
    return (CpuNs() - t0) / reps;
}

void BM_StepsThroughScript(benchmark::State& st) {
    Fixture& f = F();
    f.cs.pos = f.assignPos;
    int64_t steps = 0;
    for (auto _ : st) {
        if (f.cs.pos >= f.cs.size - 2) f.cs.pos = f.assignPos;
        f.cs.Step();
        ++steps;
    }
    st.counters["steps_per_s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepsThroughScript);

double gGoto = 0, gAssign = 0;  // the last runs' ratios, for the ratio lines

void BM_GotoLastLabel(benchmark::State& st) {
    Fixture& f = F();
    const std::string needle = "@L" + std::to_string(kLines - 1);
    const char* hay = f.body.data();
    const size_t n = f.body.size();
    auto scan = [&] {
        const void* hit = memmem(hay, n, needle.data(), needle.size());
        benchmark::DoNotOptimize(hit);
    };
    auto jump = [&] {
        f.cs.pos = f.gotoPos;
        f.cs.Step();
        benchmark::DoNotOptimize(f.cs.pos);
    };
    double refNs = NsPer(200, scan);
    double t0 = CpuNs();
    for (auto _ : st) jump();
    double ownNs = (CpuNs() - t0) / static_cast<double>(st.iterations());
    const int32_t want = static_cast<int32_t>(f.body.find(needle + " ") + needle.size());
    if (f.cs.pos != want) st.SkipWithError("goto did not land after the first matching label");
    st.counters["memmem_ns"] = refNs;
    st.counters["goto_ns"] = ownNs;
    st.counters["ratio"] = ownNs / refNs;
    gGoto = ownNs / refNs;
}
BENCHMARK(BM_GotoLastLabel);

void BM_AssignmentStep(benchmark::State& st) {
    Fixture& f = F();
    const char* line = f.body.data() + f.assignPos;
    const size_t lineLen = 5;
    auto scan = [&] {
        const void* hit = memmem(line, lineLen, "=", 1);
        benchmark::DoNotOptimize(hit);
    };
    double refNs = NsPer(1000000, scan);
    double t0 = CpuNs();
    for (auto _ : st) {
        f.cs.pos = f.assignPos;
        f.cs.Step();
    }
    double ownNs = (CpuNs() - t0) / static_cast<double>(st.iterations());
    if (f.state.VarOf('A') != 1) st.SkipWithError("the assignment did not run");
    st.counters["memmem_ns"] = refNs;
    st.counters["step_ns"] = ownNs;
    st.counters["ratio"] = ownNs / refNs;
    gAssign = ownNs / refNs;
}
BENCHMARK(BM_AssignmentStep);

}  // namespace

int main(int argc, char** argv) {
    return lumeno::bench::RunHeadlessBenchmarks(argc, argv, [](lumeno::bench::Seconds&) {
        std::printf("\n");
        // Labels are indexed, so the jump must not cost a scan of the script.
        if (gGoto > 0) lumeno::bench::RatioLine("goto to the last label / memmem scan for it", gGoto, "x", '<', 1.0);
        if (gAssign > 0) lumeno::bench::RatioLine("one assignment step / memmem over its line", gAssign, "x", '<', 50.0);
    });
}
