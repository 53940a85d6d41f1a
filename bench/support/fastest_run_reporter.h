#pragma once
// A console reporter that also keeps each benchmark's fastest repetition (the "min"
// aggregate), so a program can print ratios beside a peer after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class FastestRunReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Cpu, Real };
    explicit FastestRunReporter(Clock clock) : clock_(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.aggregate_name == "min")
                times_[r.run_name.function_name] = clock_ == Clock::Cpu ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
            for (const auto& [key, counter] : r.counters) counters_[r.run_name.function_name + "/" + key] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The fastest time in the benchmarks' own unit, or 0 when the benchmark did not run.
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }
    const std::map<std::string, double>& times() const { return times_; }
    // A counter the benchmark set (its last run's), or 0 when it did not run.
    double counter(const std::string& name, const std::string& key) const {
        auto it = counters_.find(name + "/" + key);
        return it == counters_.end() ? 0 : it->second;
    }

    // "label  a/b x", printed only when both ran.
    void print_ratio(const char* a, const char* b, const char* label) const {
        auto x = times_.find(a), y = times_.find(b);
        if (x != times_.end() && y != times_.end()) std::printf("%-40s %.2fx\n", label, x->second / y->second);
    }

private:
    Clock clock_;
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
};

// Repeats a benchmark and reports only its fastest run (the "min" aggregate the reporter
// keeps): on a shared machine the minimum is the least noisy figure. Use as
// `BENCHMARK(fn)->Apply(keep_fastest<3>)`.
inline double fastest_time(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
template <int Repetitions>
void keep_fastest(benchmark::internal::Benchmark* b) {
    b->Repetitions(Repetitions)->ComputeStatistics("min", fastest_time)->ReportAggregatesOnly(true);
}
