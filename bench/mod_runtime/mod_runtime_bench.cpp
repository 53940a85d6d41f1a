// Loading a mod of 200 script files (2 MiB) with 16 locked dependencies of 1 MiB each: building
// its module loader (which re-reads the lock, the manifest and every cached package, and
// re-checks every package whose bytes or lock entry it has not passed before) and then
// resolving every module the entry declares, as one compile does. "Revalidate" measures the
// dependency part alone; its share is its time over "Load". Only the first iteration checks
// the packages in full: later ones hash the unchanged cache files and reuse that check.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "dependency_packages.h"
#include "mod_runtime/mod_sources.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int mod_files = 200;
constexpr int dependencies = 16;

// A script of about `bytes` bytes whose functions return matches and closures, so the
// return fix-up has work to do.
std::string script(size_t bytes, int seed) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += fmt::format(
            "pub fn f{}_{}(n) {{\n    let s = \"text {{}}\";\n    // comment {}\n"
            "    return match n {{ 0 => |x| x + {}, _ => |x| `${{x}}-{}` }};\n}}\n",
            seed, i, i, i, i);
    return text;
}

struct Fixture {
    TempFolder data;
    fs::path mods = data / "mods";
    fs::path game = mods / "@team" / "game";

    Fixture() {
        std::string entry;
        for (int i = 0; i < mod_files; ++i) {
            entry += fmt::format("mod m{};\n", i);
            data.write(fmt::format("mods/@team/game/m{}.rn", i), script(2 * 1024 * 1024 / mod_files, i));
        }
        std::vector<PinnedPackage> packages;
        std::string manifest = R"({"dependencies":{)";
        for (int d = 0; d < dependencies; ++d) {
            // Eight scripts of 128 KiB each.
            std::vector<protocol::PackageFile> files{package_file("mod.rn", script(128 * 1024, 1000 + d))};
            for (int f = 1; f < 8; ++f)
                files.push_back(package_file(fmt::format("part{}.rn", f), script(128 * 1024, 1000 * f + d)));
            const std::string name = fmt::format("@lib/dep{}", d);
            packages.push_back(pinned_package(name, std::move(files)));
            manifest += fmt::format("{}\"{}\":\"^1.2\"", d ? "," : "", name);
            entry += fmt::format("mod lib {{ mod dep{} {{ mod part3; }} }}\n", d);
        }
        install(game, packages);
        data.write("mods/@team/game/morvic.json", manifest + "}}");
        data.write("mods/@team/game/main.rn", entry);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void Revalidate(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const mod_runtime::ModSources sources = mod_runtime::mod_sources(f.mods, f.game);
        if (sources.load_error) state.SkipWithError(sources.load_error->c_str());
        benchmark::DoNotOptimize(sources.dependency_modules.size());
    }
    state.SetBytesProcessed(state.iterations() * dependencies * 1024 * 1024);
}

void Load(benchmark::State& state) {
    Fixture& f = fixture();
    const fs::path root = f.game / "main.rn";
    std::vector<std::string> names;
    for (int i = 0; i < mod_files; ++i) names.push_back(fmt::format("m{}", i));
    for (auto _ : state) {
        const mod_runtime::ModSources sources = mod_runtime::mod_sources(f.mods, f.game);
        size_t bytes = 0;
        for (const std::string& name : names) {
            const std::string path[] = {name};
            auto source = mod_runtime::load_module(sources, root, path);
            if (!source) state.SkipWithError(source.error().c_str());
            bytes += source->text().size();
        }
        for (int d = 0; d < dependencies; ++d) {
            const std::string dep = fmt::format("dep{}", d);
            const std::string path[] = {"lib", dep, "part3"};
            auto source = mod_runtime::load_module(sources, root, path);
            if (!source) state.SkipWithError(source.error().c_str());
            bytes += source->text().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

BENCHMARK(Revalidate)->Unit(benchmark::kMillisecond);
BENCHMARK(Load)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
