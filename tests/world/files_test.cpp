#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <fmt/format.h>

#include "address_space_cap.h"
#include "base/files.h"
#include "base/paths.h"
#include "base/sha256.h"
#include "base/text.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "engine/world/script_access.h"
#include "sys/log.h"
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

// Every mod name has a file of its own, read back to that name, within 255 bytes with its
// temporary; a name that had a file of its own keeps it.
TEST(Saves, EachModNameHasAFileOfItsOwnThatFits) {
    const std::pair<std::string, std::string> cases[] = {
        {"@arcade/racer", "@arcade~racer.txt"},  {"racer", "racer.txt"},
        {"caf\u00e9 x.y", "caf\u00e9 x.y.txt"}, {"@ns/a~b", "~@ns~2fa~7eb.txt"},
        {"@ns~a/b", "~@ns~7ea~2fb.txt"},         {"a\\b", "~a~5cb.txt"},
        {"_unnamed", "~_unnamed.txt"},           {std::string(247, 'x'), std::string(247, 'x') + ".txt"},
    };
    for (const auto& [mod, file] : cases) {
        EXPECT_EQ(mod_save_path("s", mod), fs::path("s/mods") / file) << mod;
        EXPECT_EQ(mod_of_save_file(mod_save_path("s", mod)), mod) << mod;
    }
    EXPECT_FALSE(mod_of_save_file(mod_save_path("s", ""))) << "the file of no mod";
    for (const char* stranger : {"a.md", "~a~b.txt", "~a~7E.txt", "~a~7.txt", "~_unnamed~7e.txt~"})
        EXPECT_FALSE(mod_of_save_file(fs::path("s/mods") / stranger)) << stranger;

    // Every short name over the characters that are escaped, or close to an escape, or a hash.
    const std::string letters[] = {"a", "~", "/", "\\", "7", "e", "h", "@"};
    std::vector<std::string> names{""};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = names.size();
        for (std::size_t at = from; at < to; ++at)
            for (const std::string& letter : letters) names.push_back(names[at] + letter);
        from = to;
    }
    std::set<fs::path> files;
    for (const std::string& mod : names) {
        files.insert(mod_save_path("s", mod));
        if (!mod.empty()) {
            EXPECT_EQ(mod_of_save_file(mod_save_path("s", mod)), mod) << mod;
        }
    }
    EXPECT_EQ(files.size(), names.size());

    // A long name keeps as much of its start as fits, cut between characters, and its own ending.
    const std::string long_names[] = {std::string(248, 'x'), std::string(300, 'x'), std::string(299, 'x') + "y",
                                      "@ns/" + std::string(250, '~'), std::string(125, 'a') + std::string(200, 'b'),
                                      "@ns/" + [] {
                                          std::string e;
                                          for (int i = 0; i < 150; ++i) e += "\u00e9";
                                          return e;
                                      }()};
    std::set<fs::path> long_files;
    for (const std::string& mod : long_names) {
        const fs::path path = mod_save_path("s", mod);
        long_files.insert(path);
        const std::string name = path.filename().string();
        EXPECT_EQ(name.size() + std::string_view(".tmp").size(), 255u) << mod;
        EXPECT_TRUE(base::is_valid_utf8(name)) << name;
        EXPECT_FALSE(mod_of_save_file(path)) << name;
    }
    EXPECT_EQ(long_files.size(), std::size(long_names));
    EXPECT_EQ(mod_save_path("s", long_names[1]).filename(),
              "~" + std::string(180, 'x') + "~h" + base::sha256_hex(long_names[1]) + ".txt");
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

// A save over the limit was never written by the app: it moves aside, so that its mod starts
// without it and saves again, and a file at the limit reads whole. The cloud's answer lands in
// the fresh file. A sparse 3 GB file is set aside without being read, under a cap that a read
// would pass, and a second one beside a first keeps both.
TEST(Saves, AFileOverTheLimitIsSetAsideAndReadsAsNone) {
    TempFolder dir;
    const fs::path at_limit = mod_save_path(dir.path(), "at_limit");
    touch(at_limit, "k\t" + std::string(kSaveLimit - 3, 'x'));
    EXPECT_EQ(read_save_file(dir.path(), at_limit).size(), 1u);

    const fs::path huge = mod_save_path(dir.path(), "@ns/huge");
    touch(huge, "k\tv\n");
    fs::resize_file(huge, std::uintmax_t(3) << 30);
    {
        AddressSpaceCap cap(std::size_t(256) << 20);
        ASSERT_TRUE(cap.set());
        EXPECT_EQ(read_save_file(dir.path(), huge), SavePairs{});
    }
    EXPECT_FALSE(fs::exists(huge));
    EXPECT_EQ(fs::file_size(dir.path() / "mods/@ns~huge.txt.unreadable"), std::uintmax_t(3) << 30);
    const std::vector<sys::LogLine> lines = sys::recent_log_lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0].text, testing::HasSubstr("it was kept as " + (dir / "mods/@ns~huge.txt.unreadable").string() +
                                                   ", and the app goes on without it"));

    const fs::path game = mod_save_path(dir.path(), "game");
    touch(game, "k\t" + std::string(kSaveLimit, 'x'));
    apply_cloud_saves(dir.path(), {{"game", "best", "3", 5}});
    EXPECT_EQ(read_save_file(dir.path(), game), (SavePairs{{"best", "3"}}));
    EXPECT_EQ(fs::file_size(dir.path() / "mods/game.txt.unreadable"), kSaveLimit + 2);

    touch(game, "k\t" + std::string(kSaveLimit, 'y'));
    EXPECT_EQ(read_save_file(dir.path(), game), SavePairs{});
    EXPECT_EQ(fs::file_size(dir.path() / "mods/game.txt.unreadable"), kSaveLimit + 2);
    EXPECT_EQ(fs::file_size(dir.path() / "mods/game.txt.unreadable.1"), kSaveLimit + 2);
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

// A first full upload finds each mod's file under the mod's own name; a file whose name was cut
// short to fit can't name its mod and stays home.
TEST(CloudSaves, AFullUploadNamesEachFileByItsMod) {
    TempFolder dir;
    const std::string mods[] = {"@ns/a~b", "@ns~a/b", "plain", std::string(260, 'x')};
    for (const std::string& mod : mods)
        ASSERT_TRUE(write_save_file(dir.path(), mod_save_path(dir.path(), mod), save_file_text({{"k", mod.substr(0, 7)}})));
    std::map<std::string, std::string> sent;
    for (const SaveEntry& entry : collect_local_saves(dir.path(), true)) sent[entry.mod_id] = entry.value;
    const std::map<std::string, std::string> expected{{"@ns/a~b", "@ns/a~b"}, {"@ns~a/b", "@ns~a/b"}, {"plain", "plain"}};
    EXPECT_EQ(sent, expected);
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
