/*
 * Checks which mods run with an experience and how the user's switches are kept. Settings are
 * built from three sources: the mods line of the experience's morvic.md, always_on.txt, which is
 * shared by all experiences, and a switch file for each experience. set_mode changes the switch
 * file and record_toggle the always-on list, and both also update the settings object in memory.
 * The tests change settings, read the files back as text, and load them again to stand for a
 * restart. Environment variables for workspace mode and trust are consulted at each query, so a
 * test can change them after loading.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "scoped_env.h"
#include "scripting/workspace_settings.h"
#include "temp_folder.h"

using scripting::WorkspaceSettings;

namespace {

// A data folder with one experience whose morvic.md lists `mods`; no trusted namespaces beyond
// "morvic" and workspace mode off unless a test turns them on.
struct DataFolder {
    TempFolder root;
    ScopedEnv workspace{"MORVIC_WORKSPACE_MODE", std::nullopt};
    ScopedEnv trusted{"MORVIC_TRUSTED_NAMESPACES", std::nullopt};

    std::filesystem::path mods() const { return root / "mods"; }
    std::filesystem::path saves() const { return root / "saves"; }

    // Writes only morvic.md, so files a test has already put in the saves folder take effect in
    // the settings returned. Calling it again for the same name replaces the mods line.
    WorkspaceSettings experience(std::string_view name, std::string_view mods_line = "") const {
        root.write(fmt::format("mods/{}/morvic.md", name), fmt::format("---\nmods: {}\n---\n", mods_line));
        return load(name);
    }
    // Reads everything from disk again, as a fresh start would. If the experience is missing, the
    // expectation fails and default settings are returned, so the test goes on without reading an
    // empty optional.
    WorkspaceSettings load(std::string_view name) const {
        auto settings = WorkspaceSettings::experience_mods(mods(), saves(), name);
        EXPECT_TRUE(settings) << name;
        return settings.value_or(WorkspaceSettings{});
    }
};

}  // namespace

TEST(WorkspaceSettings, BuildsFromTheExperience) {
    DataFolder data;
    EXPECT_FALSE(WorkspaceSettings::experience_mods(data.mods(), data.saves(), "missing"));
    const WorkspaceSettings settings = data.experience("@arcade/racer", "tools, @morvic/guide");
    EXPECT_EQ(settings.experience, "@arcade/racer");
    // A bare name in the mods line takes the namespace of the experience, so "tools" becomes
    // "@arcade/tools". A name that has a namespace stays as written.
    EXPECT_EQ(settings.mods, (std::vector<std::string>{"@arcade/tools", "@morvic/guide"}));
    EXPECT_EQ(settings.saves_dir, data.saves());
    // The slash in the name becomes "~", so the file lies directly in the experiences folder
    // instead of in a subfolder for the namespace.
    EXPECT_EQ(settings.experience_file(), data.saves() / "experiences" / "@arcade~racer.txt");
    EXPECT_TRUE(settings.switched_on.empty() && settings.switched_off.empty());
}

TEST(WorkspaceSettings, AlwaysOnFile) {
    DataFolder data;
    // No file: the three built-in tools run everywhere.
    EXPECT_EQ(data.experience("racer").always_on,
              (std::vector<std::string>{"@morvic/devtools", "@morvic/assistant", "@morvic/guide"}));
    data.root.write("saves/always_on.txt", " b \r\n\na\nb\n");
    // Lines are trimmed and blank ones dropped, but the repeated "b" stays.
    EXPECT_EQ(data.load("racer").always_on, (std::vector<std::string>{"b", "a", "b"}));
    // An empty file means that the user wants no always-on mods, unlike a missing file, which
    // brings in the three defaults.
    data.root.write("saves/always_on.txt", "");
    EXPECT_TRUE(data.load("racer").always_on.empty());
    // Text that cannot be read is treated like a missing file, so the defaults return.
    data.root.write("saves/always_on.txt", "\xFF\n");
    EXPECT_EQ(data.load("racer").always_on.size(), 3u);
}

TEST(WorkspaceSettings, SwitchingTheBuiltInToolsOffSurvivesARestart) {
    DataFolder data;
    WorkspaceSettings settings = data.experience("racer");
    EXPECT_TRUE(settings.is_enabled("@morvic/guide"));
    for (const char* tool : {"@morvic/devtools", "@morvic/assistant", "@morvic/guide"})
        settings.record_toggle(tool, false);
    // Removing the last name must leave a file behind. If it were deleted, the next start would
    // find none and switch the three tools on again.
    EXPECT_EQ(data.root.read("saves/always_on.txt"), "\n");
    const WorkspaceSettings restarted = data.load("racer");
    EXPECT_TRUE(restarted.always_on.empty());
    EXPECT_FALSE(restarted.is_enabled("@morvic/guide"));
}

TEST(WorkspaceSettings, RecordToggleAppendsAndRemovesEveryRepeat) {
    DataFolder data;
    data.root.write("saves/always_on.txt", "x\ny\nx\n");
    WorkspaceSettings settings = data.experience("racer");
    settings.record_toggle("x", true);
    // Switching on removes every earlier "x" before adding one at the end, so "x, y, x" becomes
    // "y, x" and not "x, y, x, x".
    EXPECT_EQ(data.root.read("saves/always_on.txt"), "y\nx\n");
    settings.record_toggle("x", false);
    EXPECT_EQ(data.root.read("saves/always_on.txt"), "y\n");
    EXPECT_EQ(settings.always_on, (std::vector<std::string>{"y"}));
}

TEST(WorkspaceSettings, EnabledRules) {
    DataFolder data;
    // Replaces the three defaults, so "@morvic/guide" is not always-on here and can run only
    // through an experience's own mods line.
    data.root.write("saves/always_on.txt", "@morvic/devtools\n");
    // "*" takes in any mod, while "*mine" takes in only those without a namespace. That is why
    // "tools" runs under "mine" but "@morvic/guide" does not, and "@morvic/devtools" runs there
    // only because it is always-on.
    const WorkspaceSettings star = data.experience("star", "*");
    const WorkspaceSettings mine = data.experience("mine", "*mine");
    const WorkspaceSettings listed = data.experience("@arcade/racer", "tools");
    struct Case {
        // Refers to the settings above, which live until the end of the test.
        const WorkspaceSettings& settings;
        const char* mod;
        bool enabled;
    };
    // For "@arcade/racer" the listed "tools" means "@arcade/tools", so a plain "tools" is a
    // different mod and stays off. An experience's own mod runs without being listed.
    const Case cases[] = {
        {star, "anything", true},         {star, "@someone/else", true},  {mine, "tools", true},
        {mine, "@morvic/guide", false},   {mine, "@morvic/devtools", true}, {mine, "mine", true},
        {listed, "@arcade/tools", true},  {listed, "tools", false},       {listed, "@arcade/racer", true},
        {listed, "@arcade/other", false}, {listed, "@morvic/guide", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.settings.is_enabled(c.mod), c.enabled) << c.settings.experience << ": " << c.mod;
}

TEST(WorkspaceSettings, AWildcardNeverRunsABuiltInExperiencePlayedAlone) {
    DataFolder data;
    data.root.write("saves/always_on.txt", "@morvic/coins\n");
    WorkspaceSettings star = data.experience("star", "*");
    WorkspaceSettings named = data.experience("named", "*, @morvic/pairs");
    // With this list set, "*" passes over the two names in it. Such a mod still runs when
    // something more definite than the wildcard asks for it: the always-on file for coins, or its
    // full name in the mods line for pairs.
    for (WorkspaceSettings* s : {&star, &named}) s->played_alone = {"@morvic/pairs", "@morvic/coins"};
    EXPECT_FALSE(star.is_enabled("@morvic/pairs"));
    EXPECT_TRUE(star.is_enabled("@morvic/devtools")) << "the built-in tools still join";
    EXPECT_TRUE(star.is_enabled("@morvic/coins")) << "made always-on by the user";
    EXPECT_TRUE(named.is_enabled("@morvic/pairs")) << "named in mods";
    EXPECT_TRUE(named.is_enabled("anything"));
}

TEST(WorkspaceSettings, OwnModSwitchesOffAndBackWithoutLeavingALine) {
    DataFolder data;
    WorkspaceSettings settings = data.experience("@arcade/racer");
    // An experience's own mod is on by default, so only switching it off needs a line.
    settings.set_mode("@arcade/racer", false);
    EXPECT_FALSE(settings.is_enabled("@arcade/racer"));
    EXPECT_TRUE(settings.switched_off.contains("@arcade/racer"));
    EXPECT_EQ(data.root.read("saves/experiences/@arcade~racer.txt"), "off = @arcade/racer\n");
    EXPECT_TRUE(data.load("@arcade/racer").switched_off.contains("@arcade/racer"));

    settings.set_mode("@arcade/racer", true);
    EXPECT_TRUE(settings.is_enabled("@arcade/racer"));
    EXPECT_TRUE(settings.switched_off.empty() && settings.switched_on.empty());
    // Switching back returns to the default, so the line is removed instead of being replaced by
    // an "on" line.
    EXPECT_EQ(data.root.read("saves/experiences/@arcade~racer.txt"), "");
}

TEST(WorkspaceSettings, SwitchFileOrderAndDefaults) {
    DataFolder data;
    WorkspaceSettings settings = data.experience("@arcade/racer", "listed");
    settings.set_mode("@arcade/listed", true);  // already on by the list: no line
    EXPECT_EQ(data.root.read("saves/experiences/@arcade~racer.txt"), "");
    settings.set_mode("zeta", true);
    settings.set_mode("Beta", true);
    // Needs a line because, with no always_on.txt, the guide is on by default.
    settings.set_mode("@morvic/guide", false);
    settings.set_mode("@arcade/listed", false);
    settings.set_mode("never-on", false);  // already off: no line
    // The "off" lines come first and each group is sorted by bytes, whatever the order of the
    // calls: "Beta" was switched on after "zeta" but stands before it.
    EXPECT_EQ(data.root.read("saves/experiences/@arcade~racer.txt"),
              "off = @arcade/listed\noff = @morvic/guide\non = Beta\non = zeta\n");
    const WorkspaceSettings reloaded = data.load("@arcade/racer");
    EXPECT_EQ(reloaded.switched_on, settings.switched_on);
    EXPECT_EQ(reloaded.switched_off, settings.switched_off);
    EXPECT_TRUE(reloaded.is_enabled("zeta"));
    EXPECT_FALSE(reloaded.is_enabled("@morvic/guide"));
}

TEST(WorkspaceSettings, HandEditedSwitchFile) {
    DataFolder data;
    // A name that is both on and off counts as off. Keys and values are trimmed, but the key must
    // match in case, and lines with another key or no equals sign are skipped. Only the first
    // equals sign splits a line, so the last one names the mod "a = b".
    data.root.write("saves/experiences/racer.txt",
                    "on = both\noff = both\n  on   =  spaced  \nOn = wrong-case\nno equals sign\nmaybe = x\n"
                    "on = a = b\n");
    const WorkspaceSettings settings = data.experience("racer");
    EXPECT_FALSE(settings.is_enabled("both"));
    EXPECT_TRUE(settings.is_enabled("spaced"));
    EXPECT_FALSE(settings.is_enabled("wrong-case"));
    EXPECT_FALSE(settings.is_enabled("x"));
    EXPECT_TRUE(settings.is_enabled("a = b"));
}

TEST(WorkspaceSettings, WorkspaceModeLimitsWhatRuns) {
    DataFolder data;
    data.trusted.set("arcade");
    data.root.write("saves/always_on.txt", "@morvic/guide\n@arcade/kit\n@other/tool\nmytool\n");
    // Built while workspace mode is still off. The same object follows the mode when the variable
    // changes below, without being loaded again.
    WorkspaceSettings settings = data.experience("racer", "listed");
    data.workspace.set("");  // present with any value, even empty
    EXPECT_TRUE(settings.is_enabled("racer"));
    EXPECT_TRUE(settings.is_enabled("listed"));
    EXPECT_TRUE(settings.is_enabled("@morvic/guide"));
    EXPECT_TRUE(settings.is_enabled("@arcade/kit"));
    EXPECT_FALSE(settings.is_enabled("@other/tool"));  // always-on, but neither allowed nor trusted
    EXPECT_FALSE(settings.is_enabled("mytool"));
    EXPECT_FALSE(settings.is_enabled("@arcade/unlisted"));  // trusted alone never switches a mod on

    // A trusted mod can be switched on in any experience and made always-on.
    settings.set_mode("@arcade/unlisted", true);
    EXPECT_TRUE(settings.is_enabled("@arcade/unlisted"));
    // Trust ignores case, so "@ARCADE" matches "arcade", but the name is stored as it was given.
    settings.record_toggle("@ARCADE/new", true);
    EXPECT_EQ(settings.always_on.back(), "@ARCADE/new");

    // A listed but untrusted mod runs here, but cannot become always-on.
    settings.record_toggle("listed", true);
    EXPECT_EQ(settings.always_on.back(), "@ARCADE/new");
    // An unlisted, untrusted mod cannot be switched on at all, and nothing is written.
    settings.set_mode("stranger", true);
    EXPECT_FALSE(settings.switched_on.contains("stranger"));
    EXPECT_EQ(data.root.read("saves/experiences/racer.txt"), "on = @arcade/unlisted\n");
    // Switching off and removing from always-on stay possible.
    settings.set_mode("listed", false);
    settings.record_toggle("@other/tool", false);
    EXPECT_FALSE(settings.is_enabled("listed"));
    // "mytool" remains in the file although it may not run now. Workspace mode holds such mods
    // back without deleting the user's choice.
    EXPECT_EQ(data.root.read("saves/always_on.txt"), "@morvic/guide\n@arcade/kit\nmytool\n@ARCADE/new\n");

    // Outside workspace mode the always-on mods run again.
    data.workspace.set(std::nullopt);
    EXPECT_TRUE(settings.is_enabled("mytool"));
}

TEST(WorkspaceSettings, AllowedRules) {
    DataFolder data;
    data.trusted.set("@Arcade");
    // The wildcard allows any mod without a namespace, so "anything-mine" passes. Mods with a
    // namespace pass here only through trust, and workspace mode need not be on for the question
    // to be answered.
    const WorkspaceSettings settings = data.experience("racer", "*mine");
    EXPECT_TRUE(settings.is_allowed("racer"));
    EXPECT_TRUE(settings.is_allowed("anything-mine"));
    EXPECT_TRUE(settings.is_allowed("@arcade/x"));
    EXPECT_TRUE(settings.is_allowed("@morvic/guide"));
    EXPECT_FALSE(settings.is_allowed("@other/x"));
}

TEST(WorkspaceSettings, TrustTest) {
    ScopedEnv trusted("MORVIC_TRUSTED_NAMESPACES", "arcade");
    // The namespace is the text between "@" and the first slash, or up to the end if there is
    // none, and it must match whole: "@arcade-x" is not "arcade". Without the "@" there is no
    // namespace, and an empty one is never trusted.
    const std::pair<const char*, bool> cases[] = {
        {"@morvic/guide", true}, {"@MORVIC/guide", true}, {"@Arcade/x", true}, {"@arcade", true},
        {"@arcade-x/y", false},  {"morvic/guide", false}, {"arcade", false},   {"@", false},
        {"@/arcade", false},     {"@other/x", false},
    };
    for (const auto& [name, is_trusted] : cases) EXPECT_EQ(WorkspaceSettings::is_trusted(name), is_trusted) << name;
}

TEST(WorkspaceSettings, WriteFailuresKeepTheChangeInMemory) {
    DataFolder data;
    WorkspaceSettings settings = data.experience("racer");
    // A plain file takes the place of the folder, so the switch file cannot be created.
    data.root.write("saves/experiences", "a file where the folder should be");
    settings.set_mode("extra", true);
    EXPECT_TRUE(settings.is_enabled("extra"));
    // Points the settings below a path that becomes a plain file on the next line, so saving the
    // always-on list fails as well. The change must still count for as long as this object lives.
    settings.saves_dir = data.root / "saves/always_on.txt/below-a-file";
    data.root.write("saves/always_on.txt", "");
    settings.record_toggle("tool", true);
    EXPECT_TRUE(settings.is_enabled("tool"));
}
