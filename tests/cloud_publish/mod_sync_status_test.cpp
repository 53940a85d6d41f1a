/*
 * Checks how a mod's sync state is decided from its file differences, its link file and the
 * project's latest release. LinkedKart holds a mod on disk and a project whose latest release is
 * r2 at version 1.3.0. A test may link the folder to a revision, edit the script, and then ask for
 * the status. Without file changes the mod is up to date. With changes, a link to the same server
 * and project decides by revision and content, and otherwise the versions are compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cloud/publish/mod_sync_status.h"
#include "cloud/publish/upload_package.h"
#include "cloud/sync_status.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

using Kind = cloud::SyncStatus::Kind;
constexpr std::string_view sync_server = "https://cloud.example";

// A namespaced mod folder linked to revision `revision` of project "p1" at version 1.0.0.
class LinkedKart {
public:
    // No link file is written here, so a new object stands for an unlinked folder until link() is
    // called.
    LinkedKart() {
        mods_.write("@ns/kart/mod.rn", "fn main() {}");
        mod_ = {.name = "@ns/kart", .folder = mods_ / "@ns/kart", .entry = mods_ / "@ns/kart/mod.rn", .is_folder = true};
        project_.id = "p1";
        project_.latest.emplace();
        protocol::ModAttribution& latest = project_.latest->attribution;
        latest.release_id = "r2";
        latest.mod_id = "@ns/kart";
        latest.version = "1.3.0";
    }

    void link(std::string revision, std::string server = std::string(sync_server)) {
        // The hash is taken from the folder as it is now. Calling edit() afterwards makes the
        // content differ from the link; calling it before would record the edited content as the
        // linked one.
        const auto package = cloud::publish::build_upload_package(mod_, "kart", "1.0.0", {});
        ASSERT_TRUE(package) << package.error();
        const protocol::Installed installed{.entry = "mod.rn", .hash = package->content_hash().value(), .project = "p1",
                                            .revision = std::move(revision), .name = "kart", .version = "1.0.0",
                                            .server = std::move(server)};
        ASSERT_TRUE(protocol::write_link_file(mod_.folder / protocol::link_file_name, installed));
    }
    // The link file stays as it was, which is what makes the folder count as edited.
    void edit() { mods_.write("@ns/kart/mod.rn", "fn main() { edited() }"); }

    // An absent `local` means that no local version is known.
    cloud::SyncStatus status(const cloud::publish::FileChanges& changes, std::optional<std::string_view> local = {}) const {
        return cloud::publish::mod_sync_status(mod_, sync_server, &project_, changes, local);
    }
    protocol::Project& project() { return project_; }

private:
    TempFolder mods_;
    cloud::publish::LocalMod mod_;
    protocol::Project project_;
};

// Differences are passed in rather than worked out from the folder, so this can be used even where
// the script on disk was not edited.
const cloud::publish::FileChanges one_edit{.changed = {"mod.rn"}};

}  // namespace

TEST(ModSyncStatus, WithoutARelease) {
    LinkedKart kart;
    // Neither the differences nor a local version matter when there is no project, or one without
    // a release.
    EXPECT_EQ(cloud::publish::mod_sync_status({}, sync_server, nullptr, one_edit, "1.0.0"), cloud::SyncStatus{});
    kart.project().latest.reset();
    EXPECT_EQ(kart.status(one_edit), cloud::SyncStatus{});
}

TEST(ModSyncStatus, NoFileChangesIsUpToDate) {
    LinkedKart kart;
    // With no differences the local version is ignored, even one as far off as 9.0.0.
    EXPECT_EQ(kart.status({.unchanged = {"mod.rn"}}, "9.0.0"), (cloud::SyncStatus{Kind::UpToDate, "1.3.0", {}}));
    EXPECT_EQ(kart.status({.removed = {"old.rn"}}), (cloud::SyncStatus{Kind::LocalAhead, "1.3.0", {}}));
}

TEST(ModSyncStatus, ALinkedFolderByRevisionAndContent) {
    LinkedKart kart;
    // Linked to the latest revision, so differences can only be local edits.
    kart.link("r2");
    EXPECT_EQ(kart.status(one_edit), (cloud::SyncStatus{Kind::LocalAhead, "1.3.0", {}}));
    // The link is now older than r2 but the folder still matches its hash, so the server moved on
    // alone. The local version 1.0.0 comes from the link, as none is passed.
    kart.link("r1");
    EXPECT_EQ(kart.status(one_edit), (cloud::SyncStatus{Kind::ServerNewer, "1.3.0", "1.0.0"}));
    // Now both sides have moved: the content no longer matches the hash stored with r1.
    kart.edit();
    EXPECT_EQ(kart.status(one_edit), (cloud::SyncStatus{Kind::Diverged, "1.3.0", "1.0.0"}));
}

TEST(ModSyncStatus, UnlinkedByVersion) {
    LinkedKart kart;
    kart.link("r1", "https://elsewhere.example");  // the same project on another server is no link
    EXPECT_EQ(kart.status(one_edit, "1.2.0"), (cloud::SyncStatus{Kind::ServerNewer, "1.3.0", "1.2.0"}));
    // Equal, unreadable and absent versions all fall back to local ahead; server newer needs a
    // local version that is provably lower.
    EXPECT_EQ(kart.status(one_edit, "1.3.0"), (cloud::SyncStatus{Kind::LocalAhead, "1.3.0", {}}));
    EXPECT_EQ(kart.status(one_edit, "not a version"), (cloud::SyncStatus{Kind::LocalAhead, "1.3.0", {}}));
    EXPECT_EQ(kart.status(one_edit), (cloud::SyncStatus{Kind::LocalAhead, "1.3.0", {}}));
    kart.project().latest->attribution.version = "1.1.0";
    EXPECT_EQ(kart.status(one_edit, "1.2.0"), (cloud::SyncStatus{Kind::LocalAhead, "1.1.0", {}}));
}

TEST(ModSyncStatus, EveryStatusText) {
    // A default status has no release behind it and has its own text. The others take the server
    // version first, then the local one.
    EXPECT_EQ(cloud::sync_status_text({}), "Not submitted yet");
    EXPECT_EQ(cloud::sync_status_text({Kind::UpToDate, "1.2.0", {}}), "Up to date (1.2.0)");
    EXPECT_EQ(cloud::sync_status_text({Kind::LocalAhead, "1.2.0", {}}), "Local changes ahead of 1.2.0");
    EXPECT_EQ(cloud::sync_status_text({Kind::ServerNewer, "1.3.0", "1.2.0"}), "Server 1.3.0 is newer than local 1.2.0");
    EXPECT_EQ(cloud::sync_status_text({Kind::Diverged, "1.3.0", "1.0.0"}),
              "Diverged: local edited on 1.0.0, server is at 1.3.0");
}
