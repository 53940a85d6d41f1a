// The guide files of a mods folder: the walk's order, the keys filled in, what is passed
// over (wrong extensions, folders, broken, oversized or too deeply nested files), and the
// script values that `guide::discover` hands to a built-in mod.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/world/guide_discovery.h"
#include "engine/world/world.h"
#include "rune/json.h"
#include "script_host.h"
#include "temp_folder.h"

using rune::Json;

namespace {

// The guides as plain values.
std::vector<Json> discovered(const std::filesystem::path& mods,
                             const std::optional<std::filesystem::path>& builtin = std::nullopt) {
    std::vector<Json> out;
    for (const engine::world::Guide& guide : engine::world::discover_guides(mods, builtin)) out.push_back(*guide);
    return out;
}

std::vector<std::string> ids(const std::vector<Json>& guides) {
    std::vector<std::string> out;
    for (const Json& g : guides) out.push_back(g["id"].is_string() ? g["id"].get<std::string>() : g["id"].dump());
    return out;
}

}  // namespace

TEST(GuideDiscovery, ModsComeInByteOrderAndFilesInTheirOwnOrder) {
    TempFolder mods;
    mods.write("zeta/morvic-guide.json", "{}");
    mods.write("@morvic/home/morvic-guide.json", "{}");
    mods.write("alpha/guides/beta.json", "{}");
    mods.write("alpha/guides/alpha.json", "{}");
    mods.write("alpha/guides/intro.b.json", "{}");
    mods.write("alpha/guides/gamma.JSON", "{}");                // not read: the extension is in capitals
    mods.write("alpha/guides/delta.json/inside.json", "{}");    // a folder, and below `guides`
    mods.write("alpha/guides/list.json", "[1, 2]");             // not objects, or not JSON
    mods.write("alpha/guides/word.json", "\"text\"");
    mods.write("alpha/guides/broken.json", "{\"title\": ");
    mods.write("alpha/morvic-guide.json", "{}");
    mods.write(".trash/morvic-guide.json", "{}");               // dot folders are never searched
    mods.write("@morvic/.old/morvic-guide.json", "{}");
    mods.write("@file", "{}");                                  // a file, not a namespace folder
    mods.write("@morvic/morvic-guide.json", "{}");              // a namespace folder is no mod
    EXPECT_EQ(ids(discovered(mods.path())),
              (std::vector<std::string>{"@morvic/home", "alpha", "alpha:alpha", "alpha:beta", "alpha:intro.b", "zeta"}));
    EXPECT_TRUE(discovered(mods / "missing").empty());
}

// A mods folder run without built-in mods of its own gets the built-in guides from where they
// ship, but for a built-in mod the folder has a copy of; nothing but "@morvic" comes from there.
TEST(GuideDiscovery, TheBuiltInGuidesComeFromBesideTheAppWhereTheModsFolderHasNoCopy) {
    TempFolder mods;
    TempFolder builtin;
    mods.write("cube/morvic-guide.json", "{}");
    mods.write("@morvic/pairs/mod.rn", "pub fn init() {}");
    builtin.write("@morvic/guide/guides/getting-started.json", R"({"title": "Getting started"})");
    builtin.write("@morvic/pairs/morvic-guide.json", "{}");
    builtin.write("@other/kit/morvic-guide.json", "{}");
    EXPECT_EQ(ids(discovered(mods.path(), builtin.path())),
              (std::vector<std::string>{"cube", "@morvic/guide:getting-started"}));
    EXPECT_EQ(ids(discovered(mods.path())), std::vector<std::string>{"cube"});
    EXPECT_EQ(ids(discovered(mods / "missing", builtin.path())),
              (std::vector<std::string>{"@morvic/guide:getting-started", "@morvic/pairs"}));
}

TEST(GuideDiscovery, FiveKeysAreFilledInAndOnlyModIsOverwritten) {
    TempFolder mods;
    mods.write("@morvic/home/morvic-guide.json", "{}");
    mods.write("racer/guides/intro.json", R"({"title": "Welcome"})");
    mods.write("@morvicx/kit/morvic-guide.json", "{}");
    mods.write("@ns/mod/morvic-guide.json", R"({"mod": "other", "id": 7, "priority": "high", "for": null, "extra": [1]})");
    const std::vector<Json> guides = discovered(mods.path());
    ASSERT_EQ(guides.size(), 4u);
    EXPECT_EQ(guides[0], Json::parse(R"({"id": "@morvic/home", "mod": "@morvic/home", "for": "@morvic/home",
                                        "title": "@morvic/home", "priority": 10})"));
    EXPECT_EQ(guides[1], Json::parse(R"({"id": "@morvicx/kit", "mod": "@morvicx/kit", "for": "@morvicx/kit",
                                        "title": "@morvicx/kit", "priority": 50})"));
    EXPECT_EQ(guides[2], Json::parse(R"({"mod": "@ns/mod", "id": 7, "priority": "high", "for": null, "extra": [1],
                                        "title": "@ns/mod"})"));
    EXPECT_EQ(guides[3], Json::parse(R"({"title": "Welcome", "id": "racer:intro", "mod": "racer", "for": "racer",
                                        "priority": 50})"));
}

// One file can't overflow the stack or take the memory: those are passed over like broken ones.
TEST(GuideDiscovery, OversizedAndDeeplyNestedFilesArePassedOver) {
    TempFolder mods;
    const auto nested = [](std::size_t depth) {
        return "{\"a\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    mods.write("m/guides/a_deep.json", nested(engine::world::kMaxGuideJsonDepth + 1));
    mods.write("m/guides/b_limit.json", nested(engine::world::kMaxGuideJsonDepth));
    mods.write("m/guides/c_brackets_in_text.json", "{\"t\": \"" + std::string(500, '[') + "\"}");
    std::string big = "{\"t\": \"" + std::string(engine::world::kMaxGuideFileBytes, 'x') + "\"}";
    mods.write("m/guides/d_big.json", big);
    mods.write("m/guides/e_bad_utf8.json", "{\"t\": \"\xff\"}");
    EXPECT_EQ(ids(discovered(mods.path())), (std::vector<std::string>{"m:b_limit", "m:c_brackets_in_text"}));
}

// A FIFO would block the reading for ever; a link may not bring in a file from outside the
// mods folder. Both are passed over, a link that stays inside is read.
TEST(GuideDiscovery, FifosAndLinksOutOfTheModsFolderArePassedOver) {
    TempFolder data;
    data.write("outside.json", R"({"title": "secret"})");
    data.write("mods/m/guides/b_real.json", "{}");
    ASSERT_EQ(::mkfifo((data / "mods/m/guides/a_fifo.json").c_str(), 0600), 0);
    std::filesystem::create_directories(data / "mods/n");
    ASSERT_EQ(::mkfifo((data / "mods/n/morvic-guide.json").c_str(), 0600), 0);
    std::filesystem::create_symlink(data / "outside.json", data / "mods/m/guides/c_out.json");
    std::filesystem::create_symlink("b_real.json", data / "mods/m/guides/d_in.json");
    data.write("elsewhere/morvic-guide.json", "{}");
    data.write("elsewhere/guides/g.json", "{}");
    std::filesystem::create_directory_symlink(data / "elsewhere", data / "mods/o");
    std::filesystem::create_directories(data / "mods/m2");
    std::filesystem::create_directory_symlink(data / "elsewhere/guides", data / "mods/m2/guides");
    EXPECT_EQ(ids(discovered(data / "mods")), (std::vector<std::string>{"m:b_real", "m:d_in"}));
}

TEST(GuideDiscovery, ScriptsGetFloatsPastTheSignedRangeAndUnitForNull) {
    TempFolder data;
    data.write("mods/@morvic/guide/morvic-guide.json",
               R"({"big": 9223372036854775808, "max": 9223372036854775807, "neg": -3, "f": 1.5, "title": null})");
    ScriptHost script(R"(
pub fn main() {
    let g = guide::discover()[0];
    [g.big is f64, g.big, g.max is i64, g.max == 9223372036854775807, g.neg, g.f, g.title == (), g.id, g.priority]
}
)");
    engine::world::World world;
    world.folders.mods = data / "mods";
    world.folders.running_parent = data / "mods/@morvic";
    const auto result = script.call(world, "main");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(rune::to_json(*result)->dump(), R"([true,9.223372036854776e+18,true,true,-3,1.5,true,"@morvic/guide",10])");
}

// A walk reads again only the files whose status changed since the last one: a new text, even
// of the same size, is seen once its time moves, and a file turned into a FIFO is passed over.
TEST(GuideDiscovery, ChangedFilesAreReadAgain) {
    TempFolder mods;
    mods.write("m/guides/a.json", R"({"title": "one"})");
    mods.write("m/guides/b.json", R"({"title": "two"})");
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const Json& g : discovered(mods.path())) out.push_back(g["title"].get<std::string>());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"one", "two"}));
    mods.write("m/guides/a.json", R"({"title": "uno"})");
    std::filesystem::last_write_time(mods / "m/guides/a.json", std::filesystem::file_time_type::clock::now() +
                                                                   std::chrono::seconds(5));
    EXPECT_EQ(titles(), (std::vector<std::string>{"uno", "two"}));
    std::filesystem::remove(mods / "m/guides/b.json");
    ASSERT_EQ(mkfifo((mods / "m/guides/b.json").c_str(), 0600), 0);
    EXPECT_EQ(titles(), (std::vector<std::string>{"uno"}));
    std::filesystem::remove(mods / "m/guides/b.json");
    mods.write("m/guides/b.json", R"({"title": "dos"})");
    EXPECT_EQ(titles(), (std::vector<std::string>{"uno", "dos"}));
}


// Walks of thousands of files share the files out between threads: the result keeps the walk's
// order, and what is passed over (broken files, a FIFO, a link out of the mods folder) and what
// changed are told apart as in a small walk.
TEST(GuideDiscovery, AWalkOfThousandsOfFilesKeepsItsOrderAndItsChecks) {
    TempFolder data;
    data.write("outside.json", R"({"title": "secret"})");
    std::vector<std::string> expected;
    for (const std::string mod : {"a", "b", "c"})
        for (int i = 1000; i < 1600; ++i) {
            const std::string stem = std::to_string(i);
            const std::string file = "mods/" + mod + "/guides/" + stem + ".json";
            if (i % 97 == 0) {
                data.write(file, "{\"title\": ");
                continue;
            }
            data.write(file, R"({"title": "t"})");
            expected.push_back(mod + ":" + stem);
        }
    ASSERT_EQ(::mkfifo((data / "mods/b/guides/1300x.json").c_str(), 0600), 0);
    std::filesystem::create_symlink(data / "outside.json", data / "mods/b/guides/1301x.json");
    EXPECT_EQ(ids(discovered(data / "mods")), expected);

    data.write("mods/c/guides/1200.json", R"({"title": "changed"})");
    std::filesystem::last_write_time(data / "mods/c/guides/1200.json",
                                     std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
    const std::vector<Json> again = discovered(data / "mods");
    EXPECT_EQ(ids(again), expected);
    const auto changed = std::ranges::find(expected, "c:1200") - expected.begin();
    ASSERT_LT(size_t(changed), again.size());
    EXPECT_EQ(again[size_t(changed)]["title"], "changed");
    EXPECT_EQ(again[size_t(changed) - 1]["title"], "t");
}
