/*
 * Checks the decisions around an install: which folder a release lands in, which packages and
 * targets are refused, and what the finished folder holds. A release is built by the rig,
 * sometimes altered, and then installed; without a target the installer picks the folder, and with
 * one it updates that folder. The outcome is read from the returned script path or the error text,
 * from the link file and from listings of the mods folder. Counting the requests storage has seen
 * shows whether a refusal came before any download.
 */
#include <gtest/gtest.h>

#include "cloud/cloud_state.h"
#include "cloud/mod_link.h"
#include "release_fixture.h"

namespace fs = std::filesystem;

TEST(InstallPackage, FirstInstallThenASecondCopyThenTheSameRevisionIsRefused) {
    InstallRig rig;
    const auto first = rig.install_served("1.2.0", kFirstRelease);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, rig.mods / "@studio/kart/mod.rn");
    // The link's text is rebuilt from the parsed link, so this line checks that the file is
    // exactly its JSON form; the fields themselves are compared further down.
    EXPECT_EQ(tree_of(rig.mods / "@studio/kart"),
              (std::vector<std::string>{".morvic-cloud.json = " + protocol::to_json(*cloud::read_mod_link(rig.mods / "@studio/kart")),
                                        "assets/", "assets/a.bin = asset a bytes", "assets/b.bin = asset b bytes",
                                        "mod.rn = fn main() {}"}));
    const auto link = cloud::read_mod_link(rig.mods / "@studio/kart");
    ASSERT_TRUE(link);
    const protocol::DownloadPackage download = rig.release("1.2.0", kFirstRelease);
    EXPECT_EQ(*link, protocol::installed_from(download.revision, download.package, rig.server, false));
    EXPECT_EQ(link->revision, kFirstRelease);
    EXPECT_EQ(link->publisher, "acct-7");

    const auto second = rig.install_served("1.2.1", kSecondRelease);
    ASSERT_TRUE(second) << second.error();
    // The plain name is taken by another revision, so the new copy gets the version and an
    // eight-letter suffix and the first copy stays where it is.
    EXPECT_EQ(*second, rig.mods / "@studio/kart-1.2.1-bbbbbbbb/mod.rn");
    // Two assets for each of two installs: a second copy downloads its own, even though the bytes
    // are the same.
    EXPECT_EQ(gets_seen(rig.storage), 4u);

    EXPECT_EQ(rig.install(rig.release("1.2.1", kSecondRelease)).error(),
              "This revision is already installed; existing files were left in place");
    // Still four, so the refusal came before any asset was requested.
    EXPECT_EQ(gets_seen(rig.storage), 4u);
    // Nothing else was left in the mods folder: no staging or backup folder.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(rig.mods)) top.push_back(entry.path().filename().string());
    EXPECT_EQ(top, std::vector<std::string>{"@studio"});
}

TEST(InstallPackage, APinnedCopyIsNamedAfterItsVersionAndItsUpdatesStayPinned) {
    InstallRig rig;
    // The last argument asks for a pinned copy. In its folder name the dots and the plus sign
    // become dashes, so 1.2.0-beta+7 gives kart-1-2-0-beta-7, whereas the suffix of an unpinned
    // second copy keeps its dots.
    const auto pinned = rig.install_served("1.2.0-beta+7", kFirstRelease, kart_files(), std::nullopt, true);
    ASSERT_TRUE(pinned) << pinned.error();
    const fs::path folder = rig.mods / "@studio/kart-1-2-0-beta-7";
    EXPECT_EQ(*pinned, folder / "mod.rn");
    EXPECT_TRUE(cloud::read_mod_link(folder)->pinned);

    // No pin is asked for here; it is carried over from the installed link. The folder also keeps
    // its old name, so after this the version must be read from the link and not from the folder.
    const auto updated = rig.install(rig.release("1.3.0", kSecondRelease, kart_files("fn main() { 2 }")), folder);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(*updated, folder / "mod.rn");
    EXPECT_EQ(cloud::read_mod_link(folder)->version, "1.3.0");
    EXPECT_TRUE(cloud::read_mod_link(folder)->pinned);
    // An update of an unpinned copy stays unpinned.
    ASSERT_TRUE(rig.install_served("1.0.0", kFirstRelease));
    // The pinned folder already holds kSecondRelease, yet this update to it goes through: the
    // refusal of an installed revision does not stop an update of another copy.
    ASSERT_TRUE(rig.install(rig.release("1.0.1", kSecondRelease), rig.mods / "@studio/kart"));
    EXPECT_FALSE(cloud::read_mod_link(rig.mods / "@studio/kart")->pinned);
}

TEST(InstallPackage, RefusedPackagesLeaveOnlyTheModsAndNamespaceFolders) {
    InstallRig rig;
    using Change = std::function<void(protocol::DownloadPackage&)>;
    struct Case {
        // Applied after the release is built, so the content hash it carries is not recomputed and
        // a changed file no longer matches it.
        Change change;
        std::string message;
        // Left empty for a fresh install; set for an update of that folder.
        std::optional<fs::path> target{};
    };
    // The cases cover the manifest, the app version, the hash and the identity. A changed version
    // breaks the hash, so the hash covers more than the files. Ids must have their exact form:
    // upper case, a missing @, dots that climb out and a shortened release id are refused. A
    // target must lie directly inside @studio, so a deeper folder fails just as another namespace
    // does.
    const std::vector<Case> cases{
        {[](auto& d) { d.package.entry = "../mod.rn"; }, "invalid package manifest"},
        {[](auto& d) { d.revision.release.client_version = ">=0.5.0"; },
         "This version of @studio/kart requires Morvic >=0.5.0 (this app is 0.4.0)"},
        {[](auto& d) { d.revision.release.client_version = " not a requirement "; },
         "This version of @studio/kart requires Morvic  not a requirement  (this app is 0.4.0)"},
        {[](auto& d) { d.package.files[0].data = "Zm4gbWFpbigpIHsgZXZpbCB9"; },
         "Downloaded package does not match its revision hash"},
        {[](auto& d) { d.revision.release.attribution.version = "1.2.1"; },
         "Downloaded package does not match its revision hash"},
        {[](auto& d) { d.revision.release.attribution.mod_id = "@Studio/kart"; }, "Invalid server package identity"},
        {[](auto& d) { d.revision.release.attribution.mod_id = "studio/kart"; }, "Invalid server package identity"},
        {[](auto& d) { d.revision.release.attribution.mod_id = "@../kart"; }, "Invalid server package identity"},
        {[](auto& d) { d.revision.release.attribution.release_id = "../../../etc"; }, "Invalid server package identity"},
        {[](auto& d) { d.revision.release.attribution.release_id = "aaaaaaaa"; }, "Invalid server package identity"},
        {[](auto&) {}, "Update target is outside its namespace", rig.mods / "@other/kart"},
        {[](auto&) {}, "Update target is outside its namespace", rig.mods / "@studio/deeper/kart"},
        {[](auto&) {}, "Update target is outside its namespace", rig.mods / "@studio/.."},
        {[](auto&) {}, "Update target is outside its namespace", rig.mods / "kart"},
    };
    for (const Case& c : cases) {
        // Each case starts from an unaltered package, so its message comes from its own change.
        protocol::DownloadPackage download = rig.release("1.2.0", kFirstRelease);
        c.change(download);
        EXPECT_EQ(rig.install(std::move(download), c.target).error(), c.message);
    }
    EXPECT_EQ(tree_of(rig.mods), std::vector<std::string>{"@studio/"});
    // Storage saw no request, so each of these refusals came before the download.
    EXPECT_TRUE(rig.storage.requests().empty());
}

TEST(InstallPackage, ARequirementOfOnlySpacesIsIgnored) {
    InstallRig rig;
    protocol::DownloadPackage download = rig.release("1.2.0", kFirstRelease);
    // Blank text counts as no requirement, unlike the unreadable requirement refused in the test
    // above.
    download.revision.release.client_version = "   ";
    serve_assets(rig.storage, kart_files());
    ASSERT_TRUE(rig.install(std::move(download))) << "installed";
}

TEST(InstallPackage, TheNamespaceMustBeAnOrdinaryFolder) {
    InstallRig rig;
    rig.root.write("mods/@studio", "a file");
    EXPECT_EQ(rig.install(rig.release("1.2.0", kFirstRelease)).error(), "Install namespace must be an ordinary directory");
    // The file must go before a link can take its name.
    fs::remove(rig.mods / "@studio");
    rig.root.write("elsewhere/kept", "x");
    // The link leads to a real folder, so a check that follows links would accept it and the
    // install would write outside the mods folder.
    fs::create_directory_symlink(rig.root / "elsewhere", rig.mods / "@studio");
    EXPECT_EQ(rig.install(rig.release("1.2.0", kFirstRelease)).error(), "Install namespace must be an ordinary directory");
    // Nothing was written through the link.
    EXPECT_EQ(tree_of(rig.root / "elsewhere"), std::vector<std::string>{"kept = x"});
}

TEST(InstallPackage, BuiltInModsComeOnlyFromTheBuiltInServer) {
    InstallRig rig;
    // Any address other than the default server will do; the @morvic namespace depends on where
    // the package comes from.
    rig.server = rig.storage.url();
    // Without assets the install needs nothing from storage, so no replies are queued.
    const ReleaseFiles script_only{{"mod.rn", "fn main() {}"}};
    EXPECT_EQ(rig.install(rig.release("1.0.0", kFirstRelease, script_only, "@morvic/home")).error(),
              "Invalid server package identity");
    // The refusal comes before the namespace folder is created.
    EXPECT_FALSE(fs::exists(rig.mods / "@morvic"));
    rig.server = cloud::default_server_url();
    const auto installed = rig.install(rig.release("1.0.0", kFirstRelease, script_only, "@morvic/home"));
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, rig.mods / "@morvic/home/mod.rn");
}

TEST(InstallPackage, DependencyArtifactsMustMatchTheLockAndFillTheCache) {
    InstallRig rig;
    // The dependency is a complete package of its own; its content hash goes into the lock below,
    // so it has to be built first.
    const protocol::DownloadPackage cars =
        release_of("@friend/cars", "1.0.0", kSecondRelease, {{"mod.rn", "pub fn speed() { 3 }"}}, rig.storage.url());
    const std::string lock = protocol::write_lock(
        {.packages = {{"@friend/cars", {"1.0.0", "proj-kart", kSecondRelease, cars.revision.release.attribution.content_hash}}}});
    // The manifest and the lock travel as ordinary files of the release, and the installer learns
    // from them which artifacts it needs.
    const ReleaseFiles files{{"mod.rn", "fn main() {}"},
                             {"morvic.json", R"({"dependencies":{"@friend/cars":"^1.0.0"}})"},
                             {"morvic.lock", lock}};
    const std::vector<std::string> empty_tree = tree_of(rig.mods);
    EXPECT_EQ(rig.install(rig.release("1.2.0", kFirstRelease, files)).error(),
              "missing dependency artifacts; download the game again");
    const cloud::DependencyArtifact artifact{"@friend/cars", cars};
    // The same artifact given twice does not pass for a complete set, although the one locked
    // package is among them.
    EXPECT_EQ(rig.install(rig.release("1.2.0", kFirstRelease, files), std::nullopt, false, {artifact, artifact}).error(),
              "missing dependency artifacts; download the game again");
    // The package is the right one, but it arrives under a name the lock does not have.
    EXPECT_EQ(rig.install(rig.release("1.2.0", kFirstRelease, files), std::nullopt, false, {{"@friend/boats", cars}})
                  .error(),
              "unexpected dependency artifact");
    EXPECT_EQ(tree_of(rig.mods), std::vector<std::string>{"@studio/"});

    const auto installed = rig.install(rig.release("1.2.0", kFirstRelease, files), std::nullopt, false, {artifact});
    ASSERT_TRUE(installed) << installed.error();
    // The cache lies inside the installed folder, and its file is named after the dependency's
    // content hash, so a different content gets a different file.
    EXPECT_TRUE(fs::is_regular_file(rig.mods / "@studio/kart/.morvic-deps" /
                                    (cars.revision.release.attribution.content_hash + ".json")));
}
