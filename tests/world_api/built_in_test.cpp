// The functions reserved to built-in mods: what a built-in mod's calls leave in the mods
// folder, the folders they ask the system to open and the text left for the clipboard, and
// the refusal that any other mod meets after its arguments are converted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/files.h"
#include "opened_links.h"
#include "script_host.h"
#include "scripting/modtest.h"
#include "sys/log.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// Gives the text of a script under the built_in fixture folder, so the tests can run the same
// script either from a temporary mods folder or straight through a ScriptHost.
std::string fixture(const std::string& name) {
    return base::read_file(fs::path(MORVIC_TEST_FIXTURES) / "built_in" / name).value();
}

// Each test's failure message, or "ok".
std::map<std::string, std::string> run(const fs::path& mods, const std::string& name) {
    // The stop flag stays false for the whole run, so no test is cut short.
    const std::atomic<bool> stop = false;
    // A built-in name holds a slash, so `mods / name` for "@morvic/maker" is two folders deep, and
    // that extra level, "@morvic", is what sets it apart from a plain mod.
    const scripting::TestRun run =
        scripting::run_tests({name, mods / name, mods / name / "mod.rn", mods, true}, std::nullopt, stop);
    EXPECT_FALSE(run.error) << *run.error;
    std::map<std::string, std::string> out;
    // A result without a message is a pass. Results are keyed by name, so two tests of one name
    // would merge and show up in a count of the map.
    for (const scripting::TestResult& test : run.results) out[test.name] = test.message.value_or("ok");
    return out;
}


}  // namespace

TEST(BuiltInOnly, ABuiltInModCreatesModsAndOpensTheirFolders) {
    TempFolder data;
    const fs::path mods = data / "mods";
    data.write("mods/@morvic/maker/mod.rn", fixture("maker.rn"));
    fs::create_directories(mods / "lizard");
    data.write("mods/gecko/mod.rn", "// mine\n");
    OpenedLinks opened;

    const auto results = run(mods, "@morvic/maker");
    for (const auto& [test, message] : results) {
        // This one test fails by design, because it passes a number as a mod name; its exact
        // message is checked after the loop.
        if (test != "names_are_text") {
            EXPECT_EQ(message, "ok") << test;
        }
    }
    EXPECT_EQ(results.at("names_are_text"), "Bad argument #0 to `create_mod` (`name` takes a string, not an integer): "
                                             "Expected type `::std::string::String` but found `::std::i64`");
    // The loop above would also accept an empty map, so the count proves that the script's tests
    // really ran.
    EXPECT_EQ(results.size(), 8u);

    // The first text stays; an empty folder takes the script; a folder mod gets none.
    EXPECT_EQ(data.read("mods/snake.rn"), "pub fn init() {}\n");
    EXPECT_EQ(data.read("mods/lizard/lizard.rn"), "// lizard\n");
    EXPECT_FALSE(fs::exists(mods / "lizard.rn"));
    EXPECT_FALSE(fs::exists(mods / "gecko.rn"));
    EXPECT_FALSE(fs::exists(mods / "gecko/gecko.rn"));
    EXPECT_EQ(data.read("mods/Ok_name-2.rn"), "// new\n");
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(mods)) entries.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order. Sorted by byte value, '@' comes before capitals and
    // capitals before small letters, which gives the order expected below.
    std::ranges::sort(entries);
    EXPECT_THAT(entries, ElementsAre("@morvic", "Ok_name-2.rn", "gecko", "lizard", "snake.rn"));

    const std::string line = "[@morvic/maker] created " + (mods / "snake.rn").string();
    bool logged = false;
    // Other lines may have been logged around this one, so the recent lines are searched rather
    // than just the last.
    for (const sys::LogLine& l : sys::recent_log_lines(sys::kRecentLogLines)) logged = logged || l.text == line;
    EXPECT_TRUE(logged) << line;

    // A one-file mod's name, a name that is no folder and "" all lead to the mods folder.
    const std::string root = "file://" + mods.string();
    // The links are compared as exact text in call order, so a trailing slash that a script passed
    // counts: "/@morvic" and "/@morvic/" are two different entries.
    EXPECT_THAT(opened.urls, ElementsAre(root + "/", root, root, root + "/lizard", root + "/@morvic/maker",
                                         root + "/@morvic", root + "/@morvic/", root));
}

TEST(BuiltInOnly, OtherModsAreRefusedAfterTheirArgumentsAreConverted) {
    TempFolder data;
    const fs::path mods = data / "mods";
    data.write("mods/plain/mod.rn", fixture("plain.rn"));
    OpenedLinks opened;

    const auto results = run(mods, "plain");
    const auto refused = [](const char* name) { return fmt::format("Panicked: {} is only available to built-in @morvic mods", name); };
    EXPECT_EQ(results.at("create_mod_is_refused"), refused("create_mod"));
    // A name that would be rejected anyway gets the refusal, so the built-in check comes before
    // the check of the name.
    EXPECT_EQ(results.at("a_bad_name_meets_the_same_refusal"), refused("create_mod"));
    // Conversion of arguments happens before the function body runs, so this error has no
    // "Panicked: " in front and says nothing about built-in mods.
    EXPECT_EQ(results.at("a_wrong_argument_is_reported_before_the_refusal"),
              "Bad argument #1 to `create_mod` (`contents` takes a string, not an integer): "
              "Expected type `::std::string::String` but found `::std::i64`");
    EXPECT_EQ(results.at("open_folder_is_refused"), refused("open_folder"));
    EXPECT_EQ(results.at("copy_text_is_refused"), refused("copy_text"));
    EXPECT_FALSE(fs::exists(mods / "snake2.rn"));
    EXPECT_TRUE(opened.urls.empty());
}

TEST(BuiltInOnly, OnlyTheLastTextOfAFrameIsLeftForTheClipboard) {
    TempFolder data;
    ScriptHost script(fixture("maker.rn"));
    engine::world::World world;
    world.folders.mods = data / "mods";
    // The parent of the running mod is what decides: the second half of this test changes only
    // this folder, leaves running_mod alone, and the same script is then refused.
    world.folders.running_parent = data / "mods/@morvic";
    world.folders.running_mod = data / "mods/@morvic/maker";
    ASSERT_TRUE(script.call(world, "keeps_the_last_text_for_the_clipboard"));
    EXPECT_EQ(world.clipboard_request, "second");
    world.folders.running_parent = data / "mods";
    // Without this reset the "second" left by the first call would hide whether the refused call
    // had asked for anything.
    world.clipboard_request.reset();
    EXPECT_FALSE(script.call(world, "keeps_the_last_text_for_the_clipboard"));
    EXPECT_FALSE(world.clipboard_request);
}

TEST(BuiltInOnly, ANewFileIsNeverWrittenOverAnExistingOne) {
    TempFolder data;
    ASSERT_TRUE(base::write_file_new(data / "new.rn", "one"));
    const base::Status again = base::write_file_new(data / "new.rn", "two");
    ASSERT_FALSE(again);
    EXPECT_THAT(again.error(), testing::HasSubstr("File exists"));
    EXPECT_EQ(data.read("new.rn"), "one");
    // A missing parent folder is an error too, and the call does not create the folder on its way
    // to failing.
    EXPECT_FALSE(base::write_file_new(data / "missing/new.rn", "x"));
    EXPECT_FALSE(fs::exists(data / "missing"));
}
