/*
 * Runs the tests of one script file and gathers their outcome as counts and a text report. The
 * file is read and compiled once, and the resulting unit is shared by its tests, while each test
 * gets its own VM, output buffer and budget. A file that cannot be read or built counts as a
 * single failure and runs nothing. Errors are traced back through the unit's debug entries to a
 * place in the source.
 */
#include "rune/test_runner.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <new>

#include "base/files.h"
#include "rune/budget.h"
#include "rune/compiler/compile.h"
#include "rune/memory.h"
#include "rune/render_diagnostics.h"
#include "rune/vm.h"

namespace rune {
namespace {

// "name:line:column: " of the instruction an error was raised at, when known.
std::string error_location(const VmError& error, const Sources& sources) {
    if (error.trace.empty() || !error.trace[0].unit) return {};
    const DebugEntry* d = error.trace[0].unit->debug_at(error.trace[0].ip);
    // The entry's source index is checked against `sources` before use; without a usable place the
    // message simply has no prefix.
    if (!d || d->source >= sources.size()) return {};
    const Source& s = sources[d->source];
    LineColumn lc = s.location(d->start);
    return fmt::format("{}:{}:{}: ", s.name(), lc.line + 1, lc.column + 1);
}

}  // namespace

std::expected<Value, VmError> call_within(Vm& vm, Hash hash, std::string_view name, int64_t memory_limit) {
    // Declared outside the try block, so the limit still applies while the error value is made in
    // the handler.
    memory::Scope memory(memory_limit);
    try {
        return vm.call(hash, {}, name);
    } catch (const std::bad_alloc&) {
        return std::unexpected(err::memory_refused());
    }
}

TestRun run_test_file(const std::filesystem::path& file, const std::shared_ptr<const Context>& context,
                      int64_t memory_limit) {
    TestRun run;
    std::string name = base::path_to_utf8(file);
    auto text = base::read_file(file);
    if (!text) {
        run.report = fmt::format("error: Could not read `{}`\nbuild {} ... FAILED\n", name, name);
        run.failed = 1;
        return run;
    }
    Sources sources;
    sources.add(Source(name, std::move(*text), file));
    Diagnostics diagnostics;
    auto unit = compiler::compile(sources, *context, diagnostics);
    // Rendered before the result is looked at, so diagnostics of a successful build are reported
    // too, ahead of the test lines.
    run.report += render_diagnostics(diagnostics, sources);
    if (!unit) {
        run.report += fmt::format("{}\nbuild {} ... FAILED\n", unit.error(), name);
        run.failed = 1;
        return run;
    }
    for (const ItemInfo& item : (*unit)->items) {
        if (!item.is_test) continue;
        std::string test = fmt::format("{}", fmt::join(item.path, "::"));
        auto output = std::make_shared<OutputBuffer>();
        Vm vm(context, *unit);
        vm.set_output(output);
        // Made anew in each round, so a test that uses up its budget takes nothing from the next
        // one.
        budget::Scope budget(kTestBudget);
        auto result = call_within(vm, item.hash, test, memory_limit);
        if (result) {
            run.report += fmt::format("test {} ... ok\n", test);
            ++run.passed;
            continue;
        }
        run.report += fmt::format("test {} ... FAILED\n  {}{}\n", test, error_location(result.error(), sources),
                                  result.error().full_text());
        // Captured output is added for failed tests only; a passing test has continued the loop
        // above.
        std::string captured = output->take();
        if (!captured.empty()) run.report += fmt::format("  output:\n{}", captured);
        ++run.failed;
    }
    return run;
}

}  // namespace rune
