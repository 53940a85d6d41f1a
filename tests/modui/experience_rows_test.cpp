// The experience rows that the `app` module hands to built-in mods: keys in order, value
// kinds, mod id splitting, sync states, versions, and what a local link file changes.
#include <gtest/gtest.h>

#include "protocol/link_file.h"
#include "rune/json.h"
#include "rune/value_helpers.h"
#include "temp_folder.h"
#include "modui/app_api/experience_rows.h"

using namespace modui::app_api;
using namespace engine::world;

namespace {

// The row as compact JSON: keys in the order given to the builder, strings, integers and
// booleans kept apart.
std::string dump(const base::Result<rune::Value>& row) {
    // A failed row turns into text that can't equal the expected JSON, so the comparison fails and
    // prints the reason.
    if (!row) return "error: " + row.error();
    const auto json = rune::to_json(*row);
    return json ? json->dump() : "error: " + json.error();
}

// Reading the dump back lets a test check single fields where the order of the keys doesn't
// matter.
rune::Json json(const base::Result<rune::Value>& row) { return rune::Json::parse(dump(row)); }

// The counts all differ, so two swapped fields would show up. 4294967295 is the largest 32-bit
// unsigned value and must not come out as -1.
PublicExperience public_entry() {
    return {
        .project = "p1",
        .release = "r1",
        .mod_id = "@team/racer",
        .version = "1.2.0",
        .owner = "ann",
        .changelog = "Faster cars",
        .recommended_by_friends = {"bob", "cy"},
        .state = InstallState::Changed,
        .published_at = 1700000000,
        .recommendations = 4294967295u,
        .community_score = 7,
        .open_rooms = 2,
        .active_players = 5,
        .staff_recommended = true,
        .recommended_by_me = false,
        .not_interested_by_me = true,
    };
}

scripting::ExperienceInfo local_entry(std::string name) {
    scripting::ExperienceInfo info;
    info.name = std::move(name);
    info.title = "Racer";
    info.version = "0.3.0";
    info.client_version = ">=0.4.0";
    info.description = "Drive";
    info.details = "Long text";
    info.image = "racer/cover.png";
    return info;
}

// ASSERT_TRUE leaves only this helper when it fails; the calling test runs on with the failure
// recorded.
void write_installed_link(const std::filesystem::path& folder, std::string version, bool pinned) {
    protocol::Installed link;
    link.project = "proj-9";
    link.version = std::move(version);
    link.pinned = pinned;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(folder, true), link));
}

}  // namespace

TEST(ExperienceRows, PublicRowKeysInOrder) {
    // Comparing the whole text pins the key order as well as the values. Title and scope are not
    // fields of the entry: both are cut from the mod id.
    EXPECT_EQ(dump(public_experience_row(public_entry())),
              R"({"title":"racer","scope":"@team","name":"@team/racer","version":"1.2.0","owner":"ann",)"
              R"("project":"p1","release":"r1","state":"changed","published_at":1700000000,)"
              R"("changelog":"Faster cars","staff_recommended":true,"recommendations":4294967295,)"
              R"("recommended_by_me":false,"recommended_by_friends":["bob","cy"],"not_interested_by_me":true,)"
              R"("community_score":7,"open_rooms":2,"active_players":5})");
}

TEST(ExperienceRows, PublicRowOfAReleaseWithoutExtras) {
    // Only the mod id is set, so the rest shows the defaults: keys without a value are still
    // written, as 0, an empty text, an empty array or "missing".
    PublicExperience bare;
    bare.mod_id = "solo";
    const rune::Json row = json(public_experience_row(bare));
    EXPECT_EQ(row["published_at"], 0);
    EXPECT_EQ(row["changelog"], "");
    EXPECT_EQ(row["recommended_by_friends"], rune::Json::array());
    EXPECT_EQ(row["state"], "missing");
}

TEST(ExperienceRows, ModIdSplitting) {
    struct Case {
        const char* id;
        const char* title;
        const char* scope;
    };
    // The title is what follows the last slash and the scope what precedes the first, so "a/b/c"
    // gives "c" and "a" and drops the "b". Without a slash both are the whole id.
    const Case cases[] = {
        {"@team/racer", "racer", "@team"},
        {"racer", "racer", "racer"},
        {"a/b/c", "c", "a"},
        {"@team/", "", "@team"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        RemoteExperience entry;
        entry.mod_id = c.id;
        const rune::Json row = json(remote_experience_row(entry));
        EXPECT_EQ(row["title"], c.title) << c.id;
        EXPECT_EQ(row["scope"], c.scope) << c.id;
        EXPECT_EQ(row["name"], c.id) << c.id;
    }
}

TEST(ExperienceRows, RemoteRowWithVersions) {
    RemoteExperience entry{.project = "p2",
                           .release = "r3",
                           .mod_id = "@me/maze",
                           .version = "3.0.0",
                           .owner = "me",
                           .versions = {{"r3", "3.0.0", true}, {"r2", "2.0.0", false}, {"r1", "1.0.0", false}},
                           .state = InstallState::Pinned,
                           .draft = true};
    // The versions keep the order of the entry's list, and each carries its own draft flag next to
    // the one of the row.
    EXPECT_EQ(dump(remote_experience_row(entry)),
              R"({"title":"maze","scope":"@me","name":"@me/maze","version":"3.0.0","draft":true,"owner":"me",)"
              R"("project":"p2","release":"r3","state":"pinned","versions":[)"
              R"({"release":"r3","version":"3.0.0","draft":true},{"release":"r2","version":"2.0.0","draft":false},)"
              R"({"release":"r1","version":"1.0.0","draft":false}]})");
    // An empty list must still give the key with an empty array, so that a reader can loop over it
    // without a check.
    entry.versions.clear();
    EXPECT_EQ(json(remote_experience_row(entry))["versions"], rune::Json::array());
}

TEST(ExperienceRows, InstallStateTextsInIndexOrder) {
    // The two arrays are paired by index, so a new state needs an entry in both and a higher loop
    // bound.
    const InstallState states[] = {InstallState::Missing, InstallState::Current, InstallState::Updating, InstallState::Changed,
                                InstallState::Pinned};
    const char* texts[] = {"missing", "current", "updating", "changed", "pinned"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(install_state_text(states[i]), texts[i]);
}

TEST(ExperienceRows, LocalRowWithoutLink) {
    TempFolder mods;
    // With no link file in the folder, the version is the one from the local entry, and pinned and
    // project fall back to false and empty. The folder is the mods path joined with the name.
    EXPECT_EQ(dump(local_experience_row(local_entry("racer"), mods.path())),
              R"({"version":"0.3.0","client_version":">=0.4.0","pinned":false,"project":"","shipped":false,)"
              R"("scope":"","name":"racer","folder":")" + (mods / "racer").string() +
                  R"(","title":"Racer","description":"Drive","details":"Long text",)"
                  R"("image":"racer/cover.png"})");
}

TEST(ExperienceRows, LocalShippedAndScope) {
    TempFolder mods;
    struct Case {
        const char* name;
        bool shipped;
        const char* scope;
    };
    // Here a name without a slash has an empty scope, unlike the mod ids above, where it is its
    // own scope. Shipped depends on the whole scope: the last case begins with the same letters as
    // the first, yet is not shipped.
    const Case cases[] = {
        {"@morvic/home", true, "@morvic"},
        {"@team/racer", false, "@team"},
        {"racer", false, ""},
        {"@morvic", false, ""},
        {"@morvicx/home", false, "@morvicx"},
    };
    for (const Case& c : cases) {
        const rune::Json row = json(local_experience_row(local_entry(c.name), mods.path()));
        EXPECT_EQ(row["shipped"], c.shipped) << c.name;
        EXPECT_EQ(row["scope"], c.scope) << c.name;
    }
}

TEST(ExperienceRows, LocalRowReadsTheLinkFile) {
    TempFolder mods;
    // The slash in the name "@team/set" means nested folders, so the link goes into "set" inside
    // "@team". Its version 2.0.0 then wins over the local entry's 0.3.0.
    write_installed_link(mods / "@team" / "set", "2.0.0", true);
    const rune::Json linked = json(local_experience_row(local_entry("@team/set"), mods.path()));
    EXPECT_EQ(linked["version"], "2.0.0");
    EXPECT_EQ(linked["pinned"], true);
    EXPECT_EQ(linked["project"], "proj-9");

    // An empty version in the link doesn't blank the row: 0.3.0 from the local entry stays, while
    // the project is still taken from the link.
    write_installed_link(mods / "blank", "", false);
    const rune::Json blank = json(local_experience_row(local_entry("blank"), mods.path()));
    EXPECT_EQ(blank["version"], "0.3.0");
    EXPECT_EQ(blank["project"], "proj-9");

    // The JSON breaks off before its value. The row is still built, with the same version, pinned
    // and project values as for a folder that has no link.
    mods.write("broken/.morvic-cloud.json", "{\"version\": ");
    const rune::Json broken = json(local_experience_row(local_entry("broken"), mods.path()));
    EXPECT_EQ(broken["version"], "0.3.0");
    EXPECT_EQ(broken["pinned"], false);
    EXPECT_EQ(broken["project"], "");
}

TEST(ExperienceRows, LaterPairsReplaceEarlierOnes) {
    // A repeated key keeps its first place but takes the last value: "a" stays ahead of "b" and
    // holds 3, and the object has two keys, not three.
    const auto object =
        rune::try_make_object({{"a", rune::Value::i64(1)}, {"b", rune::Value::i64(2)}, {"a", rune::Value::i64(3)}});
    EXPECT_EQ(dump(object), R"({"a":3,"b":2})");
}
