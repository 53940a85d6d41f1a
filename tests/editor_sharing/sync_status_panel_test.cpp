// The sync-status panel: the changed mods with their submit button, the hint without a
// current mod, the submit form's owner, the tester's reduced view and the dependencies.
#include <gtest/gtest.h>

#include "cloud_screen_harness.h"
#include "editor/sharing/project_actions_menu.h"
#include "editor/sharing/sync_status_panel.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Kind = cloud::SyncStatus::Kind;

// Two mods lie on disk below a temporary folder and the account is signed in. The screen callback
// captures by reference and reads `cloud` and `current` again at each draw, so a test changes
// those members, draws a frame and then looks at the labels.
class Panel : public CloudScreenTest {
protected:
    Panel() {
        root.write("mods/@ada/game/mod.rn", "fn main() {}\n");
        root.write("mods/@ada/kart/mod.rn", "fn kart() {}\n");
        cloud = signed_in();
        screen = [&] { editor::sharing::sync_status_panel(cloud, root / "mods", current); };
    }
    // The fingerprint is passed in and not computed from the files, so a test can imitate a save
    // by changing the number. Only "game" and "kart" have an entry file on disk.
    cloud::publish::LocalMod mod(std::string_view name, std::uint64_t fingerprint = 1) const {
        const fs::path folder = root / "mods/@ada" / name;
        return {"@ada/" + std::string(name), folder, folder / "mod.rn", true, false, fingerprint};
    }

    TempFolder root;
    // Empty until a test sets it, which is the state in which the panel shows its hint.
    std::optional<cloud::publish::LocalMod> current;
};

TEST_F(Panel, ChangedModsAndTheirSubmitButton) {
    // A mod that is up to date isn't a changed one, so the section is left out altogether and not
    // shown with a count of 0.
    cloud.sync_statuses = {{"same", {Kind::UpToDate, "1.0.0", ""}}};
    frames(2);
    EXPECT_FALSE(shows("Mod sync status (0)"));
    EXPECT_TRUE(shows("Open a file of the mod or experience you want to submit in the editor."));

    // "zeta" is added before "alpha", so the order checked below can't come from the order of
    // insertion.
    cloud.sync_statuses["zeta"] = {Kind::LocalAhead, "1.0.0", ""};
    cloud.sync_statuses["alpha"] = {Kind::NotSubmitted, "", ""};
    frames(2);
    // Two mods have changed but one counts as ready: zeta, which is ahead of its submitted 1.0.0.
    // Once zeta is erased further down, alpha alone gives a title with no ready count.
    ASSERT_TRUE(shows("Submit all changed (1 ready)"));
    EXPECT_FALSE(shows("zeta")) << "the section starts closed";
    click("Submit all changed (1 ready)");
    EXPECT_TRUE(shows("new"));
    EXPECT_TRUE(shows("\u2191"));
    const std::vector<std::string> all = labels();
    const auto at = [&](std::string_view label) { return std::ranges::find(all, label) - all.begin(); };
    EXPECT_LT(at("alpha"), at("zeta")) << "by name";
    click("Submit all changed (1)");
    EXPECT_EQ(cloud.status, "Working…") << "the submit of every changed mod started";

    // The job started by the click is dropped first, so the next frames draw the limited account's
    // wording without a running submit.
    cloud.job.reset();
    cloud.account_status = protocol::AccountStatus{};
    cloud.account_status->limited = true;
    frames(2);
    EXPECT_TRUE(shows("Upload 1 changed draft(s)"));

    cloud.sync_statuses.erase("zeta");
    frames(2);
    EXPECT_TRUE(shows("Mod sync status (1)")) << "a new title, a closed section";
    EXPECT_FALSE(shows("alpha"));
}

TEST_F(Panel, TheFormIsRefilledForAnotherModNotOnASave) {
    current = mod("game");
    frame();
    EXPECT_EQ(cloud.submit.name, "game");
    EXPECT_EQ(cloud.submit.name_space, "ada");
    EXPECT_EQ(cloud.submit.entry, current->entry);
    EXPECT_TRUE(shows("@ada/game"));
    // Typed text and an open page are what a refill would wipe. Both must survive the fingerprint
    // going from 1 to 2, because the mod is still the same one.
    cloud.submit.changelog = "typed";
    cloud.project_section = 4;
    current->fingerprint = 2;
    frame();
    EXPECT_EQ(cloud.submit.changelog, "typed");
    EXPECT_EQ(cloud.project_section, 4);
    // Another mod takes the form over: the name is replaced, the typed changelog is emptied and
    // the open page closes.
    current = mod("kart");
    frame();
    EXPECT_EQ(cloud.submit.name, "kart");
    EXPECT_EQ(cloud.submit.changelog, "");
    EXPECT_EQ(cloud.project_section, cloud::kProjectPageClosed);
}

TEST_F(Panel, AProjectsNameAndSharedVersionFillTheForm) {
    protocol::ModRelease shared;
    shared.attribution = {"r1", "@ada/game", "1.4.2", "h"};
    shared.visibility = protocol::Visibility::Public;
    shared.client_version = ">=0.3.0";
    // The release is given both as the single shared one and as the only entry of the list.
    cloud.projects = {{"p1", "game", {"a1", "ada"}, protocol::ProjectRole::Owner, shared, {shared}}};
    current = mod("game");
    frame();
    EXPECT_EQ(cloud.submit.name, "game");
    // The proposed version is the shared one with its last number raised by one, 1.4.2 to 1.4.3,
    // while the client requirement is carried over unchanged.
    EXPECT_EQ(cloud.submit.version, "1.4.3");
    EXPECT_EQ(cloud.submit.requirement, ">=0.3.0");
    EXPECT_EQ(cloud.submit.step, cloud::SubmitStep::Files);
    EXPECT_EQ(cloud.open_project, "p1");
    EXPECT_EQ(cloud.status, "Working…") << "its details load";
}

TEST_F(Panel, ATesterSeesItsTextAndTheReducedMenu) {
    protocol::ModRelease release;
    // The release belongs to @bo but the folder lies under @ada, so the names don't match. The
    // link file written below is what ties the folder to project p1.
    release.attribution = {"r1", "@bo/game", "1.0.0", "h"};
    cloud.projects = {{"p1", "game", {"b1", "bo"}, protocol::ProjectRole::Tester, release, {release}}};
    current = mod("game");
    protocol::Installed link;
    link.project = "p1";
    link.server = api.url();
    // The link has to be on disk before the first frame, as the panel gets the tester's project
    // through it.
    ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(current->folder, true), link));
    frames(2);
    EXPECT_TRUE(shows("You test this project: download its versions from the menu."));
    click(editor::sharing::more_button_label);
    EXPECT_TRUE(shows("Versions\u2026"));
    EXPECT_FALSE(shows("Problems\u2026"));
    click("Public releases\u2026");
    EXPECT_EQ(cloud.project_section, 4);
    EXPECT_TRUE(shows("Public releases")) << "the page's header";
    click("Close");
    EXPECT_EQ(cloud.project_section, cloud::kProjectPageClosed);
}

TEST_F(Panel, DependenciesOnlyWithAManifest) {
    current = mod("game");
    frames(2);
    EXPECT_FALSE(shows("Dependencies"));
    // `current` stays as it was, so the panel has to notice the new manifest by itself within the
    // next two frames.
    root.write("mods/@ada/game/morvic.json", R"({"dependencies":{"@bo/lib":"^1.0.0"}})");
    frames(2);
    ASSERT_TRUE(shows("Dependencies"));
    click("Dependencies");
    // No lock has been written for the mod, so the requirement is listed without a chosen version.
    EXPECT_TRUE(shows("@bo/lib ^1.0.0 \u2192 unresolved"));
    click("Resolve");
    EXPECT_EQ(cloud.status, "Working…") << "the lock job started";
}

}  // namespace
