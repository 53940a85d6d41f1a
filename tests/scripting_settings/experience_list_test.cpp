/*
 * Checks how experiences are found in a mods folder and how the ones played are remembered. The
 * listing tests build a tree of morvic.md files, call list_experiences on it and compare names in
 * order, so one comparison covers both what is found and how it sorts. The history tests work on
 * two text files in a saves folder, one holding the current experience and the other the recent
 * ones, newest first. Each test makes its own temporary folders, so none depends on files another
 * left behind.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scripting/experiences.h"
#include "temp_folder.h"

namespace {

// Keeps the order and any repeats of the list, so comparing with an expected vector also catches a
// wrong sort or a doubled entry.
std::vector<std::string> names(const std::vector<scripting::ExperienceInfo>& list) {
    std::vector<std::string> out;
    for (const auto& info : list) out.push_back(info.name);
    return out;
}

}  // namespace

// Lower order comes first, then title. Here -1 puts "@ns/first" ahead, the two with order 5 follow
// as "Alpha" and "beta", and the two with the default 100 end the list. Of those, "Zed" goes
// before "zed" because a capital Z is the smaller byte, so the title decides before the rule that
// favours top-level folders.
TEST(ExperienceList, FindsTopLevelAndNamespacedExperiencesSorted) {
    TempFolder mods;
    mods.write("b/morvic.md", "---\ntitle: beta\norder: 5\n---\n");
    mods.write("a/morvic.md", "---\ntitle: Alpha\norder: 5\n---\n");
    mods.write("zed/morvic.md", "no front matter");  // order 100, title "zed"
    mods.write("@ns/first/morvic.md", "---\norder: -1\n---\n");
    mods.write("@ns/Zed/morvic.md", "---\ntitle: Zed\n---\n");
    // Not experiences: hidden, nested namespace, no morvic.md, unreadable, single-file mod.
    mods.write(".hidden/morvic.md", "---\norder: 0\n---\n");
    mods.write("@ns/.hidden/morvic.md", "---\norder: 0\n---\n");
    mods.write("@ns/@deeper/morvic.md", "---\norder: 0\n---\n");
    mods.write("@ns/@deeper/x/morvic.md", "---\norder: 0\n---\n");
    mods.write("plain/mod.rn", "pub fn init() {}");
    mods.write("broken/morvic.md", "\xC0\xAF");
    mods.write("single.rn", "pub fn init() {}");
    // Lies in the mods folder itself rather than in a folder of its own, so it makes no
    // experience. Its order 0 would put it second in the result if it were picked up.
    mods.write("morvic.md", "---\norder: 0\n---\n");

    EXPECT_EQ(names(scripting::list_experiences(mods.path())),
              (std::vector<std::string>{"@ns/first", "a", "b", "@ns/Zed", "zed"}));
}

// All three share the default order, so only titles decide: "B" is 0x42, "a" is 0x61 and the first
// byte of "É" is 0xC3. A comparison that ignored case would put "alpha" before "Beta".
TEST(ExperienceList, TitlesCompareByBytes) {
    TempFolder mods;
    mods.write("one/morvic.md", "---\ntitle: alpha\n---\n");
    mods.write("two/morvic.md", "---\ntitle: Beta\n---\n");
    mods.write("three/morvic.md", "---\ntitle: \xC3\x89lan\n---\n");  // "Élan": beyond ASCII sorts last
    EXPECT_EQ(names(scripting::list_experiences(mods.path())), (std::vector<std::string>{"two", "one", "three"}));
}

// Order and title are equal here. Comparing the names as plain text would give the opposite
// result, since "@" is a smaller byte than "s".
TEST(ExperienceList, TopLevelComesBeforeNamespacedOnTies) {
    TempFolder mods;
    mods.write("@ns/same/morvic.md", "---\ntitle: Same\n---\n");
    mods.write("same/morvic.md", "---\ntitle: Same\n---\n");
    EXPECT_EQ(names(scripting::list_experiences(mods.path())), (std::vector<std::string>{"same", "@ns/same"}));
}

// A mods folder run without built-in mods of its own lists the built-in experiences where they
// ship, in one order with its own; its own copy of one wins, and only "@morvic" comes from there.
TEST(ExperienceList, TheBuiltInExperiencesTheModsFolderHasNoCopyOfJoinItsOwn) {
    TempFolder mods;
    TempFolder builtin;
    mods.write("cube/morvic.md", "---\ntitle: Cube\n---\n");
    // Differs from the built-in copy in both title and order, so the result shows which one was
    // used: order 9 places it after coins with 2, while the built-in order 1 would place it first.
    mods.write("@morvic/pairs/morvic.md", "---\ntitle: My pairs\norder: 9\n---\n");
    builtin.write("@morvic/home/morvic.md", "---\ntitle: Home\n---\n");
    builtin.write("@morvic/pairs/morvic.md", "---\ntitle: Pairs\norder: 1\n---\n");
    builtin.write("@morvic/coins/morvic.md", "---\ntitle: Coin Dash\norder: 2\n---\n");
    // Has no "@morvic" namespace, so it must stay out of the list although it lies in the built-in
    // folder.
    builtin.write("racer/morvic.md", "---\ntitle: Racer\n---\n");
    const auto list = scripting::list_experiences(mods.path(), builtin.path());
    EXPECT_EQ(names(list), (std::vector<std::string>{"@morvic/coins", "@morvic/pairs", "cube", "@morvic/home"}));
    EXPECT_EQ(list[1].title, "My pairs");
    EXPECT_EQ(names(scripting::list_experiences(mods.path(), std::nullopt)), (std::vector<std::string>{"@morvic/pairs", "cube"}));
}

TEST(ExperienceList, MissingFolderListsNothing) {
    TempFolder temp;
    EXPECT_TRUE(scripting::list_experiences(temp / "missing").empty());
}

TEST(ExperienceHistory, CurrentExperience) {
    TempFolder saves;
    EXPECT_EQ(scripting::read_current_experience(saves.path()), "@morvic/home");
    // Surrounding whitespace is trimmed. A file that is blank, empty or not valid text gives the
    // home experience, just as a missing file does.
    const std::pair<const char*, const char*> cases[] = {
        {"  @arcade/racer \n", "@arcade/racer"}, {" \n\t", "@morvic/home"}, {"", "@morvic/home"},
        {"\xFF", "@morvic/home"},
    };
    for (const auto& [content, name] : cases) {
        saves.write("current_experience.txt", content);
        EXPECT_EQ(scripting::read_current_experience(saves.path()), name) << content;
    }
}

// Reading trims each line, including the carriage return of a Windows line ending, but does not
// remove repeats. That happens only when an experience is recorded.
TEST(ExperienceHistory, RecentReadKeepsRepeatsAndDropsHomeAndBlanks) {
    TempFolder saves;
    EXPECT_TRUE(scripting::recent_experiences(saves.path()).empty());
    saves.write("recent_experiences.txt", " a \r\n\n@morvic/home\nb\n  \na\n");
    EXPECT_EQ(scripting::recent_experiences(saves.path()), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(ExperienceHistory, RecordWritesBothFiles) {
    TempFolder temp;
    // None of these folders exists yet, so the first record has to create the whole chain.
    const auto saves = temp / "not/yet/there";
    scripting::record_experience(saves, "racer");
    scripting::record_experience(saves, "@arcade/puzzle");
    EXPECT_EQ(temp.read("not/yet/there/current_experience.txt"), "@arcade/puzzle");
    EXPECT_EQ(temp.read("not/yet/there/recent_experiences.txt"), "@arcade/puzzle\nracer\n");

    // The home experience is remembered as current but never listed as recent.
    scripting::record_experience(saves, "@morvic/home");
    EXPECT_EQ(temp.read("not/yet/there/current_experience.txt"), "@morvic/home");
    EXPECT_EQ(temp.read("not/yet/there/recent_experiences.txt"), "@arcade/puzzle\nracer\n");

    // Recording a listed name moves it to the top without a repeat; a hand-edited file is tidied.
    temp.write("not/yet/there/recent_experiences.txt", "a\n\n @morvic/home\n  racer \nb\nracer\n");
    // The whole file is rewritten: both old "racer" lines, the blank line and the home experience
    // go, and "a" and "b" keep their relative order behind the new entry.
    scripting::record_experience(saves, "racer");
    EXPECT_EQ(temp.read("not/yet/there/recent_experiences.txt"), "racer\na\nb\n");
}

TEST(ExperienceHistory, KeepsTheTwentyNewest) {
    TempFolder saves;
    // One more than the limit, so recording "e21" pushes out "e1", the oldest.
    for (int i = 1; i <= 21; ++i) scripting::record_experience(saves.path(), fmt::format("e{}", i));
    const auto recent = scripting::recent_experiences(saves.path());
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front(), "e21");
    EXPECT_EQ(recent.back(), "e2");
    // A name already listed takes no extra place. If the list were cut to twenty before the old
    // "e10" was removed, "e2" would be lost.
    scripting::record_experience(saves.path(), "e10");
    const auto moved = scripting::recent_experiences(saves.path());
    ASSERT_EQ(moved.size(), 20u);
    EXPECT_EQ(moved[0], "e10");
    EXPECT_EQ(std::ranges::count(moved, "e10"), 1);
    EXPECT_EQ(moved.back(), "e2");
}

TEST(ExperienceHistory, RecordIgnoresFileErrors) {
    TempFolder temp;
    temp.write("saves", "a file where the folder should be");
    scripting::record_experience(temp / "saves", "racer");  // must not throw or crash
    EXPECT_EQ(temp.read("saves"), "a file where the folder should be");
}
