// rune: the engine's developer command line.
//   rune check FILE...   parse and compile each file (running nothing) and print its
//                        diagnostics; exit 1 on any error, so 0 means `rune run` could start
//   rune run FILE        compile FILE and call its `main`; exit 1 on a build or run-time error
//   rune test FILE...    run every #[test] function of each file, one line per test, then
//                        "N passed, N failed"; exit 1 on any failure
//   rune fmt FILE...     format each file in place; exit 1 when one cannot be formatted
// `run` and `test` hold script values to 1 GiB, as the app holds a mod's; `--memory-limit
// BYTES` right after the verb sets another limit.
#include <charconv>
#include <cstdio>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string_view>

#include "base/allocator.h"
#include "base/files.h"
#include "rune/compiler/compile.h"
#include "rune/diagnostics.h"
#include "rune/formatter.h"
#include "rune/render_diagnostics.h"
#include "rune/source.h"
#include "rune/test_runner.h"
#include "rune/vm.h"

namespace {

constexpr std::string_view kUsage =
    "usage: rune check FILE... | rune run [--memory-limit BYTES] FILE | rune test [--memory-limit BYTES] FILE... | "
    "rune fmt FILE...\n";

class StdoutSink : public rune::OutputSink {
public:
    void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

std::optional<rune::SourceId> add_file(rune::Sources& sources, const char* file) {
    const std::filesystem::path path(file);
    auto text = base::read_file(path);
    if (!text) {
        fmt::print(stderr, "error: Could not read `{}`\n", file);
        return std::nullopt;
    }
    return sources.add(rune::Source(base::path_to_utf8(path), std::move(*text), path));
}

// "name:line:column: " of the instruction an error was raised at, when known.
std::string error_location(const rune::VmError& error, const rune::Sources& sources) {
    if (error.trace.empty() || !error.trace[0].unit) return {};
    const rune::DebugEntry* d = error.trace[0].unit->debug_at(error.trace[0].ip);
    if (!d || d->source >= sources.size()) return {};
    const rune::Source& s = sources[d->source];
    rune::LineColumn lc = s.location(d->start);
    return fmt::format("{}:{}:{}: ", s.name(), lc.line + 1, lc.column + 1);
}

struct Build {
    rune::Sources sources;
    std::shared_ptr<const rune::Unit> unit;
};

std::optional<Build> build(const char* file) {
    Build b;
    if (!add_file(b.sources, file)) return std::nullopt;
    rune::Diagnostics diagnostics;
    auto unit = rune::compiler::compile(b.sources, *rune::Context::with_std(), diagnostics);
    fmt::print(stderr, "{}", rune::render_diagnostics(diagnostics, b.sources));
    if (!unit) {
        fmt::print(stderr, "{}\n", unit.error());
        return std::nullopt;
    }
    b.unit = *unit;
    return b;
}

// Each file is its own build, as `rune run` would make it: file modules load beside it.
int check(int count, char** files) {
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        rune::Sources sources;
        if (!add_file(sources, files[i])) {
            failed = true;
            continue;
        }
        rune::Diagnostics diagnostics;
        auto unit = rune::compiler::compile(sources, *rune::Context::with_std(), diagnostics);
        fmt::print("{}", rune::render_diagnostics(diagnostics, sources));
        failed = failed || !unit || diagnostics.has_errors();
    }
    return failed ? 1 : 0;
}

int run(const char* file, int64_t memory_limit) {
    auto b = build(file);
    if (!b) return 1;
    rune::Vm vm(rune::Context::with_std(), b->unit);
    vm.set_output(std::make_shared<StdoutSink>());
    auto result = rune::call_within(vm, rune::hash_path({"main"}), "main", memory_limit);
    std::fflush(stdout);
    if (!result) {
        fmt::print(stderr, "{}error: {}\n", error_location(result.error(), b->sources), result.error().full_text());
        return 1;
    }
    return 0;
}

int test(int count, char** files, int64_t memory_limit) {
    size_t passed = 0, failed = 0;
    for (int i = 0; i < count; ++i) {
        rune::TestRun run = rune::run_test_file(files[i], rune::Context::with_std(), memory_limit);
        fmt::print("{}", run.report);
        passed += run.passed;
        failed += run.failed;
    }
    fmt::print("{} passed, {} failed\n", passed, failed);
    return failed ? 1 : 0;
}

int fmt_files(int count, char** files) {
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        auto text = base::read_file(files[i]);
        auto formatted = text ? rune::format_layout_only(*text) : base::fail("Could not read the file");
        if (formatted && *formatted != *text) {
            if (auto written = base::write_file_atomic(files[i], *formatted); !written) formatted = base::fail(written.error());
        }
        if (!formatted) {
            fmt::print(stderr, "error: {}: {}\n", files[i], formatted.error());
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

// A whole positive number of bytes.
std::optional<int64_t> byte_count(std::string_view text) {
    int64_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (error != std::errc() || end != text.data() + text.size() || bytes <= 0) return std::nullopt;
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    base::keep_freed_memory();
    const std::string_view command = argc > 1 ? argv[1] : "";
    int first = 2;  // the first file
    int64_t memory_limit = rune::kTestMemoryLimit;
    if ((command == "run" || command == "test") && argc > 2 && std::string_view(argv[2]) == "--memory-limit") {
        const auto bytes = argc > 3 ? byte_count(argv[3]) : std::nullopt;
        if (!bytes) {
            fmt::print(stderr, "error: --memory-limit takes a whole number of bytes, like 1073741824\n");
            return 2;
        }
        memory_limit = *bytes;
        first = 4;
    }
    const int files = argc - first;
    if (command == "check" && files > 0) return check(files, argv + first);
    if (command == "run" && files == 1) return run(argv[first], memory_limit);
    if (command == "test" && files > 0) return test(files, argv + first, memory_limit);
    if (command == "fmt" && files > 0) return fmt_files(files, argv + first);
    fmt::print(stderr, "{}", kUsage);
    return 2;
}
