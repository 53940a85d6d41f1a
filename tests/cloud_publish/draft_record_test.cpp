/*
 * Checks what recording an uploaded draft leaves on disk: a link file that ties the local mod to
 * the revision the server answered. The tests build a package from a temporary mod, derive a
 * matching answer from it with stored_revision, and pass both to record_draft_upload. The success
 * case reads the link back through read_mod_link and compares it field by field. The failure cases
 * change one condition first, either the answered hash or what already sits at the link's path,
 * and then check the error text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cloud/mod_link.h"
#include "cloud/publish/draft_record.h"
#include "cloud/publish/upload_package.h"
#include "temp_folder.h"

namespace {

using protocol::License;
using protocol::Scope;
using protocol::Visibility;

// The revision a server answers for `package`, stored as it was sent.
protocol::DraftRevision stored_revision(const protocol::DraftPackage& package) {
    // Version and content hash are taken from the package itself, so the answer agrees with the
    // upload; a test that wants a disagreement overwrites the field afterwards.
    protocol::DraftRevision revision;
    revision.project_id = "proj-1";
    revision.release.visibility = Visibility::Draft;
    revision.release.attribution = {"rel-1", "@studio/kart", package.version, package.content_hash().value()};
    revision.release.publisher = {"acct-42", "ann"};
    revision.release.license = License::RemixWithCredit;
    return revision;
}

struct DraftRig {
    TempFolder mods;
    // These initialisers build paths from `mods`, so `mods` has to stay declared above this
    // member.
    cloud::publish::LocalMod mod{.name = "@studio/kart", .folder = mods / "@studio/kart", .entry = mods / "@studio/kart/mod.rn",
                                 .is_folder = true};
    protocol::DraftPackage package;
    DraftRig() {
        // The script must be on disk before the package is built from the folder.
        mods.write("@studio/kart/mod.rn", "fn main() {}");
        package = cloud::publish::build_upload_package(mod, "kart", "1.3.0", {Scope::RoomsPlay}).value();
    }
};

}  // namespace

TEST(DraftRecord, TheLinkRecordsTheUploadedRevision) {
    DraftRig rig;
    protocol::DraftRevision revision = stored_revision(rig.package);
    ASSERT_TRUE(cloud::publish::record_draft_upload(rig.mod, rig.package, revision, "https://s.example"));
    // stored_revision sets no client version, so the package's own value is expected here.
    const protocol::Installed expected{Visibility::Draft, "mod.rn", revision.release.attribution.content_hash,
                                       "proj-1", "rel-1", "kart", "1.3.0", {Scope::RoomsPlay}, "https://s.example",
                                       false, "acct-42", License::RemixWithCredit, rig.package.client_version};
    EXPECT_EQ(cloud::read_mod_link(rig.mod.folder), expected);

    // The release's own requirement wins over the package's; a second upload replaces the link.
    revision.release.client_version = ">=0.3.0";
    ASSERT_TRUE(cloud::publish::record_draft_upload(rig.mod, rig.package, revision, "https://s.example"));
    EXPECT_EQ(cloud::read_mod_link(rig.mod.folder)->client_version, ">=0.3.0");
}

TEST(DraftRecord, ADifferentServerHashWritesNoLink) {
    DraftRig rig;
    protocol::DraftRevision revision = stored_revision(rig.package);
    // Changing nothing but the hash pins the refusal on the hash comparison.
    revision.release.attribution.content_hash = std::string(64, '0');
    EXPECT_EQ(cloud::publish::record_draft_upload(rig.mod, rig.package, revision, "https://s").error(),
              "Server returned a different package hash");
    // The comparison has to come before the write, or the folder would be linked to content it
    // does not hold.
    EXPECT_FALSE(std::filesystem::exists(rig.mods / "@studio/kart/.morvic-cloud.json"));
}

TEST(DraftRecord, ASymlinkedLinkFileIsRefusedAndLeftAlone) {
    DraftRig rig;
    rig.mods.write("elsewhere.json", "precious");
    std::filesystem::create_symlink(rig.mods / "elsewhere.json", rig.mods / "@studio/kart/.morvic-cloud.json");
    EXPECT_EQ(cloud::publish::record_draft_upload(rig.mod, rig.package, stored_revision(rig.package), "https://s").error(),
              "Draft uploaded; refused to replace a symlinked local status file");
    // is_symlink looks at the link without following it, so this fails if a regular file took its
    // place; the next check catches a write that went through the link.
    EXPECT_TRUE(std::filesystem::is_symlink(rig.mods / "@studio/kart/.morvic-cloud.json"));
    EXPECT_EQ(rig.mods.read("elsewhere.json"), "precious");
}

TEST(DraftRecord, ALoneScriptKeepsItsLinkBesideIt) {
    DraftRig rig;
    rig.mods.write("racer.rn", "fn main() {}");
    // The folder of a lone script is the shared mods folder. A link named as for a folder mod
    // would be claimed by all scripts there, so the entry's file name goes into it: racer.rn gives
    // .racer.rn.morvic-cloud.json.
    const cloud::publish::LocalMod racer{.name = "racer", .folder = rig.mods.path(), .entry = rig.mods / "racer.rn"};
    const auto package = cloud::publish::build_upload_package(racer, "racer", "0.1.0", {}).value();
    ASSERT_TRUE(cloud::publish::record_draft_upload(racer, package, stored_revision(package), "https://s"));
    EXPECT_TRUE(std::filesystem::is_regular_file(rig.mods / ".racer.rn.morvic-cloud.json"));
    EXPECT_FALSE(std::filesystem::exists(rig.mods / ".morvic-cloud.json"));
}

TEST(DraftRecord, AnUnwritableLinkSaysTheDraftIsUploaded) {
    DraftRig rig;
    // A directory at the link's path makes saving fail without relying on file permissions.
    std::filesystem::create_directory(rig.mods / "@studio/kart/.morvic-cloud.json");
    const base::Status recorded = cloud::publish::record_draft_upload(rig.mod, rig.package, stored_revision(rig.package), "https://s");
    ASSERT_FALSE(recorded);
    EXPECT_TRUE(recorded.error().starts_with("Draft uploaded, but could not save local status: ")) << recorded.error();
}
