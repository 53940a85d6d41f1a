/*
 * Checks the link file that ties a local mod to its published revision, and what is read from it.
 * The tests write such files into temporary folders, then ask where the file belongs, which link
 * governs a script, what its licence allows, which entry file it names and which version the mod
 * has. Most of them share the two helpers, which build a link with fixed values and store it as
 * JSON. Unreadable files are expected to count as absent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/mod_link.h"
#include "protocol/json.h"
#include "scripting/linked_entry.h"
#include "temp_folder.h"

namespace {

using protocol::License;
using protocol::Visibility;

// Only the publisher, licence and visibility vary between tests. The fixed values, such as project
// p1, revision r1 and version 1.0.0, are what the tests below expect to read back.
protocol::Installed published_link(std::string publisher, std::optional<License> license,
                                   Visibility visibility = Visibility::Public) {
    return {.visibility = visibility, .entry = "mod.rn", .hash = std::string(64, 'a'), .project = "p1",
            .revision = "r1", .name = "kart", .version = "1.0.0", .server = "https://s",
            .publisher = std::move(publisher), .license = license};
}

// The folder is relative to the root; "." puts the link into the root itself.
void write_link(const TempFolder& root, const std::string& folder, const protocol::Installed& link) {
    root.write(folder + "/.morvic-cloud.json", protocol::to_json(link));
}

}  // namespace

TEST(ModLink, TheLinkFileLiesInTheFolderOrBesideTheScript) {
    TempFolder mods;
    const cloud::publish::LocalMod folder{.name = "kart", .folder = mods / "kart", .entry = mods / "kart/mod.rn", .is_folder = true};
    EXPECT_EQ(cloud::mod_link_file_name(folder), mods / "kart/.morvic-cloud.json");
    // A single script shares its folder with others, so its link file carries the script's name:
    // "." + "racer.rn" + ".morvic-cloud.json".
    const cloud::publish::LocalMod racer{.name = "racer", .folder = mods.path(), .entry = mods / "racer.rn"};
    EXPECT_EQ(cloud::mod_link_file_name(racer), mods / ".racer.rn.morvic-cloud.json");
}

TEST(ModLink, ALinkIsFoundUpToTheEighthFolderUpward) {
    TempFolder root;
    // The file's own folder is the first; "d1" is therefore the eighth upward of it, "root" the ninth.
    const std::string folders = "d1/d2/d3/d4/d5/d6/d7/d8";
    // The script itself is never written; the search needs only its path.
    const auto file = root / (folders + "/script.rn");
    write_link(root, "d1", published_link("someone", License::PlayOnly));
    EXPECT_TRUE(cloud::find_mod_link(file, std::nullopt));
    // With the eighth folder's link gone, only the one in the root is left, and that lies one
    // folder too high.
    std::filesystem::remove(root / "d1/.morvic-cloud.json");
    write_link(root, ".", published_link("someone", License::PlayOnly));
    EXPECT_FALSE(cloud::find_mod_link(file, std::nullopt));
    // A garbage link file reads as none, and the search goes on above it.
    root.write("d1/d2/.morvic-cloud.json", "{not json");
    // This licence differs from the PlayOnly link still lying in the root, so the check below also
    // proves which file was found.
    write_link(root, "d1", published_link("someone", License::FreeToUse));
    EXPECT_EQ(cloud::find_mod_link(file, std::nullopt)->license, License::FreeToUse);
}

TEST(ModLink, WhatALinkAllowsDependsOnWhoPublishedItAndItsLicence) {
    struct Case {
        protocol::Installed link;
        std::optional<std::string> account;
        std::optional<License> rights;  // none: unrestricted
    };
    // The publisher's own account is unrestricted. Any other account, or none, is bound by the
    // licence. A link without a licence, without a publisher or still a draft restricts nobody, so
    // no link is returned for it.
    const std::vector<Case> cases{
        {published_link("42", License::PlayOnly), "42", std::nullopt},
        {published_link("42", License::PlayOnly), "7", License::PlayOnly},
        {published_link("42", License::PlayOnly), std::nullopt, License::PlayOnly},
        {published_link("42", License::RemixWithCredit), "7", License::RemixWithCredit},
        {published_link("42", License::FreeToUse), "7", License::FreeToUse},
        {published_link("42", std::nullopt), "7", std::nullopt},
        {published_link("", License::PlayOnly), "7", std::nullopt},
        {published_link("42", License::PlayOnly, Visibility::Draft), "7", std::nullopt},
    };
    for (const Case& c : cases) {
        TempFolder root;
        write_link(root, "kart", c.link);
        const auto found = cloud::find_mod_link(root / "kart/mod.rn", c.account);
        SCOPED_TRACE(protocol::to_json(c.link) + " for " + c.account.value_or("nobody"));
        // An assertion, because the lines below read the found link, and an unexpected absence
        // must stop the test here.
        ASSERT_EQ(found.has_value(), c.rights.has_value());
        if (!found) continue;
        EXPECT_EQ(found->license, c.rights);
        EXPECT_EQ(found->project, "p1");
        EXPECT_EQ(found->revision, "r1");
        EXPECT_EQ(found->name, "kart");
    }
}

TEST(ModLink, TheLinkedEntryMustBeASafePathToAnExistingFile) {
    TempFolder root;
    root.write("outside.rn", "fn main() {}");
    root.write("kart/game.rn", "fn main() {}");
    protocol::Installed link = published_link("42", License::PlayOnly);
    // "../outside.rn" exists, so it is refused for leaving the folder and not for being missing.
    // "missing.rn" stays inside but has no file, and the last one is absolute.
    for (const char* entry : {"../outside.rn", "missing.rn", "", "/etc/passwd"}) {
        link.entry = entry;
        write_link(root, "kart", link);
        EXPECT_EQ(scripting::linked_entry_file(root / "kart"), std::nullopt) << entry;
    }
    link.entry = "game.rn";
    write_link(root, "kart", link);
    EXPECT_EQ(scripting::linked_entry_file(root / "kart"), root / "kart/game.rn");
    // Valid JSON but not an object. game.rn is still there, so only the link can be the cause.
    root.write("kart/.morvic-cloud.json", "[]");
    EXPECT_EQ(scripting::linked_entry_file(root / "kart"), std::nullopt);
}

// The sources are added from weakest to strongest, and each must override the ones already there.
// The link wins with 1.0.0 over 3.0.0 and 2.1.0, so it is the source that decides and not the
// higher number.
TEST(ModLink, TheLocalVersionComesFromTheLinkThenTheExperienceThenTheManifest) {
    TempFolder mods;
    EXPECT_EQ(cloud::local_mod_version(mods.path(), "@studio/kart"), std::nullopt);
    // The spaces around the version are trimmed before it is returned.
    mods.write("@studio/kart/morvic.json", R"({"version": " 2.1.0 ", "dependencies": {}})");
    EXPECT_EQ(cloud::local_mod_version(mods.path(), "@studio/kart"), "2.1.0");
    mods.write("@studio/kart/morvic.md", "---\nversion: 3.0.0\n---\n# Kart\n");
    EXPECT_EQ(cloud::local_mod_version(mods.path(), "@studio/kart"), "3.0.0");
    write_link(mods, "@studio/kart", published_link("42", License::PlayOnly));
    EXPECT_EQ(cloud::local_mod_version(mods.path(), "@studio/kart"), "1.0.0");

    // A blank version, a number, an array and broken JSON each give no version. "plain" has no
    // other source that could supply one.
    for (const char* manifest : {R"({"version": "   "})", R"({"version": 2})", R"(["2.0.0"])", "{broken"}) {
        mods.write("plain/morvic.json", manifest);
        EXPECT_EQ(cloud::local_mod_version(mods.path(), "plain"), std::nullopt) << manifest;
    }
}

TEST(ModLink, TheModsFolderIsBesideThePath) {
    TempFolder root;
    EXPECT_EQ(cloud::mods_folder(root / "morvic"), std::nullopt);
    // Writing the mod creates the mods folder that was missing one line earlier.
    root.write("mods/kart/mod.rn", "");
    EXPECT_EQ(cloud::mods_folder(root / "morvic"), root / "mods");
    root.write("other/morvic", "");
    // A symbolic link to a folder counts as the mods folder, and the path comes back as the link
    // and not as its target.
    std::filesystem::create_directory_symlink(root / "mods", root / "other/mods");
    EXPECT_EQ(cloud::mods_folder(root / "other/morvic"), root / "other/mods");
    EXPECT_EQ(cloud::mods_folder("morvic"), std::nullopt);
}
