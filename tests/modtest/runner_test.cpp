// Running a mod's tests: selection, isolation, failures and the runs that cannot start.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "scripting/modtest.h"
#include "sys/private_folder.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using scripting::TestResult;
using scripting::TestRun;
using scripting::TestTarget;

// Every path is put together from the mods root and the name, and nothing is written or looked up
// here. A test can therefore aim a target at a mod whose `mod.rn` it never wrote, as the "missing"
// case does.
TestTarget folder_mod(const TempFolder& mods, const std::string& name) {
    return {name, mods / name, mods / name / "mod.rn", mods.path(), true};
}

// The stop flag is a local that stays false for the whole call, so a run started through here is
// not cut short by request. The stop test has to call `run_tests` itself. Leaving out the filter
// runs every test of the mod.
TestRun run(const TestTarget& target, std::optional<std::string> filter = std::nullopt) {
    const std::atomic<bool> stop = false;
    return scripting::run_tests(target, filter, stop);
}

// Keeps the order of the results, so comparing against a list checks the order of the tests as
// well as which ones ran.
std::vector<std::string> names(const TestRun& run) {
    std::vector<std::string> out;
    for (const TestResult& result : run.results) out.push_back(result.name);
    return out;
}

}  // namespace

TEST(ModTests, AFilterSelectsTheNameAndTheNameAfterAModulePath) {
    TempFolder mods;
    // Both files hold `jumps` and `jumps_high`, so a bare name can match in the entry and in the
    // `tests` module at once. `hop_jumps` ends in the filter's text and must still not match it.
    mods.write("hop/mod.rn", "#[test]\nfn jumps() {}\n#[test]\nfn jumps_high() {}\n");
    mods.write("hop/tests.rn", "#[test]\nfn jumps() {}\n#[test]\nfn jumps_high() {}\n#[test]\nfn hop_jumps() {}\n");
    const TestTarget hop = folder_mod(mods, "hop");
    EXPECT_EQ(names(run(hop, "jumps")), (std::vector<std::string>{"jumps", "tests::jumps"}));
    EXPECT_EQ(names(run(hop, "tests::jumps_high")), std::vector<std::string>{"tests::jumps_high"});
    // A piece from inside a name selects nothing: the filter has to equal the full name or the
    // part after the module path.
    EXPECT_TRUE(names(run(hop, "umps")).empty());
    // Two tests in the entry plus three in `tests.rn`.
    EXPECT_EQ(run(hop).results.size(), 5u);
}

TEST(ModTests, TheTestsModuleIsDeclaredOnlyWhenTheEntryDoesNotAlready) {
    struct Case {
        const char* entry;
        const char* tests_file;
        bool in_folder;
        std::vector<std::string> found;
    } cases[] = {
        {"pub fn init() {}\n", "tests.rn", true, {"tests::t"}},
        {"pub fn init() {}", "tests/mod.rn", true, {"tests::t"}},  // no final line break
        {"\t  pub mod tests;  \r\npub fn init() {}\n", "tests.rn", true, {"tests::t"}},
        {"mod tests;\n", "tests/mod.rn", true, {"tests::t"}},
        {"pub fn init() {}\n", "tests.rn", false, {}},  // a single-file mod has no test file
    };
    for (const Case& c : cases) {
        TempFolder mods;
        mods.write("hop/mod.rn", c.entry);
        mods.write(std::string("hop/") + c.tests_file, "#[test]\npub fn t() {}\n");
        TestTarget hop = folder_mod(mods, "hop");
        // With `in_folder` false, `tests.rn` still lies beside the entry on disk, yet it must not
        // be picked up.
        hop.in_folder = c.in_folder;
        const TestRun result = run(hop);
        // The streamed part is evaluated only when the expectation fails, which is when `error`
        // holds a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(result.error) << c.entry << ": " << *result.error;
        EXPECT_EQ(names(result), c.found) << c.entry;
        EXPECT_EQ(mods.read("hop/mod.rn"), c.entry);  // the file on disk stays as it was
    }
}

TEST(ModTests, EndlessLoopsErrorsAndReturnedErrorsFailWhileTheNextTestStillRuns) {
    TempFolder mods;
    // The order of these functions fixes the indices into `results` below, and their line breaks
    // fix the expected line numbers. Adding or moving a line here means adjusting both.
    mods.write("hop/mod.rn",
               "#[test]\nfn spins() {\n    loop {}\n}\n"
               "#[test]\nfn gives_up() {\n    Err(\"lost\")\n}\n"
               "#[test]\nfn fine() {\n    Ok(1)\n}\n"
               "#[test]\nfn adds_nothing() {\n    let t = (1, 2);\n    t - 1\n}\n"
               "#[test]\nfn prints_then_fails() {\n    println!(\"one\");\n    assert!(false);\n}\n");
    const TestRun result = run(folder_mod(mods, "hop"));
    ASSERT_EQ(result.results.size(), 5u);
    const TestResult& spins = result.results[0];
    EXPECT_EQ(spins.message, "ran too long: is there a loop that never ends?");
    EXPECT_EQ(spins.failure_file, mods / "hop" / "mod.rn");
    EXPECT_EQ(spins.failure_line, 3u);
    EXPECT_EQ(spins.file, mods / "hop" / "mod.rn");
    EXPECT_EQ(spins.line, 1u);  // the declaration starts at its attribute

    EXPECT_EQ(result.results[1].message, "returned Err(\"lost\")");
    // A returned `Err` is reported without a line, unlike an error raised while a statement runs.
    EXPECT_FALSE(result.results[1].failure_line);
    // No message means the test passed; `Ok` may carry a value.
    EXPECT_FALSE(result.results[2].message);

    // `value_or` returns a temporary, which the const reference keeps alive to the end of the
    // test. A missing message then shows up as a failed comparison and not as an access to an
    // empty optional.
    const std::string& sum = result.results[3].message.value_or("");
    EXPECT_TRUE(sum.starts_with("Unsupported binary operation `SUB` on `::std::tuple::Tuple` and `::std::i64`. The")) << sum;
    EXPECT_TRUE(sum.ends_with("`. The left side is `()` (nothing) or a tuple. Often that's a block (an `if`, "
                              "`match` or loop) ending in `}` with the next line starting `-`, `+` or `*`: Rune "
                              "reads the two as one sum, `{ .. } - 1`. Put a `;` after the `}`, or write `return` "
                              "before the value."))
        << sum;
    EXPECT_EQ(result.results[3].failure_line, 16u);

    // What a test printed before failing is kept, apart from the failure message.
    EXPECT_EQ(result.results[4].output, "one\n");
    EXPECT_EQ(result.results[4].message, "Panicked: assertion failed: false");
    EXPECT_TRUE(result.results[0].output.empty());
}

TEST(ModTests, EveryTestHasAFreshWorld) {
    TempFolder mods;
    mods.write("hop/mod.rn",
               "#[test]\nfn a_shrinks() {\n    test::screen(2.0, 2.0);\n    test::tap(1.0, 1.0);\n}\n"
               "#[test]\nfn b_sees_the_default() {\n    test::tap_world(0.0, 0.0, 0.0);\n}\n");
    const TestRun result = run(folder_mod(mods, "hop"));
    ASSERT_EQ(result.results.size(), 2u);
    EXPECT_FALSE(result.results[0].message);
    EXPECT_FALSE(result.results[1].message) << *result.results[1].message;

    // The run's folder for the tests' saves is gone afterwards.
    const std::string ours = "morvic_modtest_" + std::to_string(getpid()) + "_";
    // The prefix holds this process's id, so folders of other test processes running at the same
    // time don't fail the check.
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(ours)) << entry.path();
}

TEST(ModTests, RunsThatCannotStartCarryTheirError) {
    TempFolder mods;
    // Three different obstacles: a syntax error, a byte that can't occur in UTF-8, and a folder
    // without `mod.rn`.
    mods.write("broken/mod.rn", "pub fn init( {\n");
    mods.write("binary/mod.rn", "pub fn init() {}\n\xff\n");
    mods.write("missing/tests.rn", "");
    for (const char* name : {"broken", "binary", "missing"}) {
        const TestRun result = run(folder_mod(mods, name));
        ASSERT_TRUE(result.error) << name;
        EXPECT_TRUE(result.results.empty());
        // The name is filled in even when nothing ran, so the error can be told apart from another
        // mod's.
        EXPECT_EQ(result.name, name);
    }
    // The loop has already asserted that this mod yields an error, which is what allows `->` on
    // the optional here.
    EXPECT_NE(run(folder_mod(mods, "binary")).error->find("stream did not contain valid UTF-8"), std::string::npos);
}

TEST(ModTests, AStopRequestEndsTheRunBeforeTheNextTest) {
    TempFolder mods;
    mods.write("hop/mod.rn", "#[test]\nfn one() {}\n");
    const std::atomic<bool> stop = true;
    const TestRun stopped = scripting::run_tests(folder_mod(mods, "hop"), std::nullopt, stop);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.results.empty());
    const TestRun filtered_out = scripting::run_tests(folder_mod(mods, "hop"), "other", stop);
    EXPECT_FALSE(filtered_out.stopped);  // nothing was selected, so nothing was left undone
}

TEST(ModTests, TheSavesFolderIsPrivateAndUnpredictable) {
    // Both calls get the same prefix, so the names can differ only by what the helper adds after
    // it.
    auto first = sys::make_private_temp_folder("morvic_modtest_1_0_");
    auto second = sys::make_private_temp_folder("morvic_modtest_1_0_");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(first->filename().string().starts_with("morvic_modtest_1_0_"));
    struct stat info{};
    ASSERT_EQ(stat(first->c_str(), &info), 0);
    // The mask drops the file type bits; 0700 leaves reading, writing and entering to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    fs::remove(*first);
    fs::remove(*second);
}

TEST(ModTests, NoTestsPassOnlyWhenTheCallerSaysSo) {
    const std::string none = std::string(MORVIC_TEST_FIXTURES) + "/modtest/none";
    for (bool no_tests_pass : {false, true}) {
        // The capture must be taken back before the next turn of the loop, since GoogleTest allows
        // one stdout capture at a time.
        testing::internal::CaptureStdout();
        const int status = scripting::run_mod_tests(none, std::nullopt, no_tests_pass);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, no_tests_pass ? 0 : 1);
        // The leading line break in the expected text makes this a check of the whole last line,
        // so "(skipped)" can't slip in or go missing unnoticed.
        EXPECT_TRUE(out.ends_with(no_tests_pass ? "\nno #[test] functions found (skipped)\n"
                                                : "\nno #[test] functions found\n"))
            << out;
    }
}
