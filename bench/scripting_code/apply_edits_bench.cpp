// What one code::apply_edits call costs on a 200 KB text when every edit misses: half the
// edits name a line the text lacks, half name two lines it holds but never in a row, so only
// a real search can rule them out. The peer is a tenth of the edits on the same text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "fastest_run_reporter.h"
#include "scripting/edit_blocks.h"
#include "scripting/find_replace.h"

namespace {

constexpr int kLines = 10000;  // about 200 KB
constexpr int kEdits = 20000;

std::string text() {
    std::string out;
    for (int i = 0; i < kLines; ++i) out += fmt::format("    let value_{:05} = {:05};\n", i, i * 7 % 100000);
    return out;
}

std::string edits(int count) {
    std::string out;
    for (int e = 0; e < count; ++e) {
        const int line = e * 13 % kLines;
        const std::string find = e % 2 ? fmt::format("let missing_{} = 0;\n", e)
                                       : fmt::format("let value_{:05} = {:05};\nlet value_{:05} = {:05};\n", line,
                                                     line * 7 % 100000, (line + 2) % kLines,
                                                     (line + 2) % kLines * 7 % 100000);
        out += fmt::format("<<<<<<< FIND main.rn\n{}=======\nreplaced\n>>>>>>>\n", find);
    }
    return out;
}

template <int Count>
void BM_MissedEdits(benchmark::State& state) {
    const std::string original = text();
    const std::vector<scripting::FindReplace> parsed = scripting::parse_find_replace(edits(Count));
    if (parsed.size() != Count) state.SkipWithError("the edits did not parse");
    for (auto _ : state) {
        scripting::FindReplaceResult result = scripting::apply_find_replace(original, parsed);
        if (result.missed.size() != Count) state.SkipWithError("an edit matched");
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_MissedEdits<kEdits>)->Name("BM_MissedEdits_20000")->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);
BENCHMARK(BM_MissedEdits<kEdits / 10>)->Name("BM_MissedEdits_2000")->Unit(benchmark::kMillisecond)->Apply(keep_fastest<3>);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n20,000 missed edits on 200 KB: %.1f ms per call\n", reporter.time("BM_MissedEdits_20000"));
    reporter.print_ratio("BM_MissedEdits_20000", "BM_MissedEdits_2000", "20,000 / 2,000 edits (linear: near 10)");
    benchmark::Shutdown();
    return 0;
}
