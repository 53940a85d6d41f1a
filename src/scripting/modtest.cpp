/*
 * Compiles a mod together with its tests once, then runs the selected tests one after another and
 * gathers their results. Each test gets a new World, a new VM, its own time and memory budgets and
 * a saves path under one temporary folder, which is removed at the end. The compiled code and the
 * output capture are shared, so the capture is emptied after each test. A failure to compile or to
 * make the folder ends the run with an error and no results, while a failing test only fills in
 * its own message.
 */
#include "scripting/modtest.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <unistd.h>

#include "base/file_status.h"
#include "base/files.h"
#include "base/text.h"
#include "engine/world/script_access.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/error_hints.h"
#include "mod_runtime/error_location.h"
#include "mod_runtime/file_text.h"
#include "mod_runtime/mod_sources.h"
#include "rune/budget.h"
#include "rune/collector.h"
#include "rune/memory.h"
#include "rune/value_format.h"
#include "rune/value_helpers.h"
#include "rune/test_runner.h"
#include "rune/vm.h"
#include "scripting/context.h"
#include "scripting/mod_dependencies.h"
#include "scripting/text_lines.h"
#include "scripting/time_limit.h"
#include "sys/private_folder.h"

namespace scripting {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    // Whole seconds and the remaining nanoseconds are converted apart: 1,234,567,890 ns becomes
    // 1000 + 234.56789 ms.
    return double(elapsed / 1'000'000'000) * 1000 + double(elapsed % 1'000'000'000) / 1'000'000;
}

// The compiled mod and everything its tests share.
struct Prepared {
    // The script context is built around this same capture, which is how run_one gets at what a
    // test printed.
    std::shared_ptr<OutputCapture> output = std::make_shared<OutputCapture>();
    ScriptContext context;
    mod_runtime::CompiledTests compiled;
};

// A tests.rn or tests/mod.rn beside the entry is part of the mod even when the entry does not
// declare it.
bool needs_tests_declaration(const TestTarget& target, std::string_view entry_text) {
    if (!target.in_folder) return false;
    if (!base::is_regular_file(target.folder / "tests.rn") && !base::is_regular_file(target.folder / "tests" / "mod.rn")) return false;
    // Lines are compared whole once trimmed, so an indented declaration counts and one behind
    // comment slashes does not.
    for (std::string_view line : text_lines(entry_text)) {
        const std::string_view code = base::trim_ascii(line);
        if (code == "pub mod tests;" || code == "mod tests;") return false;
    }
    return true;
}

base::Result<Prepared> prepare(const TestTarget& target) {
    Prepared prepared;
    prepared.context = TRY(build_test_context(prepared.output));
    // Only local copies fill the cache here; a dependency still missing shows up as a
    // compile error below.
    install_mod_dependencies(target.folder);
    const mod_runtime::ModSources sources = mod_runtime::mod_sources(target.mods_folder, target.folder);
    auto read = mod_runtime::read_text(target.entry);
    if (!read) return base::fail(fmt::format("failed to read {}: {}", base::path_to_utf8(target.entry), read.error()));
    std::string text = std::move(*read);
    // Added at the end, so line numbers in the mod's own text stay true. The leading newline keeps
    // it off a last line that has no line break or ends in a comment.
    if (needs_tests_declaration(target, text)) text += "\nmod tests;\n";
    rune::Source entry = mod_runtime::add_source(base::path_to_utf8(target.entry), text, target.entry);
    mod_runtime::ModSourcesLoader loader(sources);
    prepared.compiled = TRY(mod_runtime::compile_with_tests(*prepared.context, std::move(entry), &loader));
    return prepared;
}

// The filter is a full name or its last parts: "adds" selects "tests::adds" but not
// "tests::readds", and "tests" alone does not select "tests::adds".
bool selected(const std::string& name, const std::optional<std::string>& filter) {
    return !filter || name == *filter || name.ends_with("::" + *filter);
}

// The lowered copy serves only the search, so text that is passed on keeps its case. The first
// match wins, and the time limit message replaces the original text where the hints add to it.
std::string reworded(const rune::VmError& error) {
    std::string text = error.full_text();
    const std::string lowered = base::to_lower_ascii(text);
    if (lowered.find("`limited`") != std::string::npos || lowered.find("budget") != std::string::npos)
        return "ran too long: is there a loop that never ends?";
    if (auto hint = mod_runtime::tuple_operation_hint(text)) return fmt::format("{}. {}", text, *hint);
    if (auto hint = mod_runtime::display_hint(text)) return fmt::format("{}\n{}", text, *hint);
    return text;
}

// A test that hands back an error value has failed, as it would in a Rust test.
std::optional<std::string> returned_error(const rune::Value& value) {
    // Anything but a Result passes, even a returned false.
    if (!value.is(rune::Kind::Result) || rune::read_variant(value)->first) return std::nullopt;
    std::string shown;
    rune::debug(value, shown);
    return fmt::format("returned {}", shown);
}

engine::world::World test_world(const TestTarget& target, const fs::path& run_folder, const std::string& test) {
    engine::world::World world;
    world.screen_size = {1280, 720};
    world.current_mod = 0;
    world.mod_names = {target.name};
    world.current_mod_name = target.name;
    std::string saves = test;
    // Turns "tests::math::adds" into "tests_math_adds", a single folder name. The search resumes
    // just after the underscore it put in.
    for (size_t at = saves.find("::"); at != std::string::npos; at = saves.find("::", at + 1)) saves.replace(at, 2, "_");
    world.folders.mods = target.mods_folder;
    world.folders.saves = run_folder / saves;
    world.folders.running_mod = target.folder;
    world.folders.running_parent = target.folder.parent_path();
    return world;
}

TestResult run_one(const TestTarget& target, const Prepared& prepared, const fs::path& run_folder,
                   const mod_runtime::TestFunction& test) {
    const auto start = Clock::now();
    TestResult result{test.name, {}, test.path, test.line, {}, {}, {}, 0};
    engine::world::World world = test_world(target, run_folder, test.name);
    {
        // Declared after the World and inside its own block, so the VM is gone before the output
        // is taken and before the World goes.
        rune::Vm vm(prepared.context, prepared.compiled.unit);
        try {
            rune::budget::Scope budget(rune::kTestBudget);
            rune::memory::Scope memory(kModMemoryBudget);
            // The returned value is declared after both scopes, so it is let go while they still
            // count.
            auto returned = engine::world::with_lent_world(world, [&] { return vm.call(test.hash, {}, test.name); });
            if (!returned) {
                result.message = reworded(returned.error());
                if (auto at = mod_runtime::error_location(returned.error(), *prepared.compiled.sources); at && at->path) {
                    result.failure_file = at->path;
                    result.failure_line = at->line;
                }
            } else {
                // Stays empty when the test passed.
                result.message = returned_error(*returned);
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc is itself a std::exception, so it has to be caught before the general case
            // to get the memory message. Whatever is caught fails this test alone and the run goes
            // on.
            result.message = rune::err::memory_refused().message;
        } catch (const std::exception& fault) {
            const std::string_view what = fault.what();
            result.message = fmt::format("engine error: {}", what.empty() ? "the engine crashed" : what);
        } catch (...) {
            result.message = "engine error: the engine crashed";
        }
    }
    // Taken even when the text is not valid UTF-8 and gets dropped, or it would show up under the
    // next test.
    std::string printed = prepared.output->take();
    if (base::is_valid_utf8(printed)) result.output = std::move(printed);
    result.ms = ms_since(start);
    return result;
}

// Names the run's folder after the process and the run, for whoever finds one left behind.
std::string run_folder_prefix() {
    // The counter tells apart runs within one process: process 4242 gets "morvic_modtest_4242_0_",
    // then "morvic_modtest_4242_1_".
    static std::atomic<uint64_t> runs = 0;
    return fmt::format("morvic_modtest_{}_{}_", uint32_t(getpid()), runs.fetch_add(1));
}

}  // namespace

TestRun run_tests(const TestTarget& target, const std::optional<std::string>& filter, const std::atomic<bool>& stop) {
    const auto start = Clock::now();
    TestRun run{target.name, {}, {}, 0, false};
    auto prepared = prepare(target);
    if (!prepared) {
        run.error = std::move(prepared.error());
        run.total_ms = ms_since(start);
        return run;
    }
    auto run_folder = sys::make_private_temp_folder(run_folder_prefix());
    if (!run_folder) {
        run.error = fmt::format("no folder for the tests' saves: {}", run_folder.error());
        run.total_ms = ms_since(start);
        return run;
    }
    for (const mod_runtime::TestFunction& test : prepared->compiled.tests) {
        // Recorded before the filter, so the list also names tests that were not selected. After a
        // stop, it ends at the test that would have run next.
        run.test_names.push_back(test.name);
        if (!selected(test.name, filter)) continue;
        // Looked at only between tests: one already running goes on to its end or its budget.
        if (stop) {
            run.stopped = true;
            break;
        }
        run.results.push_back(run_one(target, *prepared, *run_folder, test));
        // The test's World has let go of its callbacks now: the rings among them go too.
        rune::collector::collect();
    }
    std::error_code ignored;
    // A folder that cannot be removed does not spoil the results.
    fs::remove_all(*run_folder, ignored);
    run.total_ms = ms_since(start);
    return run;
}

}  // namespace scripting
