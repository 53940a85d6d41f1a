/*
 * Compiles small scripts, from fixture folders and from inline text, and checks what comes back: a
 * runnable machine, warnings, error text or a list of tests. Fixture mods go through mod_sources
 * and a loader that resolves their modules, while inline texts are compiled with no loader.
 * Runtime errors are then fed to the location and hint functions, which need the sources of the
 * same build to turn an error into a file and line.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/files.h"
#include "mod_runtime/compile.h"
#include "mod_runtime/error_hints.h"
#include "mod_runtime/error_location.h"
#include "rune/budget.h"
#include "rune/hash.h"

using namespace mod_runtime;
namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(MORVIC_TEST_FIXTURES) / "mod_runtime" / "compile";

// The standard context is built on the first call and shared by all tests in the program.
const std::shared_ptr<const rune::Context>& context() {
    static const auto shared = rune::Context::with_std();
    return shared;
}

// Reads the file without checking the result, so the fixture must exist. The path is passed twice:
// as the source's name and as the place its modules are looked up from.
rune::Source entry_of(const fs::path& file) {
    return add_source(base::path_to_utf8(file), *base::read_file(file), file);
}

// The source has no path and there is no loader, so this suits only texts that declare no modules.
base::Result<CompiledMod> compile_text(std::string_view text) {
    return compile(context(), add_source("main", text, std::nullopt), nullptr);
}

}  // namespace

TEST(Compile, ModWithModulesRunsAndPlacesErrors) {
    const fs::path game = fixtures / "game";
    const ModSources sources = mod_sources(fixtures, game);
    ModSourcesLoader loader(sources);
    auto built = compile(context(), entry_of(game / "main.rn"), &loader);
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->diagnostics, "");
    // The entry is source 0 and the module it pulls in is source 1.
    ASSERT_EQ(built->sources.size(), 2u);
    EXPECT_EQ(built->sources[1].path(), game / "util.rn");

    auto many = built->vm->call(rune::hash_path({"run"}), {rune::Value::i64(5)});
    ASSERT_TRUE(many) << many.error().full_text();

    auto failed = built->vm->call(rune::hash_path({"fail"}), {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(error_location(failed.error(), built->sources), (SourceLocation{game / "util.rn", 7}));
    EXPECT_TRUE(tuple_operation_hint(failed.error().full_text())) << failed.error().full_text();
    EXPECT_FALSE(is_time_limit_error(failed.error()));
}

TEST(Compile, TimeLimitErrorsAreRecognised) {
    auto built = compile_text("pub fn spin() { loop {} }");
    ASSERT_TRUE(built) << built.error();
    // The scope must be alive during the call, because the loop in the script has no exit of its
    // own and only the budget of 1000 stops it.
    rune::budget::Scope budget(1000);
    auto stopped = built->vm->call(rune::hash_path({"spin"}), {});
    ASSERT_FALSE(stopped);
    EXPECT_TRUE(is_time_limit_error(stopped.error())) << stopped.error().full_text();
}

TEST(Compile, WarningsAndFailures) {
    auto warned = compile_text("pub fn f() { 1 };\n");
    ASSERT_TRUE(warned) << warned.error();
    // A warning does not fail the build; its text travels with the compiled result.
    EXPECT_NE(warned->diagnostics.find("warning: "), std::string::npos) << warned->diagnostics;

    auto broken = compile_text("pub fn f( { 1 }\n");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Failed to build rune sources (see diagnostics for details)\nerror: "))
        << broken.error();

    const ModSources sources = mod_sources(fixtures, fixtures / "game");
    ModSourcesLoader loader(sources);
    // The text is inline but carries the path of the game's main.rn, so the missing module is
    // looked for beside that file and the message names game/nowhere.
    auto missing = compile(context(), add_source("main", "mod nowhere;\n", fixtures / "game" / "main.rn"), &loader);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(fmt::format("file not found: {}", (fixtures / "game" / "nowhere").string())),
              std::string::npos)
        << missing.error();
}

TEST(Compile, TestsInPathThenLineOrder) {
    const fs::path tested = fixtures / "tested";
    const ModSources sources = mod_sources(fixtures, tested);
    ModSourcesLoader loader(sources);
    auto built = compile_with_tests(*context(), entry_of(tested / "main.rn"), &loader);
    ASSERT_TRUE(built) << built.error();
    std::vector<std::string> listed;
    // The path is dereferenced here, which holds because every source in this fixture has one.
    for (const TestFunction& t : built->tests) listed.push_back(fmt::format("{} {}:{}", t.name, t.path->filename().string(), t.line));
    EXPECT_EQ(listed, (std::vector<std::string>{"entry_test main.rn:3", "tests::jumps tests.rn:1",
                                                "tests::lands tests.rn:6"}));
    ASSERT_TRUE(built->unit);
    EXPECT_EQ(built->sources->size(), 2u);

    // A source without a path lists first.
    auto pathless = compile_with_tests(*context(), add_source("main", "#[test]\nfn t() {}\n", std::nullopt), nullptr);
    ASSERT_TRUE(pathless) << pathless.error();
    ASSERT_EQ(pathless->tests.size(), 1u);
    EXPECT_FALSE(pathless->tests[0].path);
    EXPECT_EQ(pathless->tests[0].line, 1u);

    // Having no tests is a successful build with an empty list, not an error.
    auto none = compile_with_tests(*context(), add_source("main", "pub fn f() {}\n", std::nullopt), nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->tests.empty());
}
