// The project page in headless frames on the recording server: its sections with and without a
// project, the version and public release rows, the problems players ran into, the people with
// access and the deletion of the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "cloud/project_jobs.h"
#include "cloud/ui/project_versions.h"
#include "cloud_screen_harness.h"
#include "editor/sharing/project_page.h"
#include "protocol/json.h"
#include "release_fixture.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using cloud::ProjectSection;
using protocol::Scope;

// Drives the project page through headless frames and checks the labels it draws, the cloud state
// it changes and the requests it sends. Tests fill the cloud state by hand or queue server
// replies, open a section, click by label and let the running job settle before they look at
// results. Replies must be queued before the click that sends the request. Several tests stall a
// reply on purpose, so that a second action meets a job still in flight.
constexpr const char* kGrantJson = R"({"token":"grant-secret","grant":{"id":"g","mod_release":["r3","@ada/racer","3.0.0","h1"],)"
                                   R"("permissions":["rooms:read"],"expires_at":1000,"revoked":false}})";

// Releases made here share the project p1, the mod and the hash, so a test tells them apart by id
// and version. The project id matters: without one a release gets no row among the public
// releases.
protocol::ModRelease release(std::string id, std::string version, protocol::Visibility visibility = protocol::Visibility::Public) {
    protocol::ModRelease made;
    made.project_id = "p1";
    made.visibility = visibility;
    made.attribution = {std::move(id), "@ada/racer", std::move(version), "h"};
    return made;
}

// A missing note and an empty one differ on the page: nullopt ends the sentence at its full stop,
// while an empty string still draws a pair of quotation marks.
protocol::HoldView hold(protocol::HoldScope scope, std::string target, protocol::HoldReason reason,
                        std::optional<std::string> note = std::nullopt) {
    return {"h1", scope, std::move(target), reason, std::move(note), std::nullopt, 0};
}

// A request stalled on the server for a while, so its job stays in flight; then `status`.
ScriptedReply slow_reply(int status) {
    // The 400 ms leave time for the frames of another click while the job is still running. A test
    // that must not see the job succeed passes 500.
    return {.status = status, .body = "[]", .stall_after = 0, .stall = std::chrono::milliseconds(400)};
}

// Starts signed in with p1 open. The page reads the project member anew in each frame, so a test
// can rename it, change its id or reset it after construction and the next frame shows that.
class ProjectPage : public CloudScreenTest {
protected:
    ProjectPage() {
        cloud = signed_in();
        cloud.open_project = "p1";
        screen = [&] { editor::sharing::project_page(cloud, mods.path(), project); };
    }
    // Sets the section directly instead of going through a menu, then draws two frames so that the
    // labels read afterwards belong to the new section.
    void open(ProjectSection section) {
        cloud.project_section = std::uint8_t(section);
        frames(2);
    }
    void hover(std::string_view label) {
        const auto at = access_lookup::point_in(find(label));
        ASSERT_TRUE(at);
        // The pointer is sent to the same spot for 40 frames, so a hover text that waits for a
        // resting pointer has time to appear.
        for (int i = 0; i < 40; ++i) frame({ui::gui::input::PointerMoved{at->first, at->second}});
    }
    std::ptrdiff_t position(std::string_view label) const {
        const std::vector<std::string> all = labels();
        // A label that isn't there gives the number of labels, which is larger than any real
        // position. An order check therefore needs an upper bound as well as a lower one to prove
        // that the label exists.
        return std::ranges::find(all, label) - all.begin();
    }
    // The label drawn right after `label`.
    std::string after(std::string_view label) const {
        const std::vector<std::string> all = labels();
        const auto at = std::ranges::find(all, label);
        // Gives an empty string when the label is missing or is the last one, so a comparison with
        // real text fails instead of reading past the end.
        return at != all.end() && at + 1 != all.end() ? at[1] : "";
    }
    // The button so labelled (a section's title may read the same).
    const ui::gui::AccessNode& button(std::string_view label) const {
        // The function returns a reference, so the failure path needs a node that outlives the
        // call. The failure is recorded but the test goes on with this blank node.
        static const ui::gui::AccessNode none;
        if (tree)
            for (const auto& [id, n] : tree->nodes)
                if (n.role == ui::gui::Role::Button && n.label == label) return n;
        ADD_FAILURE() << "no button labelled \"" << label << "\"";
        return none;
    }
    void click_button(std::string_view label) {
        // Looks the node up by role first. A plain search by label could land on a section title
        // with the same words, as with Delete project.
        const auto at = access_lookup::point_in(&button(label));
        ASSERT_TRUE(at);
        click_at(at->first, at->second);
    }
    // One line for each request so far, with method, path and any body, oldest first. The list
    // covers the whole test and isn't cleared between steps.
    std::vector<std::string> sent() {
        std::vector<std::string> lines;
        for (const SeenRequest& seen : api.requests()) lines.push_back(request_line(seen));
        return lines;
    }

    TempFolder mods;
    std::optional<protocol::Project> project =
        protocol::Project{"p1", "Racer", {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, {}};
};

TEST_F(ProjectPage, WithoutAProjectOnlyPermissionsAndPublicReleasesHaveContent) {
    project.reset();
    open(ProjectSection::Versions);
    EXPECT_TRUE(shows("Nothing uploaded yet."));
    open(ProjectSection::Problems);
    EXPECT_TRUE(shows("Nothing uploaded yet."));
    open(ProjectSection::People);
    // The whole list of labels is compared, so the title and Close are proven to be all that this
    // section draws.
    EXPECT_EQ(labels(), (std::vector<std::string>{"People with access", "Close"}));
    open(ProjectSection::DeleteProject);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Delete project", "Close"}));
    open(ProjectSection::OnlinePermissions);
    click("Join and leave rooms as you");
    // The permissions live in the cloud state and not in the project, so they can be changed
    // before anything has been uploaded.
    EXPECT_EQ(cloud.mod_permissions, std::set<Scope>{Scope::RoomsPlay});
    open(ProjectSection::PublicReleases);
    EXPECT_TRUE(shows("None yet."));
    click("Close");
    EXPECT_EQ(cloud.project_section, cloud::kProjectPageClosed);
    frame();
    // Once the section is set to closed, the next frame draws nothing at all, not even a title.
    EXPECT_TRUE(labels().empty());
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ProjectPage, PermissionsToggleInTheSetsOwnOrderWithTheirWireNamesAsHoverText) {
    open(ProjectSection::OnlinePermissions);
    // Host is ticked before read, yet the set below lists read first: the order comes from the set
    // and not from the clicks.
    click("Create and close rooms as you");
    click("See the list of rooms");
    EXPECT_EQ(std::vector(cloud.mod_permissions.begin(), cloud.mod_permissions.end()),
              (std::vector<Scope>{Scope::RoomsRead, Scope::RoomsHost}));
    EXPECT_EQ(node("See the list of rooms").checked, true);
    EXPECT_EQ(node("Join and leave rooms as you").checked, false);
    click("Create and close rooms as you");
    click("See the list of rooms");
    EXPECT_TRUE(cloud.mod_permissions.empty()) << "twice each leaves the set as it was";

    for (const auto& [box, wire] : {std::pair{"See the list of rooms", "rooms:read"},
                                    std::pair{"Join and leave rooms as you", "rooms:play"},
                                    std::pair{"Create and close rooms as you", "rooms:host"}}) {
        hover(box);
        EXPECT_TRUE(shows(wire)) << box;
    }
    EXPECT_TRUE(api.requests().empty()) << "the set goes with the next submit";
}

TEST_F(ProjectPage, VersionRowsSayTheirStatusHoldAndChangelog) {
    open(ProjectSection::Versions);
    // No revisions have been filled in yet, and the page takes that as still loading because a
    // project exists.
    EXPECT_TRUE(shows("Loading\u2026"));

    // A draft and held at once: the row must say on hold, since a hold outranks the visibility.
    protocol::ModRelease held_draft = release("r1", "1.0.0", protocol::Visibility::Draft);
    held_draft.hold = hold(protocol::HoldScope::Release, "r1", protocol::HoldReason::ServerIssue);
    protocol::ModRelease in_review = release("r2", "2.0.0");
    // The visibility is Public, but a release in review isn't shared yet, so the row reads
    // submitted (not shared).
    in_review.in_review = true;
    protocol::ModRelease shared = release("r3", "3.0.0");
    shared.permissions = {Scope::RoomsRead};
    shared.changelog = "Faster karts";
    protocol::ModRelease package_hold = release("r4", "4.0.0", protocol::Visibility::Groups);
    package_hold.hold = hold(protocol::HoldScope::Package, "@ada/racer", protocol::HoldReason::NeedsContact, "write to us");
    protocol::ModRelease namespace_hold = release("r5", "5.0.0", protocol::Visibility::Draft);
    // The target of a namespace or account hold is the bare name ada and the page puts the @
    // before it, while a package target already carries its own.
    namespace_hold.hold = hold(protocol::HoldScope::Namespace, "ada", protocol::HoldReason::Other);
    protocol::ModRelease account_hold = release("r6", "6.0.0");
    account_hold.hold = hold(protocol::HoldScope::Account, "ada", protocol::HoldReason::Other, "");
    protocol::ModRelease groups = release("r7", "7.0.0", protocol::Visibility::Groups);
    protocol::ModRelease draft = release("r8", "8.0.0", protocol::Visibility::Draft);
    // Only 2.0.0 was uploaded by bo, which shows that the name in a row is the uploader's and not
    // the project owner's.
    for (const protocol::ModRelease& each :
         {held_draft, in_review, shared, package_hold, namespace_hold, account_hold, groups, draft})
        cloud.project_revisions.push_back({"p1", each, {"a2", each.attribution.version == "2.0.0" ? "bo" : "ada"}, "mod.rn"});
    frames(2);

    for (const char* shown : {
             "on hold \u00b7 by ada",
             "This version is on hold (Server issue).",
             "submitted (not shared) \u00b7 by bo",
             "shared \u00b7 by ada",
             "@ada/racer is on hold (Needs to hear from the developer). \u201cwrite to us\u201d",
             "Everything in @ada is on hold (Other).",
             "Everything by @ada is on hold (Other). \u201c\u201d",
             "groups \u00b7 by ada",
             "draft \u00b7 by ada",
         })
        EXPECT_TRUE(shows(shown)) << shown;
    // The same status text stands in several rows, so finding it somewhere isn't enough. These
    // checks look at the label right after each version number.
    EXPECT_EQ(after("1.0.0"), "on hold \u00b7 by ada") << "a held draft";
    EXPECT_EQ(after("4.0.0"), "on hold \u00b7 by ada") << "held, shared with groups";
    EXPECT_EQ(after("5.0.0"), "on hold \u00b7 by ada");
    EXPECT_EQ(after("7.0.0"), "groups \u00b7 by ada");
    EXPECT_EQ(after("This version is on hold (Server issue)."), "Download 1.0.0") << "nothing after the full stop";
    EXPECT_TRUE(shows("Allow 3.0.0 online"));
    // Only 3.0.0 asks for permissions, so it alone gets the Allow button; a download is offered
    // for each version, held or not.
    for (const char* version : {"1.0.0", "2.0.0", "4.0.0", "5.0.0", "6.0.0", "7.0.0", "8.0.0"}) {
        EXPECT_TRUE(shows(fmt::format("Download {}", version))) << version;
        EXPECT_FALSE(shows(fmt::format("Allow {} online", version))) << "no permissions: " << version;
    }
    // Both bounds together place the changelog inside the 3.0.0 row: after its last button and
    // before the next version.
    EXPECT_GT(position("Faster karts"), position("Allow 3.0.0 online"));
    EXPECT_LT(position("Faster karts"), position("4.0.0"));
    hover("This version is on hold (Server issue).");
    EXPECT_TRUE(shows("Only you, your project and moderators can see it until the hold is lifted. Nothing more can be "
                      "submitted to a held package or namespace."));
}

TEST_F(ProjectPage, DownloadInstallsFromBothListsAndAllowOnlineAsksForTheReleasesPermissions) {
    const protocol::DownloadPackage kart = release_of("@studio/kart", "1.2.0", kFirstRelease, {{"mod.rn", "fn main() {}"}}, "");
    const protocol::DownloadPackage boat = release_of("@studio/boat", "2.0.0", kSecondRelease, {{"mod.rn", "fn main() {}"}}, "");
    protocol::ModRelease version = release(kFirstRelease, "1.2.0");
    // The grant request below lists the permissions in this order, play before read.
    version.permissions = {Scope::RoomsPlay, Scope::RoomsRead};
    cloud.project_revisions = {{"p1", version, {"a1", "ada"}, "mod.rn"}};
    protocol::ModRelease listed = release(kSecondRelease, "2.0.0");
    // The space and the slash must arrive as %20 and %2F. A bare slash would split the id into two
    // parts of the path. This id also shows that a public release is fetched through its own
    // project and not through the open one.
    listed.project_id = "proj boat/2";
    listed.attribution.mod_id = "@studio/boat";
    cloud.mods = {listed};

    open(ProjectSection::Versions);
    // The reply has to be waiting before the click, because the click starts the request.
    api.reply_next({.body = protocol::to_json(kart)});
    click("Download 1.2.0");
    ASSERT_TRUE(settle_screen());
    EXPECT_TRUE(fs::is_regular_file(mods / "@studio/kart/mod.rn")) << cloud.status;

    open(ProjectSection::PublicReleases);
    api.reply_next({.body = protocol::to_json(boat)});
    click("Download @studio/boat 2.0.0");
    ASSERT_TRUE(settle_screen());
    EXPECT_TRUE(fs::is_regular_file(mods / "@studio/boat/mod.rn")) << cloud.status;

    open(ProjectSection::Versions);
    api.reply_next({.body = kGrantJson});
    click("Allow 1.2.0 online");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(cloud.status, "Remote permissions approved for up to 15 minutes");
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          fmt::format("GET /api/v1/projects/p1/revisions/{}/package", kFirstRelease),
                          fmt::format("GET /api/v1/projects/proj%20boat%2F2/revisions/{}/package", kSecondRelease),
                          fmt::format(R"(POST /api/v1/mod-grants {{"release_id":"{}","permissions":["rooms:play","rooms:read"],"room_id":null}})",
                                      kFirstRelease)}));
}

TEST_F(ProjectPage, PublicReleasesNeedAProjectIdAndReportOpensTheDialog) {
    protocol::ModRelease loose = release("r0", "0.1.0");
    // Without a project id there is no path to download from, so the release must get no row.
    loose.project_id.reset();
    loose.attribution.mod_id = "@bo/loose";
    cloud.mods = {loose};
    open(ProjectSection::PublicReleases);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Public releases", "Close"})) << "every release lacks a project";

    cloud.mods.push_back(release("r9", "2.0.0"));
    // A reason left over from an earlier report. Clicking Report has to replace it with 255, or
    // the old choice would carry over to the new target.
    cloud.report_reason = 3;
    frames(2);
    EXPECT_FALSE(shows("@bo/loose 0.1.0"));
    EXPECT_TRUE(shows("@ada/racer 2.0.0"));
    click("Report @ada/racer 2.0.0");
    ASSERT_TRUE(cloud.report_target);
    // The target carries the release id r9, while its text joins the mod id and the version as the
    // row shows them.
    EXPECT_EQ(*cloud.report_target,
              (modui::app_api::ReportRequest::Report{protocol::ReportKind::Experience, "r9", "@ada/racer 2.0.0"}));
    EXPECT_EQ(cloud.report_reason, 255);
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(ProjectPage, ProblemsShowTheSpinnerNoneOrTheReports) {
    open(ProjectSection::Problems);
    EXPECT_TRUE(shows("Loading"));
    EXPECT_FALSE(shows("None reported."));

    // An empty list differs from no list: without one the page shows the spinner, with an empty
    // one it says that nothing was reported.
    cloud.error_reports.emplace();
    frames(2);
    EXPECT_TRUE(shows("None reported."));

    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch()).count();
    // The first report was last seen 9999 seconds from now, as a wrong clock could cause, and must
    // read just now. Its state is 1 << 20 bytes long, which divided by 1024 gives the 1024 KB in
    // the label. The second has no state and times before 1970, and must still get its row.
    cloud.error_reports = {{"e1", "r1", "1.0.0", "boom", std::string(1 << 20, '{'), "linux", "0.4.0", 2, -5, now + 9999},
                           {"e2", "r1", "1.0.1", "bang", std::nullopt, "windows", "0.4.0", 1, -5, -5}};
    frames(2);
    EXPECT_TRUE(shows("2\u00d7 \u00b7 last just now \u00b7 linux \u00b7 engine 0.4.0")) << "a time to come";
    EXPECT_TRUE(shows("State (1024 KB)"));
    EXPECT_TRUE(shows("Copy the 1.0.1 report"));
    EXPECT_FALSE(shows("None reported."));
}

TEST_F(ProjectPage, RefreshReloadsAndDuringAForegroundJobOnlyClears) {
    open(ProjectSection::Problems);
    api.reply_next({.body = R"([{"id":"e1","release_id":"r1","version":"1.0.0","message":"boom","platform":"linux",)"
                            R"("engine":"0.4.0","count":1,"first_at":0,"last_at":0}])"});
    click("Refresh");
    ASSERT_TRUE(settle_screen());
    EXPECT_TRUE(shows("boom"));

    api.reply_next(slow_reply(500));
    // Keeps a foreground job in flight for the next click. Refresh then still empties the list,
    // but its own load can't start.
    ASSERT_EQ(cloud.start_job(cloud::job_delete_project("other")), cloud::JobStart::Started);
    click("Refresh");
    EXPECT_FALSE(cloud.error_reports);
    EXPECT_TRUE(shows("Loading"));
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(paths_of(api.requests()),
              (std::vector<std::string>{"/api/v1/projects/p1/errors", "/api/v1/projects/other/delete"}))
        << "the second refresh sent nothing";

    // The list was already emptied and a failed load doesn't fill it, so the spinner stays. The
    // server's error text goes to the status instead.
    api.reply_next({404, {}, R"({"error":"no such project"})"});
    click("Refresh");
    ASSERT_TRUE(settle_screen());
    EXPECT_FALSE(cloud.error_reports);
    EXPECT_TRUE(shows("Loading")) << "a failed load keeps the spinner";
    EXPECT_EQ(cloud.status, "no such project");
}

TEST_F(ProjectPage, PeopleRowsRemoveAndAddWithTheChosenRole) {
    // Each awkward character has to be escaped in the path: the space becomes %20, the slash %2F
    // and the ü its two UTF-8 bytes, %C3%BC.
    project->id = "p 1/\u00fc";
    cloud.project_access = {{{"a1", "ada"}, protocol::ProjectRole::Owner},
                            {{"a2", "bo"}, protocol::ProjectRole::Collaborator},
                            {{"a3", "cy"}, protocol::ProjectRole::Tester}};
    open(ProjectSection::People);
    for (const char* shown : {"ada \u00b7 Owner", "bo \u00b7 Collaborator", "cy \u00b7 Tester", "Remove @ada", "Remove @bo",
                              "Remove @cy"})
        EXPECT_TRUE(shows(shown)) << shown;
    EXPECT_EQ(std::ranges::count(labels(), std::string("Remove")), 0) << "each Remove names its account";

    api.reply_next({204});
    // Removing a person goes to the same path as adding one; a null role in the body is what marks
    // it as a removal.
    click("Remove @bo");
    ASSERT_TRUE(settle_screen());

    EXPECT_TRUE(shows("Tester"));
    click("Tester");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Tester: download and play", "Collaborator: also upload"}));
    click("Collaborator: also upload");
    frames(2);
    EXPECT_TRUE(shows("Collaborator"));

    // The trailing spaces are typed on purpose: the name is sent exactly as entered, and the field
    // keeps it afterwards.
    type_into("username", "dee  ");
    // This reply is tied to a method and path and stalls, so the first Add is still in flight when
    // the second click comes. Without the stall both clicks could send a request.
    api.route("POST", "/api/v1/projects/p%201%2F%C3%BC/access", {slow_reply(200)});
    click("Add");
    click("Add");
    ASSERT_TRUE(settle_screen());
    std::vector<std::string> access;
    // Keeps only the access requests, so the comparison shows the removal and a single Add
    // whatever else was sent.
    for (const std::string& line : sent())
        if (line.find("/access") != std::string::npos) access.push_back(line);
    EXPECT_EQ(access, (std::vector<std::string>{
                          R"(POST /api/v1/projects/p%201%2F%C3%BC/access {"username":"bo","role":null})",
                          R"(POST /api/v1/projects/p%201%2F%C3%BC/access {"username":"dee  ","role":"collaborator"})"}))
        << "the second quick Add was dropped";
    EXPECT_EQ(cloud.collaborator_username, "dee  ");
}

TEST_F(ProjectPage, DeleteNeedsTheTickClosesThePageAndPostsNull) {
    // The quotation marks must show unchanged in the label of the tick box, which contains the
    // project's name.
    project->name = "Racer \"X\"";
    // Left bare in a URL, # would start a fragment and ? a query, and the request would miss the
    // project. They go out as %23 and %3F.
    project->id = "p#1?";
    open(ProjectSection::DeleteProject);
    EXPECT_FALSE(button("Delete project").enabled);
    click("Withdraw all versions and delete Racer \"X\"");
    EXPECT_TRUE(cloud.delete_confirm);
    EXPECT_TRUE(button("Delete project").enabled);

    // Another deletion is held in flight, so the one clicked next can't start. The page closes all
    // the same, and the tick stays because this project wasn't deleted.
    api.reply_next(slow_reply(500));
    ASSERT_EQ(cloud.start_job(cloud::job_delete_project("busy")), cloud::JobStart::Started);
    click_button("Delete project");
    EXPECT_EQ(cloud.project_section, cloud::kProjectPageClosed) << "closed though the job was dropped";
    EXPECT_TRUE(cloud.delete_confirm);
    ASSERT_TRUE(settle_screen());
    ASSERT_TRUE(cloud.delete_confirm) << "nothing was saved";

    // The tick survived the dropped attempt, so the button is enabled at once and the box isn't
    // clicked again.
    open(ProjectSection::DeleteProject);
    api.reply_next({204});
    // A successful deletion is followed by a full refresh, so those replies must be queued behind
    // the 204 that answers the deletion.
    queue_refresh(api);
    click_button("Delete project");
    EXPECT_EQ(cloud.project_section, cloud::kProjectPageClosed);
    ASSERT_TRUE(settle_screen());
    std::vector<std::string> deletes;
    for (const std::string& line : sent())
        if (line.find("/delete") != std::string::npos) deletes.push_back(line);
    EXPECT_EQ(deletes, (std::vector<std::string>{"POST /api/v1/projects/busy/delete null",
                                                 "POST /api/v1/projects/p%231%3F/delete null"}));
    const std::vector<std::string> paths = paths_of(api.requests());
    const auto deleted = std::ranges::find(paths, "/api/v1/projects/p%231%3F/delete");
    ASSERT_NE(deleted, paths.end());
    // Guards the range built below. The distance to the end counts the deletion itself, hence the
    // 1 on top of the refresh paths; with fewer requests the range would run past the end.
    ASSERT_GE(paths.end() - deleted, std::ptrdiff_t(kRefreshPaths.size()) + 1);
    EXPECT_EQ(std::vector(deleted + 1, deleted + 1 + kRefreshPaths.size()), kRefreshPaths) << "then a full refresh";
}

}  // namespace
