#pragma once
// The console report of a bench program, plus its own summary lines after the table (each ratio in
// the one form RatioLine gives it): each benchmark's adjusted real time in seconds by name, handed to `summary` at the end (and its CPU
// time, for summaries that take both). With --benchmark_repetitions the name stands for the median
// of the repetitions (also when only the aggregates are reported).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace lumeno::bench {

// One ratio with its target: "ratio: LABEL = VALUE UNIT (target OP LIMIT) ok|OVER TARGET". bench/run-all
// lists the lines that end "OVER TARGET". op is '<' (at most the limit) or '>' (at least it).
inline void RatioLine(const char* label, double value, const char* unit, char op, double limit) {
    const bool ok = op == '<' ? value <= limit : value >= limit;
    std::printf("ratio: %s = %.3f%s (target %s %g%s) %s\n", label, value, unit, op == '<' ? "<=" : ">=", limit, unit,
                ok ? "ok" : "OVER TARGET");
    std::fflush(stdout);
}

using Seconds = std::map<std::string, double>;

class TimedReporter : public benchmark::ConsoleReporter {
public:
    explicit TimedReporter(std::function<void(Seconds& real, Seconds& cpu)> summary) : summary_(std::move(summary)) {}
    explicit TimedReporter(std::function<void(Seconds&)> summary)
        : summary_([s = std::move(summary)](Seconds& real, Seconds&) { s(real); }) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.str();
            const double seconds = r.GetAdjustedRealTime() * Scale(r.time_unit);
            const double cpu = r.GetAdjustedCPUTime() * Scale(r.time_unit);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                time_[name] = seconds;
                cpu_[name] = cpu;
                medians_.insert(name);
            } else if (!medians_.count(name)) {
                time_[name] = seconds;
                cpu_[name] = cpu;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(time_, cpu_);
    }

private:
    static double Scale(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1e-9;
            case benchmark::kMicrosecond: return 1e-6;
            case benchmark::kMillisecond: return 1e-3;
            default: return 1.0;
        }
    }
    std::function<void(Seconds&, Seconds&)> summary_;
    Seconds time_, cpu_;
    std::set<std::string> medians_;
};

// main() of a headless bench program whose report ends with `summary`.
template <class Summary>
inline int RunHeadlessBenchmarks(int argc, char** argv, Summary summary) {
    lumeno::platform::HostOptions opt;
    opt.headless = true;
    lumeno::platform::InitHost(opt);
    benchmark::Initialize(&argc, argv);
    TimedReporter reporter{std::function(std::move(summary))};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace lumeno::bench
