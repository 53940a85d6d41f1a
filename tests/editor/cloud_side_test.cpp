// The editor's per-frame cloud bookkeeping with the real cloud state against the recording
// loopback server: the World's requests handed on, the lists and the account mirrored back,
// the package requests acted on inside the mods folder only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "cloud/cover.h"
#include "cloud/mod_link.h"
#include "cloud/session_jobs.h"
#include "cloud_state_fixture.h"
#include "dependency_rig.h"
#include "editor/editor.h"
#include "protocol/json.h"
#include "protocol/link_file.h"
#include "release_fixture.h"
#include "rune/value_helpers.h"
#include "scripting/mods.h"
#include "sys/secrets.h"
#include "temp_folder.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace fs = std::filesystem;

namespace {

using engine::world::ExperienceMark;
using engine::world::InstallState;
using engine::world::PackageRequest;

// Releases share one version, hash and publisher, so two of them differ only by the arguments and
// by what a test sets afterwards. An empty project id makes a release that belongs to no project.
protocol::ModRelease public_release(std::optional<std::string> project, std::string id, std::string mod_id,
                                    std::optional<std::string> client_version = std::nullopt) {
    protocol::ModRelease release;
    release.project_id = std::move(project);
    release.attribution = {std::move(id), std::move(mod_id), "1.0.0", std::string(64, 'a')};
    release.publisher = {"a2", "bea"};
    release.client_version = std::move(client_version);
    return release;
}

// The latest release and the version list are given separately, so a project can have versions and
// still no latest release. The owner is the account "a1", the one these tests are signed in as.
protocol::Project account_project(std::string id, std::optional<protocol::ModRelease> latest,
                                  std::vector<protocol::ModRelease> versions) {
    protocol::Project project;
    project.id = std::move(id);
    project.name = "Racer";
    project.owner = {"a1", "ada"};
    project.latest = std::move(latest);
    project.versions = std::move(versions);
    return project;
}

// The link file is what makes a folder count as a copy from the server, so a test that wants a mod
// made locally leaves it out. A failed ASSERT returns from this helper only, not from the test
// that called it.
void write_link(const fs::path& folder, std::string project) {
    fs::create_directories(folder);
    protocol::Installed link;
    link.project = std::move(project);
    link.revision = "r-installed";
    link.name = "kart";
    link.version = "1.0.0";
    ASSERT_TRUE(protocol::write_link_file(folder / protocol::link_file_name, link));
}

class CloudSide : public CloudStateTest {
protected:
    // The mods folder must exist before the runner is created over it. The runner sits in an
    // optional because create can fail, and the check is an EXPECT because an ASSERT returns from
    // its function, which a constructor does not allow.
    CloudSide() {
        fs::create_directories(mods);
        world.folders.mods = mods;
        world.folders.saves = saves;
        auto made = scripting::ModRunner::create(mods);
        EXPECT_TRUE(made) << made.error();
        runner.emplace(std::move(*made));
    }

    // The answers of a signed-in refresh, each by its path, with these public and account lists.
    void serve_lists(const std::vector<protocol::ModRelease>& public_mods, const std::vector<protocol::Project>& projects) {
        // Answers are bound to paths, not to a sequence, so the refresh may ask in its own order.
        // The two lists given here are the part a test varies.
        api.route("GET", "/api/v1/health", {{200, {}, kHealthJson}});
        api.route("GET", "/api/v1/mods", {{200, {}, protocol::to_json(public_mods)}});
        api.route("GET", "/api/v1/projects", {{200, {}, protocol::to_json(projects)}});
        api.route("GET", "/api/v1/namespaces", {{200, {}, R"(["ada"])"}});
        api.route("GET", "/api/v1/auth/status", {{200, {}, kAuthStatusJson}});
        api.route("GET", "/api/v1/friends", {{200, {}, kFriendsJson}});
        for (const char* path : {"/api/v1/family", "/api/v1/groups", "/api/v1/publish-requests", "/api/v1/blocks"})
            api.route("GET", path, {{200, {}, "[]"}});
    }

    // The cloud side draws the cloud windows and dialogs, so each call runs in a GUI frame.
    void frame() { frame_of(editor); }
    // Takes the editor as an argument because one test draws an editor of its own. The clock moves
    // 0.05 seconds a frame, so GUI time does not depend on how fast the test runs.
    void frame_of(editor::Editor& shown) {
        gui.run({800, 600, 1, time += 0.05, {}}, [&] { shown.update_cloud_side(*runner, world); });
    }

    // The save sync and the update check that a run starts with, as already done.
    static void side_services_done(cloud::CloudState& cloud) {
        // With the sync marked for account "a1" and the update check stamped as just made, neither
        // adds a request of its own to those the tests count.
        cloud.save_sync_account = "a1";
        cloud.client_update_checked_at = cloud.now();
    }
    void sign_in_quietly() {
        // This replaces the whole cloud state, so the side services must be marked as done after
        // it, not before.
        editor.cloud = signed_in();
        side_services_done(editor.cloud);
    }

    // What a mark's job reads after it, with the filters' starting values.
    static constexpr const char* kCatalogueAfterMark =
        "GET /api/v1/mods?exclude_liked_hidden=1&exclude_hated_liked=1&taste_boost=1";

    // A moderator, so all three marks go out, with every mark and filter answered.
    void sign_in_answering_marks() {
        sign_in_quietly();
        editor.cloud.account_status.emplace().moderator = true;
        // Jobs from the start are over before a test takes its first count of requests, and the
        // job slot is free for the first mark.
        ASSERT_TRUE(settle_frames());
        api.reply(ScriptedReply{200, {}, "[]"});
        for (const char* path : {"/api/v1/mods/recommend", "/api/v1/moderation/recommend", "/api/v1/mods/not-interested",
                                 "/api/v1/mods/filters"})
            api.route("POST", path, {{204}});
    }

    // Frames until no job is in flight or waiting.
    bool settle_frames() {
        // Jobs are picked up by the frames, so waiting means drawing on. The time limit turns a
        // job that never ends into a false result instead of a hanging test.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            frame();
            // Both must be empty: when a job ends, the queued one may still be waiting for its
            // turn in a later frame.
            if (!editor.cloud.job && !editor.cloud.queued_job) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The names of the events since the last call.
    std::vector<std::string> events() {
        // Reading also empties the world's list, so a call whose result is ignored serves to drop
        // earlier events.
        std::vector<std::string> names;
        for (const auto& event : world.events) names.push_back(event.name);
        world.events.clear();
        return names;
    }

    // The argument is the number of requests seen earlier: with 3 before and 5 now, the lines of
    // the fourth and fifth come back.
    std::vector<std::string> requests_since(std::size_t before) {
        std::vector<std::string> lines;
        const auto seen = api.requests();
        for (std::size_t i = before; i < seen.size(); ++i) lines.push_back(request_line(seen[i]));
        return lines;
    }

    ui::gui::GuiContext gui{ui::components::gui_theme()};
    double time = 0;
    TempFolder folder;
    // Declaration order matters here: the folder gives this path, and the editor below is built
    // from it. The runner stays empty until the constructor's body has created the folder on disk.
    fs::path mods = folder / "mods";
    engine::world::World world;
    editor::Editor editor{mods};
    std::optional<scripting::ModRunner> runner;
};

using Events = std::vector<std::string>;

TEST_F(CloudSide, TheRefreshedListsGiveOneRowPerModIdAndChangeOnlyWhenARowDoes) {
    const std::vector<protocol::ModRelease> public_mods{
        public_release("p1", "r1", "@bea/one"),
        public_release(std::nullopt, "r2", "@bea/two"),                   // no project: no row
        public_release("p3", "r3", "@bea/three", ">=9.0"),                // another client: no row
        public_release("p4", "r4", "@bea/three"),                         // takes the mod id
        public_release("p5", "r5", "@bea/one"),                           // the mod id is taken
        public_release("p2", "r6", "@bea/two"),
    };
    // The draft belongs to the same project as the first public release, so the account's list has
    // both a published and a draft version for "p1".
    auto draft = public_release("p1", "r7", "@ada/racer");
    draft.visibility = protocol::Visibility::Draft;
    // The three entries are a project whose latest release is a draft, one with versions but no
    // latest release, and a second entry for "p1" with another mod id and an empty version list.
    const std::vector<protocol::Project> projects{account_project("p1", draft, {public_mods[0], draft}),
                                                  account_project("p9", std::nullopt, {public_mods[0]}),
                                                  account_project("p1", public_mods[0], {})};
    serve_lists(public_mods, projects);
    sign_in_quietly();
    ASSERT_TRUE(settle_frames());
    // Drops the events of the start, so that the exact comparisons below see only what the refresh
    // causes.
    events();

    // One frame takes the request and clears the flag. The frames drawn while the job runs must
    // not start a second refresh.
    world.app_flags.refresh_remote = true;
    frame();
    EXPECT_FALSE(world.app_flags.refresh_remote);
    ASSERT_TRUE(settle_frames());
    EXPECT_EQ(paths_of(api.requests()), kRefreshPaths) << "one refresh for one request";

    std::vector<std::string> public_ids;
    for (const auto& row : world.public_experiences) public_ids.push_back(row.project + " " + row.mod_id);
    // Six releases give three rows. r2 has no project, r3 asks for client 9.0 or later, and r5
    // repeats the mod id of r1. r4 can take @bea/three because r3 was left out before it could
    // claim that id.
    EXPECT_EQ(public_ids, (std::vector<std::string>{"p1 @bea/one", "p4 @bea/three", "p2 @bea/two"}));
    EXPECT_EQ(world.public_experiences[0].state, InstallState::Missing) << "no copy recorded";
    EXPECT_EQ(world.public_experiences[0].changelog, "") << "none sent";
    EXPECT_EQ(world.public_experiences[0].published_at, 0);
    ASSERT_EQ(world.remote_experiences.size(), 2u) << "the project without a release gives none";
    // The second row comes from the repeated "p1" entry, whose own list is empty, so these two
    // versions can only be those of the first entry.
    const std::vector<engine::world::RemoteVersion> first_versions{{"r1", "1.0.0", false}, {"r7", "1.0.0", true}};
    EXPECT_TRUE(world.remote_experiences[0].draft);
    EXPECT_EQ(world.remote_experiences[1].versions, first_versions) << "a repeated id lists its first project's";
    // The public and the account list both changed, yet they share one event.
    EXPECT_EQ(events(), Events{"experiences_changed"});

    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(events(), Events{}) << "unchanged lists send nothing";

    std::vector<protocol::ModRelease> counted = public_mods;
    // Index 3 is r4 in the server's list but row 1 in the world, because r2 and r3 get no row. A
    // changed count alone, with the same ids in the same order, must be enough to send the event.
    counted[3].recommendations = 4;
    serve_lists(counted, projects);
    world.app_flags.refresh_remote = true;
    ASSERT_TRUE(settle_frames());
    frame();
    EXPECT_EQ(world.public_experiences[1].recommendations, 4u);
    EXPECT_EQ(world.remote_experiences.size(), 2u);
    EXPECT_EQ(events(), Events{"experiences_changed"});
}

TEST_F(CloudSide, MarksFiltersAndDownloadsReachTheirStarters) {
    // A failed ASSERT inside the helper only leaves the helper, so this wrapper is needed to stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(sign_in_answering_marks());
    struct Case {
        std::vector<ExperienceMark> engine::world::World::*queue;
        std::string line;
    };
    // Each case names a queue of the world by a pointer to member, so the same steps run for all
    // three kinds of mark.
    for (const Case& c : {Case{&engine::world::World::recommend_requests, R"(POST /api/v1/mods/recommend {"experience":"x1","on":true})"},
                          Case{&engine::world::World::staff_recommend_requests, R"(POST /api/v1/moderation/recommend {"experience":"x1","on":true})"},
                          Case{&engine::world::World::not_interested_requests, R"(POST /api/v1/mods/not-interested {"experience":"x1","on":true})"}}) {
        const std::size_t before = api.requests().size();
        // The second mark finds the first one's job in flight: only the first goes out.
        world.*c.queue = {{"x1", true}, {"x2", false}};
        frame();
        // The queue is emptied although the second mark was not sent: a mark that finds the slot
        // taken is dropped and not tried again in a later frame.
        EXPECT_TRUE((world.*c.queue).empty());
        ASSERT_TRUE(settle_frames());
        EXPECT_EQ(requests_since(before), (std::vector<std::string>{c.line, kCatalogueAfterMark}));
    }

    world.app_flags.exclude_hated_liked = false;  // not applied: the cloud state's filters come back
    frame();
    EXPECT_TRUE(world.app_flags.exclude_hated_liked);
    const std::size_t before = api.requests().size();
    world.app_flags.taste_boost = false;
    // This flag is what makes a changed filter count. Without it, as in the step above, the next
    // frame overwrites the world's value with that of the cloud state.
    world.app_flags.filters_changed = true;
    frame();
    EXPECT_FALSE(world.app_flags.filters_changed);
    ASSERT_TRUE(settle_frames());
    // Only taste_boost was changed, but the request carries all three filters, with the other two
    // at their kept values.
    EXPECT_EQ(editor.cloud.recommend_filters, (protocol::RecommendFilters{true, true, false}));
    ASSERT_FALSE(requests_since(before).empty());
    EXPECT_EQ(requests_since(before)[0], R"(POST /api/v1/mods/filters {"exclude_liked_hidden":true,"exclude_hated_liked":true,"taste_boost":false})");

    const std::size_t before_download = api.requests().size();
    world.download_request = {"proj-d", "rel-d"};
    frame();
    EXPECT_FALSE(world.download_request);
    ASSERT_TRUE(settle_frames());
    // AddVersion goes through the package requests and not through download_request, yet it must
    // end in the same kind of package request to the server.
    world.package_requests = {{PackageRequest::AddVersion{"proj-a", "rel-a"}}};
    frame();
    ASSERT_TRUE(settle_frames());
    const auto lines = requests_since(before_download);
    // Only the first and the last line are compared, so requests that may come between the two
    // downloads do not matter.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "GET /api/v1/projects/proj-d/revisions/rel-d/package");
    EXPECT_EQ(lines.back(), "GET /api/v1/projects/proj-a/revisions/rel-a/package") << "project, then release";
}

TEST_F(CloudSide, TheMarksOfOneFrameGoOutRecommendFirstThenStaffThenNotInterested) {
    ASSERT_NO_FATAL_FAILURE(sign_in_answering_marks());
    // Only the first mark of a frame finds the job slot free, so the one sent shows which queue went first.
    struct Case {
        bool with_recommend;
        std::string sent;
    };
    // The second case leaves out the recommend mark, so the staff mark finds the slot free. The
    // not-interested mark is queued in both cases and sent in neither, which puts it last.
    for (const Case& c : {Case{true, R"(POST /api/v1/mods/recommend {"experience":"x-liked","on":true})"},
                          Case{false, R"(POST /api/v1/moderation/recommend {"experience":"x-staff","on":false})"}}) {
        SCOPED_TRACE(c.sent);
        const std::size_t before = api.requests().size();
        if (c.with_recommend) world.recommend_requests = {{"x-liked", true}};
        world.staff_recommend_requests = {{"x-staff", false}};
        world.not_interested_requests = {{"x-dull", true}};
        frame();
        // The two marks that lost the slot are gone from their queues as well, so they cannot go
        // out once the first job ends.
        EXPECT_TRUE(world.recommend_requests.empty());
        EXPECT_TRUE(world.staff_recommend_requests.empty());
        EXPECT_TRUE(world.not_interested_requests.empty());
        ASSERT_TRUE(settle_frames());
        EXPECT_EQ(requests_since(before), (std::vector<std::string>{c.sent, kCatalogueAfterMark}));
    }
}

TEST_F(CloudSide, PackageRequestsTouchOnlyCopiesInsideTheModsFolderAndEachSendsAnEvent) {
    const fs::path kart = mods / "@studio/kart";
    write_link(kart, "p-kart");
    TempFolder other;
    const fs::path outside = other / "outside";
    write_link(outside, "p-out");
    folder.write("mods/local/mod.rn", "pub fn init() { }");
    // From the mods folder the two steps up lead out of this test's temporary folder to the place
    // where both temporary folders lie, then down into the other one.
    const std::string up_to_other = "../../" + other.path().filename().string() + "/outside";

    // Both requests are handled in one frame and in order, so the second wins and the copy ends
    // unpinned. Each still sends its own event.
    world.package_requests = {{PackageRequest::Pin{"@studio/kart", true}}, {PackageRequest::Pin{"@studio/kart", false}}};
    frame();
    EXPECT_EQ(events(), (Events{"experiences_changed", "experiences_changed"}));
    EXPECT_FALSE(cloud::read_mod_link(kart)->pinned);
    EXPECT_FALSE(editor.status) << "a pin reports only a failure";

    world.package_requests = {{PackageRequest::RemoveCopy{"local"}}};
    frame();
    EXPECT_EQ(events(), Events{"experiences_changed"});
    EXPECT_TRUE(fs::exists(mods / "local/mod.rn")) << "a mod made here is no server copy";
    EXPECT_FALSE(editor.status);

    // The names are an empty one, which joined to the mods folder would mean that folder itself,
    // an absolute path, a climb out by leading dots, a climb from inside a namespace, and one with
    // a zero character. The length 6 is given because a plain literal would end at "kart".
    for (const std::string& name : {std::string(), outside.string(), up_to_other,
                                    std::string("@studio/../../x"), std::string("kart\0x", 6)}) {
        world.package_requests = {{PackageRequest::RemoveCopy{name}}, {PackageRequest::Pin{name, true}},
                                  {PackageRequest::UpdateNow{name}}};
        frame();
        // Three requests give three events even when the name is turned down, so a mod waiting for
        // the event hears back. No status is set for such a name.
        EXPECT_EQ(events().size(), 3u) << name;
        EXPECT_FALSE(editor.status) << name;
    }
    // The link outside would read as pinned if one of the names had reached it, and it would be
    // gone if a removal had.
    EXPECT_FALSE(cloud::read_mod_link(outside)->pinned);
    EXPECT_TRUE(fs::exists(outside / protocol::link_file_name));
    EXPECT_TRUE(fs::exists(kart / protocol::link_file_name));

    // The name is a proper one this time but the folder has no link file, so the pin is refused
    // with a message.
    world.package_requests = {{PackageRequest::Pin{"local", true}}};
    frame();
    ASSERT_TRUE(editor.status);
    EXPECT_EQ(editor.status->text, "That copy didn't come from the server");
    EXPECT_TRUE(editor.status->is_error);
    // The copy has a link, so this gets past the link check and fails later, because no list holds
    // the project "p-kart".
    world.package_requests = {{PackageRequest::UpdateNow{"@studio/kart"}}};
    frame();
    EXPECT_EQ(editor.status->text, "No newer version on the account") << "an unknown project";
    EXPECT_EQ(events(), (Events{"experiences_changed", "experiences_changed"}));

    world.package_requests = {{PackageRequest::RemoveCopy{"@studio/kart"}}};
    frame();
    EXPECT_EQ(events(), Events{"experiences_changed"});
    EXPECT_FALSE(fs::exists(kart));
    EXPECT_EQ(editor.status->text, "Deleted @studio/kart (a copy is in mods/.trash)");
}

TEST_F(CloudSide, RequestsNamingNoFolderAtAllCreateNothingAndReportAsForACopyWithoutALink) {
    // An existing copy creates the @studio folder, so the first name below differs from it only in
    // its last part.
    write_link(mods / "@studio/kart", "p-kart");
    // The sort is needed because a directory walk has no fixed order. The list holds paths only,
    // so it shows files and folders that appear or vanish, not changed contents.
    const auto tree = [&] {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder.path())) paths.push_back(entry.path().string());
        std::ranges::sort(paths);
        return paths;
    };
    const std::vector<std::string> before = tree();
    const std::optional<std::string> no_link = "That copy didn't come from the server";
    // A name beside an existing copy, one whose namespace folder is missing too, and one at the top.
    for (const std::string name : {"@studio/ghost", "@nobody/ghost", "ghost"}) {
        struct Case {
            std::string kind;
            PackageRequest request;
            std::optional<std::string> status;
        };
        // Pin and update report the absent copy as an error, while remove says nothing, since
        // there is nothing to delete.
        for (const Case& c : {Case{"pin", {PackageRequest::Pin{name, true}}, no_link},
                              Case{"update", {PackageRequest::UpdateNow{name}}, no_link},
                              Case{"remove", {PackageRequest::RemoveCopy{name}}, std::nullopt}}) {
            SCOPED_TRACE(c.kind + " " + name);
            // Cleared before each request, because the same message left from the request before
            // would make a silent one pass.
            editor.status.reset();
            world.package_requests = {c.request};
            frame();
            EXPECT_EQ(events(), Events{"experiences_changed"});
            ASSERT_EQ(editor.status.has_value(), c.status.has_value());
            if (!c.status) continue;
            EXPECT_EQ(editor.status->text, *c.status);
            EXPECT_TRUE(editor.status->is_error);
        }
    }
    EXPECT_EQ(tree(), before);
    // An update for an absent copy must not leave a download waiting either, which the folder
    // comparison could not show.
    EXPECT_TRUE(editor.cloud.pending_downloads.empty());
}

TEST_F(CloudSide, AKeptSessionReadsAsSigningInFromTheFirstInitUntilTheServerConfirmsIt) {
    // The token and the server address must be in place before the editor below is built, as it
    // takes up the kept session when it is created. The fixture's own editor was built earlier and
    // is not used here.
    ASSERT_TRUE(sys::secrets::set(cloud::credential_key(api.url()), "tok-kept"));
    server_variable.set(api.url());
    serve_lists({}, {});
    api.route("GET", "/api/v1/auth/me", {{200, {}, kMeJson}});
    // The mod shares the flag from init, so the value is fixed at the moment init ran and does not
    // follow the flag when the sign-in ends.
    folder.write("mods/probe/mod.rn", "pub fn init() { share(\"probe\", app::signing_in()); }");
    editor::Editor started{mods};
    side_services_done(started.cloud);
    // This fills in the world's sign-in flag before any GUI frame has run. It must come before the
    // runner's update, which runs the mod's init.
    started.refresh_cloud_paths(world);
    EXPECT_TRUE(world.app_flags.signing_in);
    // A kept token alone gives no name: the account appears only after the server has answered for
    // it.
    EXPECT_FALSE(world.account_name);
    runner->rescan_soon();
    runner->update(world, 1.0 / 60.0);
    ASSERT_TRUE(world.shared.contains("probe"));
    EXPECT_TRUE(world.shared.at("probe").value.as_bool()) << "the first init already sees the sign-in under way";

    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // settle_frames draws the fixture's editor, so this second editor needs a loop of its own,
    // with the same time limit.
    while (started.cloud.job && std::chrono::steady_clock::now() < give_up) {
        frame_of(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One frame more after the job has gone, so that the world has the confirmed account before it
    // is checked.
    frame_of(started);
    EXPECT_EQ(world.account_name, "ada");
    EXPECT_EQ(world.account_id, "a1");
    EXPECT_FALSE(world.app_flags.signing_in);

    // The generation is read after the sign-in has settled. If the same server and token were
    // published again in a frame, the number would move although the session is the same.
    const std::uint64_t generation = cloud::session_generation();
    for (int i = 0; i < 3; ++i) frame_of(started);
    EXPECT_EQ(cloud::session_generation(), generation) << "the same pair is published once";
    api.route("GET", "/api/v1/projects/p1/revisions/r1/cover", {{404}});
    // The call is given no cloud state, so the server address and the token it uses must be those
    // the frames published. A 404 means that the release has no cover, not that the fetch failed.
    EXPECT_EQ(cloud::fetch_revision_cover("p1", "r1").kind, cloud::CoverFetch::NoCover);
    const auto seen = api.requests();
    // The search goes by path, as the cover request comes after all those of the sign-in.
    const auto cover = std::ranges::find(seen, std::string("/api/v1/projects/p1/revisions/r1/cover"), &SeenRequest::path);
    ASSERT_NE(cover, seen.end());
    EXPECT_EQ(cover->header("Authorization"), "Bearer tok-kept");
}

TEST_F(CloudSide, AnErrorReachesTheHiddenEditorsWorldAndAFinishedInstallClearsItAndReloadsTheCopy) {
    sign_in_quietly();
    ASSERT_TRUE(settle_frames());
    const fs::path kart = mods / "@studio/kart";
    // The value shared by init tells which version of the code is loaded: 1 for this copy, 2 for
    // the one installed later.
    folder.write("mods/@studio/kart/mod.rn", "pub fn init() { share(\"kart\", 1); }");
    write_link(kart, "proj-kart");
    runner->rescan_soon();
    runner->update(world, 1.0 / 60.0);
    ASSERT_TRUE(world.shared.contains("kart"));
    EXPECT_EQ(world.shared.at("kart").value.as_i64(), 1);

    // The error goes to the world because the editor is hidden, so this condition is checked
    // before the failing download.
    ASSERT_FALSE(editor.shown);
    api.route("GET", "/api/v1/projects/proj-x/revisions/rel-x/package", {{404, {}, R"({"error":"No such release"})"}});
    world.download_request = {"proj-x", "rel-x"};
    ASSERT_TRUE(settle_frames());
    ASSERT_TRUE(world.cloud_error);
    // The world gets the same text as the cloud status, along with one event, and the cloud's
    // error mark is taken so that the next frame does not report it again.
    EXPECT_EQ(*world.cloud_error, editor.cloud.status);
    ASSERT_EQ(world.events.size(), 1u);
    EXPECT_EQ(world.events[0].name, "cloud_error");
    EXPECT_FALSE(editor.cloud.error) << "taken";
    events();

    // The project id matches the one in the copy's link file, and 1.2.0 is newer than the linked
    // 1.0.0; UpdateNow needs both to find something to install.
    auto newer = public_release("proj-kart", kFirstRelease, "@studio/kart");
    newer.attribution.version = "1.2.0";
    // Put straight into the state, so no refresh has to run between the error and the update.
    editor.cloud.mods = {newer};
    api.route("GET", std::string("/api/v1/projects/proj-kart/revisions/") + kFirstRelease + "/package",
              {answer(release_of("@studio/kart", "1.2.0", kFirstRelease,
                                 {{"mod.rn", "pub fn init() { share(\"kart\", 2); }"}}, ""))});
    world.package_requests = {{PackageRequest::UpdateNow{"@studio/kart"}}};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop waits for the error to clear and not for an empty job slot, because clearing it is
    // the sign that the install succeeded. If the install fails, the time limit ends the loop and
    // the next check prints the status.
    while (world.cloud_error && std::chrono::steady_clock::now() < give_up) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(world.cloud_error) << editor.cloud.status;
    EXPECT_EQ(cloud::read_mod_link(kart)->version, "1.2.0");
    const Events changed = events();
    EXPECT_GE(std::ranges::count(changed, std::string("experiences_changed")), 2) << "the request's and the install's";
    // The test does not ask for a rescan here, unlike before the first load, so the new value
    // shows that the install asked for the reload itself.
    runner->update(world, 1.0 / 60.0);
    EXPECT_EQ(world.shared.at("kart").value.as_i64(), 2) << "reloaded at the runner's next update";
}

}  // namespace
