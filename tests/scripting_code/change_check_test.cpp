// Checking proposed changes against a real mods folder: which mods and files are compiled,
// which errors count as brought in by the changes, and where they are reported.
#include <gtest/gtest.h>

#include "scripting/change_check.h"
#include "temp_folder.h"

using namespace scripting;

namespace {

ProposedChange edit(std::string path, std::string text) { return {std::move(path), std::move(text)}; }
ProposedChange removal(std::string path) { return {std::move(path), std::nullopt}; }

}  // namespace

class ChangeCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        mods.write("racer/mod.rn", "mod enemies;\npub fn init() {\n    enemies::spawn();\n}\npub fn helper() {}\n");
        mods.write("racer/enemies.rn", "pub fn spawn() {}\n");
        mods.write("broken/mod.rn", "pub fn init() {\n    missing();\n}\n");
    }
    std::vector<ChangeIssue> check(const std::vector<ProposedChange>& changes) {
        return check_changes(changes, mods.path());
    }
    TempFolder mods;
};

TEST_F(ChangeCheckTest, OnlyErrorsTheChangesBringIn) {
    EXPECT_TRUE(check({}).empty());
    EXPECT_TRUE(check({edit("racer/enemies.rn", "pub fn spawn() { let x = 1; }\n")}).empty());
    // The disk version already has this error: a change that keeps it reports nothing.
    EXPECT_TRUE(check({edit("broken/mod.rn", "// still broken\npub fn init() {\n    missing();\n}\n")}).empty());
    // Two such errors where the disk has one: one is new.
    const auto two = check({edit("broken/mod.rn", "pub fn init() {\n    missing();\n    missing();\n}\n")});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].path, "broken/mod.rn");
    EXPECT_TRUE(two[0].message.starts_with("error")) << two[0].message;

    const auto broken = check({edit("racer/enemies.rn", "pub fn spawn() {\n\n    nowhere();\n}\n")});
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].path, "racer/enemies.rn");
    EXPECT_EQ(broken[0].line, 3);
    EXPECT_NE(broken[0].message.find("nowhere"), std::string::npos);

    // Missing room and store items are never reported.
    const auto planned = check(
        {edit("racer/enemies.rn", "pub fn spawn() {\n    net::room::join();\n    shop::store::buy();\n    store::buy();\n}\n")});
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0].line, 4);
}

TEST_F(ChangeCheckTest, DeletedModuleStillDeclared) {
    // The declaration fails, and with it the use of the module's item.
    const auto issues = check({removal("racer/enemies.rn")});
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].path, "racer/mod.rn");
    EXPECT_EQ(issues[0].line, 1);
    const std::string deleted = (mods / "racer" / "enemies.rn").string() + " is deleted by this change";
    EXPECT_TRUE(issues[0].message.starts_with("error: " + deleted)) << issues[0].message;
    EXPECT_EQ(issues[1].path, "racer/mod.rn");
    EXPECT_EQ(issues[1].line, 3);
    // Deleting the main file compiles nothing of that mod; its changed scripts go alone.
    EXPECT_TRUE(check({removal("racer/mod.rn")}).empty());
    const auto alone = check({removal("racer/mod.rn"), edit("racer/enemies.rn", "pub fn spawn() { gone(); }\n")});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].path, "racer/enemies.rn");
}

TEST_F(ChangeCheckTest, ScriptsNoMainFileIncludes) {
    // A new file that mod.rn does not declare is compiled on its own, where `crate` is itself.
    const auto alone = check({edit("racer/tools.rn", "pub fn go() {\n    crate::helper();\n}\n")});
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].path, "racer/tools.rn");
    EXPECT_EQ(alone[0].line, 2);
    // Declared by the changed mod.rn, it is compiled only as part of the mod.
    EXPECT_TRUE(check({edit("racer/mod.rn", "mod enemies;\nmod tools;\npub fn helper() {}\n"),
                       edit("racer/tools.rn", "pub fn go() {\n    crate::helper();\n}\n")})
                    .empty());
    // A file directly in the mods folder is its own main file.
    const auto tool = check({edit("tool.rn", "pub fn go() { gone(); }\n")});
    ASSERT_EQ(tool.size(), 1u);
    EXPECT_EQ(tool[0].path, "tool.rn");
    EXPECT_EQ(tool[0].line, 1);
    // Without a mod.rn the changed script is compiled alone.
    const auto named = check({edit("kart/kart.rn", "pub fn init() { gone(); }\n")});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].path, "kart/kart.rn");
    // Only scripts start a compile.
    EXPECT_TRUE(check({edit("racer/menu.ui", "<column>"), edit("racer/enemies", "broken(")}).empty());
}

TEST_F(ChangeCheckTest, TestsAreCheckedWithTheMod) {
    const auto issues = check({edit("racer/tests.rn", "#[test]\nfn spawns() {\n    super::enemies::nope();\n}\n")});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].path, "racer/tests.rn");
    EXPECT_EQ(issues[0].line, 3);
    // A tests file that uses the mod's own items compiles as part of it.
    EXPECT_TRUE(check({edit("racer/tests.rn", "#[test]\nfn spawns() {\n    super::enemies::spawn();\n}\n")}).empty());
    // A tests/mod.rn on disk makes every change to the mod check the tests too.
    mods.write("racer/tests/mod.rn", "#[test]\nfn spawns() { super::enemies::spawn(); }\n");
    const auto twice = check({edit("racer/enemies.rn", "pub fn spawn() { nowhere(); }\n")});
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].path, "racer/enemies.rn");
    const auto renamed = check({edit("racer/enemies.rn", "pub fn spawn_all() {}\npub fn init() {}\n")});
    // The broken use in mod.rn is met by both compiles but listed once.
    ASSERT_EQ(renamed.size(), 2u);
    EXPECT_EQ(renamed[0].path, "racer/mod.rn");
    EXPECT_EQ(renamed[0].line, 3);
    EXPECT_EQ(renamed[1].path, "racer/tests/mod.rn");
    EXPECT_EQ(renamed[1].line, 2);
}

TEST_F(ChangeCheckTest, NamespacedMods) {
    mods.write("@team/kart/mod.rn", "pub fn init() {}\n");
    const auto issues = check({edit("@team/kart/mod.rn", "pub fn init() {\n    gone();\n}\n")});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].path, "@team/kart/mod.rn");
    EXPECT_EQ(issues[0].line, 2);
}

TEST_F(ChangeCheckTest, PathsOutsideTheModsFolderAreRefused) {
    const std::string absolute = (mods / "racer" / "enemies.rn").string();
    const auto issues = check({edit("../outside.rn", "broken("), edit(absolute, "broken("),
                               edit("racer/..\\..\\x.rn", "broken("), removal("C:/x.rn")});
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0].path, "../outside.rn");
    EXPECT_EQ(issues[0].line, 0);
    EXPECT_EQ(issues[0].message, "../outside.rn is not a path inside the mods folder");
    EXPECT_EQ(issues[1].message, absolute + " is not a path inside the mods folder");
    EXPECT_EQ(issues[3].path, "C:/x.rn");
}
