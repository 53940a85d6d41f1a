#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "base/files.h"
#include "base/paths.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "engine/world/script_access.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace engine::world;

namespace {

void touch(const fs::path& path, std::string_view text = "") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace

TEST(AssetPaths, SafeRelativePathRefusals) {
    for (const char* bad : {"", "../x.png", "a\\b.png", "c:x.png", "/x.png", "a/../b", ".", "./."})
        EXPECT_FALSE(base::safe_relative_path(bad)) << bad;
    EXPECT_EQ(*base::safe_relative_path("./x.png"), fs::path("x.png"));
    EXPECT_EQ(*base::safe_relative_path("a//b/./c"), fs::path("a/b/c"));
}

TEST(AssetPaths, ResolveAndMessages) {
    TempFolder dir;
    World w;
    w.folders.mods = dir.path();
    w.folders.running_mod = dir.path() / "mine";
    w.folders.running_parent = dir.path();
    touch(dir.path() / "mine/fox.glb");
    touch(dir.path() / "mine/fox.gltf");
    touch(dir.path() / "mine/trees/oak.GLB");
    touch(dir.path() / "trees/oak.glb");
    touch(dir.path() / "@morvic/shapes/cube.glb");
    const std::vector<std::string> models{"glb", "gltf"};
    EXPECT_EQ(*w.resolve_asset("fox", models), dir.path() / "mine/fox.glb");
    EXPECT_FALSE(w.resolve_asset("Fox", models));
    EXPECT_EQ(*w.resolve_asset("trees/oak", models), dir.path() / "mine/trees/oak.GLB");
    EXPECT_EQ(*w.resolve_asset("@morvic/shapes/cube", models), dir.path() / "@morvic/shapes/cube.glb");
    EXPECT_EQ(w.resolve_asset("rock", models).error(),
              "no rock.glb/.gltf in this mod; another mod's is written \"pack/rock\", a built-in one's "
              "\"@morvic/pack/rock\"");
    EXPECT_EQ(w.resolve_asset("trees/pine", models).error(), "no pine.glb/.gltf in trees/ (it has \"trees/oak\")");
    EXPECT_EQ(w.resolve_asset("../x/y", models).error(),
              "asset path ../x/y must be a relative path inside mods/ (no '..' or absolute paths)");
    EXPECT_EQ(*w.resolve_asset("fox.glb", models), dir.path() / "mine/fox.glb");
    EXPECT_EQ(*w.resolve_asset("missing.glb", models), dir.path() / "mine/missing.glb");

    // The caller's order of extensions wins over the order of the folder's listing.
    for (const char* file : {"bark.jpeg", "bark.png", "hit.ogg", "hit.wav", "trees/leaf.JPG", "trees/leaf.png"})
        touch(dir.path() / "mine" / file);
    EXPECT_EQ(*w.resolve_asset("bark", {"png", "jpg", "jpeg"}), dir.path() / "mine/bark.png");
    EXPECT_EQ(*w.resolve_asset("hit", {"wav", "ogg"}), dir.path() / "mine/hit.wav");
    EXPECT_EQ(*w.resolve_asset("hit", {"ogg", "wav"}), dir.path() / "mine/hit.ogg");
    EXPECT_EQ(*w.resolve_asset("trees/leaf", {"jpg", "png"}), dir.path() / "mine/trees/leaf.JPG");

    fs::create_directory_symlink(fs::temp_directory_path(), dir.path() / "mine/out");
    EXPECT_EQ(check_asset_path(w, "out").error(), "asset path out escapes the mods directory");
}

TEST(AssetPaths, BuiltInOnlyNeedsTheMorvicFolderOfTheModsFolder) {
    World w;
    w.folders.mods = "data/mods";
    struct Case {
        const char* parent;
        bool passes;
    } cases[] = {{"data/mods/@morvic", true}, {"data/mods/@morvic/", true}, {"data/mods", false},
                 {"elsewhere/@morvic", false}, {"data/mods/x/@morvic", false}};
    for (const Case& c : cases) {
        w.folders.running_parent = c.parent;
        const auto result = with_lent_world(w, [] { return require_built_in("app::show_editor"); });
        EXPECT_EQ(result.has_value(), c.passes) << c.parent;
        if (!c.passes) {
            EXPECT_EQ(result.error(), "app::show_editor is only available to built-in @morvic mods");
        }
    }
    // Built-in mods run from beside the executable pass too, and only from its @morvic folder.
    w.folders.builtin = "app/mods";
    for (const Case& c : {Case{"app/mods/@morvic", true}, Case{"app/mods", false}, Case{"data/mods/@morvic", true}}) {
        w.folders.running_parent = c.parent;
        EXPECT_EQ(with_lent_world(w, [] { return require_built_in("app::show_editor"); }).has_value(), c.passes)
            << c.parent;
    }
}

TEST(Saves, PathsAndLegacyNames) {
    World w;
    w.folders.saves = "s";
    w.current_mod_name = "@arcade/racer";
    EXPECT_EQ(w.save_path(), fs::path("s/mods/@arcade~racer.txt"));
    w.current_mod_name = "";
    EXPECT_EQ(w.save_path(), fs::path("s/mods/_unnamed.txt"));
    EXPECT_FALSE(w.legacy_save_path());
    for (const char* app_file : {"ai", "cloud", "window", "always_on", "ui_memory", "text_size", "current_experience",
                                 "recent_experiences", "keys"}) {
        w.current_mod_name = app_file;
        EXPECT_FALSE(w.legacy_save_path()) << app_file;
    }
    w.current_mod_name = "Keys";
    EXPECT_EQ(*w.legacy_save_path(), fs::path("s/Keys.txt"));
}

TEST(Saves, RoundTripFormatAndWrites) {
    TempFolder dir;
    const SavePairs pairs{{"a\tb", "line\nnext\r\\end"}, {"k", ""}};
    const fs::path file = dir.path() / "mods/x.txt";
    ASSERT_TRUE(write_save_file(dir.path(), file, save_file_text(pairs)));
    EXPECT_EQ(read_save_file(dir.path(), file), pairs);
    EXPECT_FALSE(fs::exists(dir.path() / "mods/x.txt.tmp"));

    touch(file, "one\tv1\r\nno tab\r\ntwo\tx\ty\nend\\\tv\\");
    EXPECT_EQ(read_save_file(dir.path(), file), (SavePairs{{"one", "v1"}, {"two", "x\ty"}, {"end", "v"}}));

    // A temporary sibling that cannot be written (as on a full disk) fails the save, and the
    // previous save stays whole rather than being written over in place.
    ASSERT_TRUE(write_save_file(dir.path(), dir.path() / "mods/y.txt", "k\tv\n"));
    fs::create_directories(dir.path() / "mods/y.txt.tmp");
    EXPECT_FALSE(write_save_file(dir.path(), dir.path() / "mods/y.txt", "k\tnew\n"));
    EXPECT_EQ(read_save_file(dir.path(), dir.path() / "mods/y.txt"), (SavePairs{{"k", "v"}}));

    fs::create_directories(dir.path() / "mods/z.txt");  // nothing can be written: reported
    fs::create_directories(dir.path() / "mods/z.txt.tmp");
    EXPECT_FALSE(write_save_file(dir.path(), dir.path() / "mods/z.txt", "k\tv\n"));
}

// A save at the limit reads; one a byte over it (the app never writes one) is set aside, so
// its mod starts without it instead of failing every later save. A link at the file is set
// aside too, never read through, and what it led to is left as it was.
TEST(Saves, AFileOverTheLimitOrALinkIsSetAsideAndOneAtTheLimitReads) {
    TempFolder data, outside;
    const fs::path saves = data / "saves";
    const std::string at_limit = "k\t" + std::string(kSaveLimit - 3, 'v') + "\n";
    touch(mod_save_path(saves, "full"), at_limit);
    touch(mod_save_path(saves, "over"), at_limit + "x");
    touch(outside / "save.txt", "k\tv\n");
    fs::create_symlink(outside / "save.txt", mod_save_path(saves, "linked"));
    EXPECT_EQ(read_save_file(saves, mod_save_path(saves, "full")), (SavePairs{{"k", at_limit.substr(2, kSaveLimit - 3)}}));
    for (const char* mod : {"over", "linked"}) {
        EXPECT_EQ(read_save_file(saves, mod_save_path(saves, mod)), SavePairs{}) << mod;
        EXPECT_FALSE(fs::exists(fs::symlink_status(mod_save_path(saves, mod)))) << mod;
        fs::path aside = mod_save_path(saves, mod);
        aside += ".unreadable";
        EXPECT_TRUE(fs::exists(fs::symlink_status(aside))) << mod;
    }
    EXPECT_EQ(*base::read_file(outside / "save.txt"), "k\tv\n");
    EXPECT_TRUE(fs::exists(mod_save_path(saves, "full")));
}

// The mods' saves folder as a link out of the data folder: no save goes there.
TEST(Saves, NoSaveIsWrittenThroughAModsFolderLinkedOutOfTheDataFolder) {
    TempFolder data, outside;
    fs::create_directories(data / "saves");
    fs::create_directory_symlink(outside.path(), data / "saves/mods");
    const base::Status written = write_save_file(data / "saves", mod_save_path(data / "saves", "racer"), "k\tv\n");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("is a link to " + outside.path().string() + ", out of the data folder"),
              std::string::npos)
        << written.error();
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(CloudSaves, MarkCollectAndIndexFile) {
    TempFolder dir;
    EXPECT_FALSE(load_cloud_saves(dir.path()));
    ASSERT_TRUE(write_save_file(dir.path(), mod_save_path(dir.path(), "@arcade/racer"),
                                save_file_text({{"k", "1"}, {"j", "2"}})));
    mark_saves_changed(dir.path(), "@arcade/racer", {"k"});
    EXPECT_TRUE(load_cloud_saves(dir.path()));
    auto changed = collect_local_saves(dir.path(), false);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].mod_id, "@arcade/racer");
    EXPECT_EQ(changed[0].value, "1");
    EXPECT_GT(changed[0].updated_at, 1);

    touch(dir.path() / "mods/_unnamed.txt", "u\tv\n");
    touch(dir.path() / "mods/.txt", "u\tv\n");
    auto full = collect_local_saves(dir.path(), true);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[1].key, "j");
    EXPECT_EQ(full[1].updated_at, 1);
    const auto text = *base::read_file(dir.path() / "cloud_saves.json");
    EXPECT_EQ(text, fmt::format("{{\"entries\":{{\"@arcade/racer\":{{\"j\":[1,true],\"k\":[{},true]}}}}}}",
                                changed[0].updated_at));
    EXPECT_EQ(collect_local_saves(dir.path(), true).size(), 2u);
    EXPECT_EQ(*base::read_file(dir.path() / "cloud_saves.json"), text);
}

TEST(CloudSaves, ApplyMergesAndMarksAppliedOnlyWhenWritten) {
    TempFolder dir;
    ASSERT_TRUE(write_save_file(dir.path(), mod_save_path(dir.path(), "game"), save_file_text({{"k", "local"}})));
    mark_saves_changed(dir.path(), "game", {"k"});
    const int64_t local = read_save_sync_index(dir.path()).entries["game"]["k"].time;
    apply_cloud_saves(dir.path(), {{"game", "k", "old", local - 1}, {"fresh", "a", "1", 5},
                                 {"../escape", "a", "1", 5}, {"a~b", "a", "1", 5}});
    EXPECT_EQ(read_save_file(dir.path(), mod_save_path(dir.path(), "game")), (SavePairs{{"k", "local"}}));
    EXPECT_TRUE(read_save_sync_index(dir.path()).entries["game"]["k"].changed);
    EXPECT_EQ(read_save_file(dir.path(), mod_save_path(dir.path(), "fresh")), (SavePairs{{"a", "1"}}));
    EXPECT_EQ(read_save_sync_index(dir.path()).entries.count("../escape"), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "mods/..~escape.txt"));
    EXPECT_FALSE(fs::exists(dir.path() / "mods/a~b.txt"));

    apply_cloud_saves(dir.path(), {{"game", "k", "server", local}});
    EXPECT_EQ(read_save_file(dir.path(), mod_save_path(dir.path(), "game")), (SavePairs{{"k", "server"}}));
    EXPECT_FALSE(read_save_sync_index(dir.path()).entries["game"]["k"].changed);

    // A save file that cannot be written keeps the entry pending.
    fs::create_directories(mod_save_path(dir.path(), "blocked"));
    fs::create_directories(dir.path() / "mods/blocked.txt.tmp");
    apply_cloud_saves(dir.path(), {{"blocked", "a", "1", 9}});
    EXPECT_EQ(read_save_sync_index(dir.path()).entries.count("blocked"), 0u);
}
