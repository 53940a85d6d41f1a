/*
 * Checks report_script_error, which puts a "file:line: " prefix before the reworded message. It
 * takes three kinds of error: a time limit stop with a byte offset, a plain text from the host,
 * and an engine error with its chain of contexts. The first tests use sources built in memory,
 * where the offsets are easy to work out. The last one compiles a real fixture mod and makes its
 * functions fail, so that the places come from the engine. The prefix needs the sources the error
 * arose in; without them the wording stays and the prefix goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "base/files.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/mod_sources.h"
#include "rune/budget.h"
#include "rune/hash.h"
#include "scripting/context.h"
#include "scripting/script_error.h"

namespace fs = std::filesystem;
using scripting::report_script_error;
using scripting::TimeLimitError;

namespace {

const fs::path errors_fixtures = fs::path(MORVIC_TEST_FIXTURES) / "scripting_errors";

// Unlike the budget text of describe_script_error, this wording names the limit in seconds, which
// the caller of report_script_error passes in.
std::string time_limit_text(uint64_t seconds) {
    return fmt::format(
        "ran for over {} s without finishing, so it was stopped. Is there a loop that never ends? Long work (a game "
        "AI's search, generating a level) should be spread over several frames.",
        seconds);
}

// A main script whose line 12 holds the loop that never ends.
rune::Sources looping_sources(std::optional<fs::path> path) {
    std::string text;
    for (int line = 1; line < 12; ++line) text += fmt::format("// line {}\n", line);
    text += "    loop {}\n}\n";
    rune::Sources sources;
    sources.add(rune::Source("mod", text, std::move(path)));
    return sources;
}

uint64_t offset_of_line_12(const rune::Sources& sources) { return sources[0].line_start(11) + 4; }

// The runtime fixture compiled against the app's context, as the mod runner builds a mod.
struct CompiledFixture {
    fs::path folder = errors_fixtures / "runtime";
    // Built from `folder`, so it has to be declared after it: members are initialized in the order
    // of declaration.
    fs::path entry = folder / "mod.rn";
    mod_runtime::CompiledMod mod;

    CompiledFixture() {
        auto context = scripting::build_context(std::make_shared<scripting::OutputCapture>());
        if (!context) throw std::runtime_error(context.error());
        const mod_runtime::ModSources sources = mod_runtime::mod_sources(errors_fixtures, folder);
        // The loader hands the mod's other files to the compiler, which is how helpers.rn gets in
        // beside the entry file.
        mod_runtime::ModSourcesLoader loader(sources);
        auto source = mod_runtime::add_module_file(entry);
        if (!source) throw std::runtime_error(source.error());
        auto built = mod_runtime::compile(*context, std::move(*source), &loader);
        if (!built) throw std::runtime_error(built.error());
        mod = std::move(*built);
    }

    // Turns an unexpected success into an exception, so a fixture function that stops failing is
    // reported by its name instead of giving a meaningless error to compare.
    rune::VmError fail(std::string_view function) {
        auto result = mod.vm->call_path(function, {});
        if (result) throw std::runtime_error(fmt::format("{} did not fail", function));
        return result.error();
    }
};

}  // namespace

TEST(ErrorLocationPrefix, NamesTheFileAlone) {
    struct Case {
        std::optional<fs::path> path;
        uint32_t line;
        std::string prefix;
    };
    // The name shown is the last part of the path. It becomes "?" when there is no path, when the
    // path ends in a slash and so has no last part, or when the name is not valid UTF-8. The line
    // number stays in each case.
    const Case cases[] = {
        {fs::path("/mods/racer/ai/mod.rn"), 12, "mod.rn:12: "},
        {fs::path("größe.rn"), 1, "größe.rn:1: "},
        {std::nullopt, 3, "?:3: "},
        {fs::path("/mods/racer/"), 4, "?:4: "},
        {fs::path("/mods/\xff\xfe.rn"), 5, "?:5: "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scripting::error_location_prefix({c.path, c.line}), c.prefix) << c.prefix;
    }
}

TEST(ReportScriptError, TimeLimitNamesTheLimitAndTheLine) {
    const rune::Sources sources = looping_sources(errors_fixtures / "runtime" / "mod.rn");
    // The flag says that a place is known; then come the index of the source and the byte offset
    // in it.
    const TimeLimitError stopped{true, 0, offset_of_line_12(sources)};
    const fs::path entry = errors_fixtures / "runtime" / "mod.rn";
    // The same stop is reported with two limits: the seconds come from the argument, not from the
    // error.
    EXPECT_EQ(report_script_error(stopped, 20, &sources, entry, true), "mod.rn:12: " + time_limit_text(20));
    EXPECT_EQ(report_script_error(stopped, 5, &sources, entry, true), "mod.rn:12: " + time_limit_text(5));

    const rune::Sources pathless = looping_sources(std::nullopt);
    EXPECT_EQ(report_script_error(stopped, 5, &pathless, entry, true), "?:12: " + time_limit_text(5));
}

TEST(ReportScriptError, TimeLimitWithoutAPlaceHasNoPrefix) {
    const rune::Sources sources = looping_sources(fs::path("mod.rn"));
    const fs::path entry = "mod.rn";
    const uint64_t offset = offset_of_line_12(sources);
    // Three ways to have no place: no sources at all, the flag off although the offset is good,
    // and source 7 when there is just one. Each drops the prefix and keeps the text.
    EXPECT_EQ(report_script_error(TimeLimitError{true, 0, offset}, 5, nullptr, entry, true), time_limit_text(5));
    EXPECT_EQ(report_script_error(TimeLimitError{false, 0, offset}, 5, &sources, entry, true), time_limit_text(5));
    EXPECT_EQ(report_script_error(TimeLimitError{true, 7, offset}, 5, &sources, entry, true), time_limit_text(5));
    // An offset beyond what the engine can address lies past the end: the empty line after the last
    // line feed.
    EXPECT_EQ(report_script_error(TimeLimitError{true, 0, uint64_t{1} << 40}, 5, &sources, entry, true),
              "mod.rn:14: " + time_limit_text(5));
}

TEST(ReportScriptError, HostTextsAreRewordedWithoutAPlace) {
    const rune::Sources sources = looping_sources(fs::path("mod.rn"));
    const fs::path entry = errors_fixtures / "hashes" / "mod.rn";
    // A plain string carries no location, so there is no prefix even though sources are passed.
    // The rewording rules still apply, as the next two checks show.
    EXPECT_EQ(report_script_error(std::string("callback failed"), 5, &sources, entry, true), "callback failed");
    EXPECT_EQ(report_script_error(std::string("stopped `limited`"), 5, &sources, entry, true),
              scripting::describe_script_error("`limited`", entry, true));
    const std::string missing =
        fmt::format("Missing function with hash `{}`", rune::hash_text(rune::hash_ident("ponder")));
    EXPECT_EQ(report_script_error(missing, 5, &sources, entry, true), "Missing function with hash `ponder`");
}

TEST(ReportScriptError, EngineErrorsShowTheirChain) {
    // The context is printed before the message it wraps, joined by ": ". The error has no
    // location and no sources are given, so no prefix comes first.
    const rune::VmError error{rune::ErrorKind::Other, "Expected type `::std::char` but found `::std::i64`",
                              {"Bad argument #1"}, {}};
    EXPECT_EQ(report_script_error(error, 5, nullptr, "mod.rn", true),
              "Bad argument #1: Expected type `::std::char` but found `::std::i64`");
}

TEST(ReportScriptError, CompiledScriptErrorsArePlacedAndReworded) {
    CompiledFixture fixture;
    const rune::Sources& sources = fixture.mod.sources;

    const rune::VmError missing = fixture.fail("missing_method");
    // The entry file is mod.rn, yet the prefix names helpers.rn, where the failing call stands.
    // The second helpers.rn:3 comes from the word search and agrees because the name is written at
    // the call.
    EXPECT_EQ(report_script_error(missing, 5, &sources, fixture.entry, true),
              "helpers.rn:3: Missing instance function `wiggle` for `::std::vec::Vec` - method name found at "
              "helpers.rn:3. This method is unavailable for that type; check the script API in mods/README.md.");
    // Without the kept sources the same error has no place, but is still reworded.
    EXPECT_TRUE(report_script_error(missing, 5, nullptr, fixture.entry, true)
                    .starts_with("Missing instance function `wiggle` for"));

    const rune::VmError tuple = fixture.fail("tuple_sum");
    const std::string tuple_report = report_script_error(tuple, 5, &sources, fixture.entry, true);
    // The tuple hint follows the engine's own full text, so the expected start is built from it
    // and not from a copy of rune's wording.
    EXPECT_TRUE(tuple_report.starts_with("helpers.rn:8: " + tuple.full_text() + ". The left side is `()`"))
        << tuple_report;

    // Declared outside the block because the error must outlive the budget, which ends with the
    // scope and so covers just the call to `spin`.
    rune::VmError limited;
    {
        rune::budget::Scope budget(1000);
        limited = fixture.fail("spin");
    }
    // A spent budget arrives as an ordinary engine error, not as a TimeLimitError. It gets the
    // text without seconds, and the 20 passed in does not show.
    EXPECT_EQ(report_script_error(limited, 20, &sources, fixture.entry, true),
              "mod.rn:14: ran too long without finishing, so it was stopped. Is there a loop that never ends? Long "
              "work (a game AI's search, generating a level) should be spread over several frames.");
}
