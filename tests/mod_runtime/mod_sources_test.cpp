/*
 * Checks how a module path is turned into a source for a mod without a lock, and how script texts
 * are scanned for the modules and mods they name. Most lookups run against a fixture tree with two
 * mods: game inside the namespace @team, and solo directly in the mods folder. mod_sources first
 * works out the folders to search, and load_module then uses them for single lookups. Cases that
 * need broken or unusual files build their own temporary tree.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mod_runtime/mod_sources.h"
#include "mod_runtime/module_scan.h"
#include "temp_folder.h"

using namespace mod_runtime;
namespace fs = std::filesystem;

namespace {

const fs::path mods = fs::path(MORVIC_TEST_FIXTURES) / "mod_runtime" / "mods";

// Splits at "::", so "ui::widgets" gives ui and widgets. Empty parts are kept: an empty text gives
// one empty part, and a leading "::" gives an empty first part.
std::vector<std::string> path_of(std::string_view dotted) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t end = dotted.find("::", start);
        // When no separator is left, end is npos, which as a length means the rest of the text.
        out.emplace_back(dotted.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 2;
    }
}

// Where a module came from, as a path below the fixture mods folder, or the error.
std::string resolve(const ModSources& sources, const fs::path& root, std::string_view module) {
    const auto path = path_of(module);
    auto source = load_module(sources, root, path);
    if (!source) return source.error();
    // Dereferences path() without a check, which holds because the sources found here come from
    // files. Results are relative to the fixture folder, so expectations don't depend on where it
    // lies.
    return source->path()->lexically_relative(mods).generic_string();
}

}  // namespace

TEST(ModSources, NamespaceFolderAndDerivedMods) {
    const ModSources team = mod_sources(mods, mods / "@team" / "game");
    EXPECT_EQ(team.namespace_folder, mods / "@team");
    EXPECT_EQ(team.builtin_folder, mods / "@morvic");
    EXPECT_FALSE(team.has_lock);
    EXPECT_FALSE(team.load_error);
    EXPECT_FALSE(mod_sources(mods, mods / "solo").namespace_folder);
    // A trailing slash leaves the last path component empty; solo must still not be taken for a
    // namespace folder.
    EXPECT_FALSE(mod_sources(mods, mods / "solo/").namespace_folder);

    // The mods folder is found by going up two levels from a mod in a namespace and one level from
    // a plain mod. The bare relative path "solo" has no parent to go to and is used itself.
    EXPECT_EQ(package_sources(mods / "@team" / "game").mods_folder, mods);
    EXPECT_EQ(package_sources(mods / "solo").mods_folder, mods);
    EXPECT_EQ(package_sources("solo").mods_folder, fs::path("solo"));
}

TEST(ModSources, ResolutionOrderWithoutALock) {
    const fs::path game = mods / "@team" / "game";
    const ModSources team = mod_sources(mods, game);
    const ModSources solo = mod_sources(mods, mods / "solo");
    struct Case {
        // A reference, so team and solo have to outlive the table of cases.
        const ModSources& sources;
        fs::path root;
        const char* module;
        std::string expected;
    } cases[] = {
        {team, game / "main.rn", "foo", "@team/game/foo/mod.rn"},          // mod.rn before foo.rn
        {team, game / "main.rn", "ui::widgets", "@team/game/ui/widgets.rn"},
        {team, game / "main.rn", "tools", "@team/tools/mod.rn"},           // own namespace first
        {team, game / "main.rn", "ui_kit", "@morvic/ui_kit.rn"},           // then built-in
        {team, game / "main.rn", "other::lib", "@other/lib/mod.rn"},       // another namespace
        {solo, mods / "solo" / "main.rn", "tools", "@morvic/tools/mod.rn"},
        {solo, mods / "solo" / "main.rn", "shared", "@morvic/shared/mod.rn"},
        {team, game / "main.rn", "missing",
         fmt::format("file not found: {}", (game / "missing").string())},
        {team, game / "main.rn", "nobody::lib",
         fmt::format("file not found: {}", (game / "nobody" / "lib").string())},
    };
    // The name tools shows the order: team finds it in @team, while solo has no namespace and gets
    // the built-in one. If nothing matches, the error names the place in the mod's own folder,
    // without an ending.
    for (const Case& c : cases) EXPECT_EQ(resolve(c.sources, c.root, c.module), c.expected) << c.module;
}

TEST(ModSources, UnsupportedNameAndStoredError) {
    ModSources sources = mod_sources(mods, mods / "solo");
    // An empty first part is what "::tools" would split into.
    const std::vector<std::string> rooted{"", "tools"};
    EXPECT_EQ(load_module(sources, mods / "solo" / "main.rn", rooted).error(), "unsupported module name");
    // A stored load error answers lookups before any folder is searched: tools is available to
    // solo among the built-in mods, yet the error comes back.
    sources.load_error = "invalid dependency lock";
    EXPECT_EQ(resolve(sources, mods / "solo" / "main.rn", "tools"), "invalid dependency lock");
}

TEST(ModSources, ModuleTextsAreWrapped) {
    const ModSources team = mod_sources(mods, mods / "@team" / "game");
    const auto path = path_of("ui::widgets");
    const auto source = load_module(team, mods / "@team" / "game" / "main.rn", path);
    ASSERT_TRUE(source);
    // The file's return match must arrive with parentheses added, which shows that loading from
    // disk goes through the return wrapping.
    EXPECT_NE(source->text().find("return (match n { 0 => \"zero\", _ => \"many\" });"), std::string_view::npos);
    EXPECT_EQ(source->name(), (mods / "@team" / "game" / "ui" / "widgets.rn").string());
}

TEST(ModSources, UnreadableModuleFile) {
    TempFolder temp;
    temp.write("mods/game/main.rn", "mod bad;\n");
    // The lone byte ff makes the file invalid UTF-8. The file does exist, so the error names it
    // with its ending instead of saying it was not found.
    temp.write("mods/game/bad.rn", "fn f() { \"\xff\" }\n");
    const ModSources sources = mod_sources(temp / "mods", temp / "mods/game");
    EXPECT_EQ(resolve(sources, temp / "mods/game/main.rn", "bad"),
              fmt::format("{}: stream did not contain valid UTF-8", (temp / "mods/game/bad.rn").string()));
    // A folder with a script's name is no module file, so the search passes over it and ends with
    // "not found".
    fs::create_directories(temp / "mods/game/dir.rn");
    EXPECT_EQ(resolve(sources, temp / "mods/game/main.rn", "dir"),
              fmt::format("file not found: {}", (temp / "mods/game/dir").string()));
}

TEST(ModSources, AddSourceWrapsAndKeepsOtherTexts) {
    // A text that needs no wrapping is kept as it is, and a source without a path stays without
    // one.
    const rune::Source plain = add_source("main", "fn f() { 1 }", std::nullopt);
    EXPECT_EQ(plain.text(), "fn f() { 1 }");
    EXPECT_FALSE(plain.path());
    const rune::Source wrapped = add_source("main", "fn f() { return |x| x; }", fs::path("mods/a/main.rn"));
    EXPECT_EQ(wrapped.text(), "fn f() { return (|x| x); }");
    EXPECT_EQ(wrapped.path(), fs::path("mods/a/main.rn"));
}

// Names are returned in text order with duplicates kept. An enclosing mod block adds its name to
// the path but is not listed itself. A name counts only when ";" or "{" follows it, so "mod a b;"
// and an unfinished "mod c" give nothing, and surplus closing braces are ignored.
TEST(ModuleScan, DeclaredModules) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"mod a;\npub mod b;\nmod a;", {"a", "b", "a"}},
        {"mod ui { mod widgets; mod deep { mod x; } }\nmod after;", {"ui/widgets", "ui/deep/x", "after"}},
        {"fn f() { mod inner; }", {"inner"}},  // anonymous blocks add nothing to the path
        {"let s = \"mod a;\"; // mod b;\n/* mod c; /* mod d; */ mod e; */ `mod f;` 'mod g;'", {}},
        {"let c = '\\''; mod h;", {"h"}},
        {"mod 1x;", {"x"}},  // a digit that does not continue a word is skipped
        {"mod a b; mod c", {}},
        {"}} mod top;", {"top"}},
    };
    for (const Case& c : cases) EXPECT_EQ(declared_modules(c.text), c.expected) << c.text;
}

TEST(ModuleScan, ScriptFilesSkipDotEntries) {
    TempFolder temp;
    temp.write("main.rn", "");
    temp.write("lib/util.rn", "");
    temp.write("lib/notes.txt", "");
    temp.write("lib/upper.RN", "");
    temp.write(".hidden/x.rn", "");
    temp.write(".dot.rn", "");
    std::vector<std::string> found;
    for (const fs::path& file : script_files(temp.path())) found.push_back(file.lexically_relative(temp.path()));
    // Directory iteration has no fixed order, so the list is sorted before it is compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"lib/util.rn", "main.rn"}));
    EXPECT_TRUE(script_files(temp / "absent").empty());
}

TEST(ModuleScan, ReferencedMods) {
    const fs::path game = mods / "@team" / "game";
    // The result names mod folders or files one level below a namespace, without the .rn ending:
    // ui_kit.rn gives @morvic/ui_kit. The mod's own modules are left out.
    EXPECT_EQ(referenced_mods(mod_sources(mods, game), game),
              (std::set<std::string>{"@morvic/ui_kit", "@other/lib", "@team/tools"}));
    const fs::path solo = mods / "solo";
    EXPECT_EQ(referenced_mods(mod_sources(mods, solo), solo), (std::set<std::string>{"@morvic/shared", "@morvic/tools"}));

    TempFolder temp;
    // own and nested::inner are found inside the mod itself and nowhere is not found at all, so
    // none of them refers to another mod.
    temp.write("mods/game/main.rn", "mod own;\nmod nested { mod inner; }\nmod nowhere;\n");
    temp.write("mods/game/own.rn", "");
    temp.write("mods/game/nested/inner/mod.rn", "");
    EXPECT_TRUE(referenced_mods(mod_sources(temp / "mods", temp / "mods/game"), temp / "mods/game").empty());
}
