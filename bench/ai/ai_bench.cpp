// What one `ai::resolve_config` costs: the upgrade check, the settings read, the environment
// and the key lookup in a loaded store. The peer is one read and parse of the same ai.txt, so
// the ratio says how many plain reads a resolve is worth. The goal is under 0.1 ms a call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ai/config.h"
#include "base/files.h"
#include "base/settings_text.h"
#include "fastest_run_reporter.h"
#include "private_home.h"
#include "sys/secrets.h"

namespace {

constexpr const char* kSettings =
    "# assistant\n"
    "model = openrouter:anthropic/claude-opus-5.5\n"
    "models = openrouter:anthropic/claude-opus-5.5, ollama:qwen2.5-coder:7b, openai:gpt-5\n"
    "temperature = 0.3\n"
    "max_tokens = 4096\n"
    "\n"
    "# local servers\n"
    "# url = http://localhost:11434/v1\n"
    "a_setting_of_another_version = 1\n"
    "another = 2\n";

struct Settings {
    PrivateHome home;
    TempFolder saves;
    Settings() {
        saves.write("ai.txt", kSettings);
        (void)sys::secrets::set("ai-key:openrouter", "sk-or-bench");
    }
};

void BM_ResolveConfig(benchmark::State& state) {
    Settings settings;
    for (auto _ : state) {
        const ai::AiConfig config = ai::resolve_config(settings.saves.path());
        benchmark::DoNotOptimize(config);
        if (config.key != "sk-or-bench" || config.max_tokens != 4096) return state.SkipWithError("wrong configuration");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadSettingsOnce(benchmark::State& state) {
    Settings settings;
    for (auto _ : state) {
        const auto text = base::read_file(settings.saves.path() / "ai.txt");
        if (!text) return state.SkipWithError("no file");
        benchmark::DoNotOptimize(base::parse_settings(*text));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* bench : {benchmark::RegisterBenchmark("BM_ResolveConfig", BM_ResolveConfig),
                        benchmark::RegisterBenchmark("BM_ReadSettingsOnce", BM_ReadSettingsOnce)})
        bench->Unit(benchmark::kMicrosecond)->Apply(keep_fastest<3>);
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter(FastestRunReporter::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double us = reporter.time("BM_ResolveConfig"); us > 0)
        std::printf("%-40s %.1f us a call (goal: under 100)\n", "resolve_config", us);
    reporter.print_ratio("BM_ResolveConfig", "BM_ReadSettingsOnce", "resolve / one settings read");
    benchmark::Shutdown();
}
