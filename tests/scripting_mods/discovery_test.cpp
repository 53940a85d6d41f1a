/*
 * Writes mod folders to a temporary root and checks which of them the mod runner lists, in which
 * order and with which entry file. Starting the host makes the first listing, and each later scan
 * adds what is new at the end, so positions already given stay the same. Tests that compare whole
 * lists therefore depend on what was written before the start and what after it. Names that come
 * from the disk are also checked for how they appear in the log.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mod_host.h"

namespace {

std::vector<std::string> names(const scripting::ModRunner& runner) {
    std::vector<std::string> out;
    for (const auto& mod : runner.mods) out.push_back(mod.name);
    return out;
}

}  // namespace

TEST(ModDiscovery, FindsFoldersFilesAndNamespacesInOrder) {
    ModHost host;
    // Five of these nine count. Left out are the upper-case ending, the folder without a script,
    // the hidden folder and a namespace inside a namespace.
    host.write_mod("tiny.rn", "");
    host.write_mod("notes.RN", "");
    host.write_mod("zeta/mod.rn", "");
    host.write_mod("alpha/alpha.rn", "");
    host.write_mod("empty/readme.txt", "");
    host.write_mod(".hidden/mod.rn", "");
    host.write_mod("@arcade/racer/mod.rn", "");
    host.write_mod("@arcade/@retro/x/mod.rn", "");
    host.write_mod("@arcade/solo.rn", "");
    host.start();
    EXPECT_EQ(names(*host.runner), (std::vector<std::string>{"@arcade/racer", "@arcade/solo", "alpha", "tiny", "zeta"}));
    EXPECT_TRUE(host.mod("tiny").entry_file == host.root / "mods/tiny.rn");
    EXPECT_FALSE(host.mod("tiny").is_folder);
    EXPECT_TRUE(host.mod("@arcade/racer").parent == host.root / "mods/@arcade");

    // Mods found later go to the end, whatever their names.
    host.write_mod("aaa/mod.rn", "");
    host.runner->scan();
    EXPECT_EQ(names(*host.runner).back(), "aaa");
    host.runner->scan();
    // Five from the start and `aaa` make six; the repeated scan must not list a mod twice.
    EXPECT_EQ(host.runner->mods.size(), 6u);
}

namespace {

// The link file's JSON with just `entry` varied. Doubled braces are how fmt writes a single one.
std::string link_to(std::string_view entry) {
    return fmt::format(R"({{"visibility":"public","entry":"{}","hash":"h","project":"p","revision":"r",)"
                       R"("name":"@a/b","version":"1.0.0","permissions":[],"server":"https://example.org"}})",
                       entry);
}

}  // namespace

TEST(ModDiscovery, PrefersTheLinkedEntryThenModRnThenTheFolderName) {
    ModHost host;
    host.write_mod("both/mod.rn", "");
    host.write_mod("both/both.rn", "");
    host.write_mod("linked/mod.rn", "");
    host.write_mod("linked/src/main.rn", "");
    host.write_mod("linked/.morvic-cloud.json", link_to("src/main.rn"));
    host.write_mod("unsafe/mod.rn", "");
    // This entry names a real script, but one outside the mod's own folder, so it is ignored and
    // mod.rn is used.
    host.write_mod("unsafe/.morvic-cloud.json", link_to("../both/mod.rn"));
    host.start();
    EXPECT_TRUE(host.mod("both").entry_file == host.root / "mods/both/mod.rn");
    EXPECT_TRUE(host.mod("linked").entry_file == host.root / "mods/linked/src/main.rn");
    EXPECT_TRUE(host.mod("unsafe").entry_file == host.root / "mods/unsafe/mod.rn");
}

TEST(ModDiscovery, AMissingModsFolderIsAnError) {
    TempFolder root;
    auto made = scripting::ModRunner::create(root / "nowhere");
    ASSERT_FALSE(made);
    // Just the beginning is compared, because the reason after the path depends on the system.
    EXPECT_TRUE(made.error().starts_with("reading " + (root / "nowhere").string() + ": ")) << made.error();
}

TEST(ModDiscovery, AFolderNameCannotForgeALogLine) {
    ModHost host;
    host.write_mod("evil\nERROR [mod probe] crashed/mod.rn", "pub fn init() { nope() }\n");
    host.start();
    host.frame();
    const std::vector<std::string> lines = host.logged();
    ASSERT_FALSE(lines.empty());
    // The line break in the folder's name is logged as a backslash and an `n`, so the rest of the
    // name cannot start a line that looks like an error of a mod called probe. The lookup of the
    // problem below still uses the raw name.
    EXPECT_EQ(lines[0], "[evil\\nERROR [mod probe] crashed] found");
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("ERROR [mod probe]")) << line;
    EXPECT_NE(ModHost::problem("mod evil\nERROR [mod probe] crashed"), "");
}

namespace {

// Dates a folder an hour back, as one left alone for a while is: rescans then reuse what
// they read in it until it changes.
void age(const std::filesystem::path& folder) {
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace

TEST(ModDiscovery, RescansNoticeEveryChangeOfFoldersLeftAlone) {
    ModHost host;
    host.write_mod("a/mod.rn", "");
    host.write_mod("later/readme.txt", "");
    host.write_mod("@ns/b/mod.rn", "");
    // Must come after the writes, since creating a file in a folder renews that folder's time. The
    // empty name stands for the mods folder itself.
    for (const char* folder : {"", "a", "later", "@ns", "@ns/b"}) age(host.root / "mods" / folder);
    host.start();
    EXPECT_EQ(names(*host.runner), (std::vector<std::string>{"@ns/b", "a"}));
    host.runner->scan();
    EXPECT_EQ(host.runner->mods.size(), 2u);

    host.write_mod("later/mod.rn", "");      // inside a folder that held no mod
    host.write_mod("@ns/c/mod.rn", "");      // a new folder in a namespace folder
    host.write_mod("solo.rn", "");           // a new file in the mods folder
    host.runner->scan();
    // The first two keep their places and the three new ones follow, sorted among themselves.
    EXPECT_EQ(names(*host.runner), (std::vector<std::string>{"@ns/b", "a", "@ns/c", "later", "solo"}));

    // A mod folder whose entry changes is a new mod, as a full listing finds it.
    std::filesystem::remove(host.root / "mods/a/mod.rn");
    host.write_mod("a/a.rn", "");
    host.runner->scan();
    EXPECT_EQ(names(*host.runner).back(), "a");
    // Looked up with back() and not by name, because the old record of `a` is still in the list:
    // five records and the new one make the six below.
    EXPECT_TRUE(host.runner->mods.back().entry_file == host.root / "mods/a/a.rn");
    host.runner->scan();
    EXPECT_EQ(host.runner->mods.size(), 6u);
}
