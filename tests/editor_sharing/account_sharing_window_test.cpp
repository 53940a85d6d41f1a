// The Account & Sharing window: polling while closed, the check of the editor's current mod
// (its project, its upload-state label, the job against its upload), the panel's place, and a
// signed-out window that says a failure once and ends where its form does.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <tuple>
#include <vector>

#include "cloud/publish/upload_package.h"
#include "editor/sharing/account_sharing_window.h"
#include "editor/sharing/project_actions_menu.h"
#include "access_lookup.h"
#include "cloud_screen_harness.h"
#include "job_in_flight.h"
#include "protocol/link_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the sharing window in headless frames against a local test server and checks the shared
// cloud state, the visible labels and the requests sent. Each frame passes the window the cloud
// state and the current mod, so a test changes those between frames and looks at what the window
// made of them. Link files written to a temporary folder tie a mod to a project. A check runs as a
// job, so its outcome can be read only once the job has settled.
class SharingWindow : public CloudScreenTest {
protected:
    SharingWindow() {
        root.write("mods/@ada/game/mod.rn", "fn main() {}\n");
        root.write("mods/@ada/kart/mod.rn", "fn kart() {}\n");
        screen = [&] { opened = editor::sharing::account_sharing_window(cloud, saves, root / "mods", current); };
    }
    // The fingerprint stands for the saved state of the mod: a test passes or sets another number
    // to make the window see a change.
    cloud::publish::LocalMod mod(std::string_view name, std::uint64_t fingerprint = 1) const {
        const fs::path folder = root / "mods/@ada" / name;
        return {"@ada/" + std::string(name), folder, folder / "mod.rn", true, false, fingerprint};
    }
    // Links the mod to `project` on `server`, recording the hash of the mod as it is now.
    void link(const cloud::publish::LocalMod& linked, std::string project, std::string server,
              protocol::Visibility visibility = protocol::Visibility::Public) {
        protocol::Installed installed;
        // The hash covers a package built with the same name, version and permission as the record
        // below. A later check finds the mod unchanged only while its files still give this hash.
        installed.hash = cloud::publish::build_upload_package(linked, "game", "1.0.0", {protocol::Scope::RoomsPlay}).value().content_hash().value();
        installed.project = std::move(project);
        installed.revision = "r1";
        installed.name = "game";
        installed.version = "1.0.0";
        installed.server = std::move(server);
        installed.visibility = visibility;
        // The same permission twice: the window reads the list into a set, so the linked-mod test
        // expects a single RoomsPlay.
        installed.permissions = {protocol::Scope::RoomsPlay, protocol::Scope::RoomsPlay};
        // A failed assertion here leaves only this helper. The calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(protocol::write_link_file(protocol::link_file_path(linked.folder, true), installed));
    }
    // Named apart from the mods, so that only links tie a mod to one.
    static protocol::Project project(std::string id) {
        return {id, "project " + id, {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, {}};
    }
    cloud::CloudState signed_in_with_projects() {
        cloud::CloudState state = signed_in();
        state.sharing_open = true;
        state.projects = {project("p1"), project("p2")};
        return state;
    }

    TempFolder root;
    // Empty while no mod file is open in the editor; the window then shows its hint to open one.
    std::optional<cloud::publish::LocalMod> current;
    std::optional<fs::path> opened;
};

// A current mod is set from the start, so the missing job, checked mod and requests come from the
// window being closed and not from having nothing to check.
TEST_F(SharingWindow, ClosedItOnlyPolls) {
    cloud = fresh();
    cloud.server = api.url();
    current = mod("game");
    frames(3);
    EXPECT_FALSE(cloud.config_loaded);
    EXPECT_FALSE(cloud.job);
    EXPECT_FALSE(cloud.checked_mod);
    EXPECT_FALSE(shows("Sign in"));
    EXPECT_TRUE(api.requests().empty());

    cloud.sharing_open = true;
    frames(2);
    EXPECT_TRUE(cloud.config_loaded);
    EXPECT_TRUE(shows("Sign in"));
    // The mod has no link file, and its label is worked out even while signed out.
    EXPECT_EQ(cloud.upload_state, "Local");
    EXPECT_FALSE(shows("Open a file of the mod or experience you want to submit in the editor.")) << "signed out";
    cloud.sharing_open = false;
    frame();
    EXPECT_FALSE(cloud.checked_mod) << "closing forgets the checked mod";
}

// Signed out, a failed sign-in shows once, under the password field, and the window ends
// where its form does. Creating an account keeps the window's status line, which the form
// lacks; a job at work shows there too.
TEST_F(SharingWindow, SignedOutAFailureShowsOnceInAWindowThatFitsTheForm) {
    cloud = fresh();
    cloud.server = api.url();
    cloud.sharing_open = true;
    const std::string failure = "Invalid username or password.";
    for (const auto& [create, status, shown] : std::vector<std::tuple<bool, std::string, std::size_t>>{
             {false, failure, 1}, {true, failure, 1}, {false, std::string(cloud::kWorkingText), 1}}) {
        cloud.create_mode = create;
        cloud.status = status;
        frames(3);
        EXPECT_EQ(access_lookup::nodes_labelled(tree, status).size(), shown) << create << " " << status;
    }
    cloud.create_mode = false;
    cloud.status = failure;
    frames(3);
    const ImGuiWindow* window = ImGui::FindWindowByName("Account & Sharing");
    ASSERT_NE(window, nullptr);
    const ui::gui::AccessNode* change = find("Change the server");
    ASSERT_TRUE(change && change->bounds);
    // The distance from the lower edge of the server line to the lower edge of the window, in
    // pixels; a window taller than its form would make it grow.
    EXPECT_LT(window->Pos.y + window->Size.y - (*change->bounds)[3], 40) << "empty space under the server line";
}

TEST_F(SharingWindow, UnsavedEditsGetTheirLabelAndNoJobLinkedOrNot) {
    cloud = signed_in_with_projects();
    for (const bool linked : {false, true}) {
        // The first pass uses kart, unlinked, and the second game, linked. Name and fingerprint
        // both differ, so the second pass can't be taken for the mod already checked.
        cloud::publish::LocalMod edited = mod(linked ? "game" : "kart", linked ? 5 : 6);
        if (linked) link(edited, "p1", api.url());
        edited.has_unsaved_edits = true;
        current = edited;
        frames(2);
        EXPECT_EQ(cloud.upload_state, "Modified (unsaved changes)");
        EXPECT_FALSE(cloud.job);
        // The link alone decides the project, so it opens even though unsaved edits keep the check
        // from starting.
        EXPECT_EQ(cloud.open_project, linked ? std::optional<std::string>("p1") : std::nullopt);
    }
}

TEST_F(SharingWindow, ALinkedModIsCheckedAgainstItsUpload) {
    cloud = signed_in_with_projects();
    current = mod("game");
    link(*current, "p1", api.url());
    // Replies are queued before the frame that starts the work and are used up in order, so they
    // must follow the order of the requests asserted below.
    api.reply_next({200, {}, "[]"});  // the project's revisions after the check
    api.reply_next({200, {}, "[]"});  // its access list
    frame();
    EXPECT_EQ(cloud.status, "Working…");
    EXPECT_EQ(cloud.open_project, "p1");
    EXPECT_EQ(cloud.mod_permissions, (std::set<protocol::Scope>{protocol::Scope::RoomsPlay}));
    ASSERT_TRUE(settle_screen());
    // The files still give the hash stored in the link, so the mod counts as submitted.
    EXPECT_EQ(cloud.upload_state, "Submitted");
    EXPECT_EQ(paths_of(api.requests()),
              (std::vector<std::string>{"/api/v1/projects/p1/revisions", "/api/v1/projects/p1/access"}));

    // A save: a new fingerprint checks again and keeps the project.
    root.write("mods/@ada/game/mod.rn", "fn main() { 1 }\n");
    current->fingerprint = 2;
    frame();
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(cloud.upload_state, "Modified since upload");
    EXPECT_EQ(cloud.open_project, "p1");
    // Still the two requests from before: comparing the hash again is local work and needs no
    // server.
    EXPECT_EQ(api.requests().size(), 2u) << "no second load of the details";
}

TEST_F(SharingWindow, ADraftLinkSaysPrivateDraft) {
    cloud = signed_in_with_projects();
    current = mod("game");
    // The hash matches here too; only the visibility stored in the link turns Submitted into
    // Private draft.
    link(*current, "p1", api.url(), protocol::Visibility::Draft);
    frame();
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(cloud.upload_state, "Private draft");
}

TEST_F(SharingWindow, ALinkToAnotherServerClearsTheProjectAndStillChecks) {
    cloud = signed_in_with_projects();
    cloud.open_project = "p2";
    // A tick given for p2 must not outlive the switch away from it, or it would count for
    // whichever project opens next.
    cloud.delete_confirm = true;
    current = mod("game");
    link(*current, "p1", "https://elsewhere.example");
    frame();
    EXPECT_FALSE(cloud.open_project);
    EXPECT_FALSE(cloud.delete_confirm);
    ASSERT_TRUE(settle_screen());
    // The label rests on the hash in the link, which still matches, and not on the server named
    // there.
    EXPECT_EQ(cloud.upload_state, "Submitted");
}

TEST_F(SharingWindow, AGarbageLinkIsNoLink) {
    cloud = signed_in_with_projects();
    current = mod("game");
    // Broken as JSON, and the byte 0xff can't occur in UTF-8 either. The reader has to treat such
    // a file as absent instead of failing.
    root.write("mods/@ada/game/.morvic-cloud.json", "{not json\xff");
    frames(2);
    EXPECT_EQ(cloud.upload_state, "Local");
    EXPECT_FALSE(cloud.job);
}

TEST_F(SharingWindow, AModOpenedWhileAJobRunsSwitchesOnceItEnds) {
    cloud = signed_in_with_projects();
    const cloud::publish::LocalMod first = mod("game"), second = mod("kart");
    link(first, "p1", api.url());
    link(second, "p2", api.url());
    editor::sharing::check_current_mod(cloud, first);
    ASSERT_TRUE(settle(cloud));
    // The first check has settled, so a job is put in flight by hand to hold the next call back.
    // Passing nullopt further down takes it away again, and the same call then switches to the
    // second mod.
    set_job_in_flight(cloud, false);
    editor::sharing::check_current_mod(cloud, second);
    EXPECT_EQ(cloud.checked_mod->first, first.entry) << "nothing while the job runs";
    EXPECT_EQ(cloud.open_project, "p1");
    set_job_in_flight(cloud, std::nullopt);
    editor::sharing::check_current_mod(cloud, second);
    EXPECT_EQ(cloud.checked_mod->first, second.entry);
    EXPECT_EQ(cloud.open_project, "p2");
    // The switch only notes that the details of p2 are wanted; loading them waits for the check to
    // end.
    EXPECT_TRUE(cloud.reload_project_after_check);
}

TEST_F(SharingWindow, SignedInThePanelFollowsAndItsMenuOpensAboveTheWindow) {
    cloud = signed_in_with_projects();
    frames(2);
    EXPECT_TRUE(shows("Open a file of the mod or experience you want to submit in the editor."));
    // Even a tester, who doesn't own the project, gets the Versions entry in the menu.
    cloud.projects[0].role = protocol::ProjectRole::Tester;
    current = mod("game");
    link(*current, "p1", api.url());
    frame();
    ASSERT_TRUE(settle_screen());
    click(editor::sharing::more_button_label);
    // The click reaches the entry only if the menu lies above the window, since the topmost window
    // under the pointer takes it.
    click("Versions\u2026");
    EXPECT_EQ(cloud.project_section, 0);
}

}  // namespace
