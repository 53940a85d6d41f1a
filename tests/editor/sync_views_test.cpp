// The dependency list and the changed-mods list that the sync-status panel embeds, in headless
// GUI frames over a mod folder made from the fixture manifest and lock.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

#include "cloud/cloud_state.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync_status.h"
#include "editor/sync_views.h"
#include "dependency_rig.h"
#include "editor/widgets.h"
#include "gui_frame_harness.h"
#include "job_in_flight.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Whether anything of the last frame was painted in the error colour.
bool painted_red(const ui::gui::GuiFrameOutput& out) {
    // Matching is on the exact packed colour, alpha included, so one vertex of that value is
    // enough and the same red at another opacity does not count.
    const ImU32 red = ui::gui::toolkit_color(editor::kDestructiveRed);
    for (const ImDrawList* list : out.meshes->CmdLists)
        for (const ImDrawVert& vertex : list->VtxBuffer)
            if (vertex.col == red) return true;
    return false;
}

// One mod folder, one cloud state and one lock server for each test. The initialiser of `mod`
// reads `root`, so `root` has to stay declared before it. Tests change `mod` and `cloud` directly
// between frames, and the views pick that up because they are called with references to both.
struct SyncViews : ::testing::Test {
    TempFolder root;
    GuiFrameHarness h;
    cloud::CloudState cloud;
    cloud::publish::LocalMod mod{"racer", root / "racer", root / "racer/mod.rn", true, false};
    DependencyRig rig;  // the server a started lock job talks to

    // The folder is made first because copying a file does not create its parent. The copy has no
    // overwrite option, so it counts on a folder that holds neither file yet.
    void SetUp() override {
        cloud.server = rig.server.url();
        fs::create_directories(mod.folder);
        for (const char* name : {"morvic.json", "morvic.lock"})
            fs::copy_file(fs::path(MORVIC_TEST_FIXTURES) / "editor_dependencies" / name, mod.folder / name);
    }
    // The event of the job in flight, taken before the state applies it.
    std::optional<cloud::CloudEvent> next_event() {
        // Polls every 2 ms for at most 20 s. With no job in flight the loop is never entered and
        // the answer is empty at once. An arrived event is moved out of the receiver here, so a
        // test that calls this gets the event itself and `cloud` keeps its old state.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (cloud.job && std::chrono::steady_clock::now() < give_up) {
            auto received = cloud.job->try_receive();
            if (received.state == cloud::JobReceiver::State::Arrived) return std::move(*received.message);
            // Neither arrived nor waiting means that no event will come, so this returns early
            // where looping on would use up the whole 20 s.
            if (received.state != cloud::JobReceiver::State::Waiting) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }
    // The closure holds `this`, not copies, so every frame draws `mod` and `cloud` as they are at
    // that moment.
    std::function<void()> dependencies() {
        return [this] { editor::dependencies_view(mod, cloud); };
    }
    // Draws twice, so what the tests read from `h.out` is the second frame, laid out over the
    // state the first one left behind.
    void draw_dependencies() {
        h.frame(dependencies());
        h.frame(dependencies());
    }
};

TEST_F(SyncViews, DependencyRowsShowTheLockedVersionsInNameOrder) {
    draw_dependencies();
    std::vector<std::string> rows;
    // Dependency rows are recognised by the arrow in their label. The equality check below thus
    // also fails on a row too many, not just on a missing one.
    for (const auto& [id, node] : h.out.accessibility->nodes)
        if (node.label && node.label->find(" → ") != std::string::npos) rows.push_back(*node.label);
    // The accessibility nodes come in no order the test relies on, so the labels are sorted for
    // the comparison and the drawn order is checked separately, through the top edges of the two
    // rows.
    std::ranges::sort(rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"@arcade/dice >=2.0.0 → unresolved", "@tools/tween ^1.1 → 1.2.0"}));
    // Drawn top to bottom in the manifest map's order.
    EXPECT_LT((*h.node("@arcade/dice >=2.0.0 → unresolved").bounds)[1], (*h.node("@tools/tween ^1.1 → 1.2.0").bounds)[1]);
    EXPECT_FALSE(painted_red(h.out));

    // Each button's lock job waits in the queue slot behind a background job. "Resolve" asks
    // first for the locked release of @tools/tween, "Update within requirements" for any.
    const std::string dice = resolve_line("@arcade/dice", ">=2.0.0");
    const std::string any_tween = resolve_line("@tools/tween", "^1.1");
    // Each pair is a button and the request lines its job must send, in order. "Resolve" has
    // three: the dice library, the tween release r-120 that the lock names, then any tween that
    // fits ^1.1. "Update within requirements" leaves out the middle one.
    for (const auto& [button, requests] :
         {std::pair{"Resolve", std::vector{dice, resolve_line("@tools/tween", "^1.1", "r-120"), any_tween}},
          std::pair{"Update within requirements", std::vector{dice, any_tween}}}) {
        set_job_in_flight(cloud, true);
        h.click(dependencies(), button);
        ASSERT_TRUE(cloud.queued_job) << button;
        // The server's log runs on through both rounds, so only the lines added after this count
        // are compared.
        const size_t before = rig.seen().size();
        // Three answers cover the longer round. In "Resolve" the first refusal answers the
        // question for the locked release and does not end the job, which asks again without it;
        // the refusal that follows ends it.
        rig.serve({answer(library("@arcade/dice", "2.0.0")), refusal("no tween here"), refusal("no tween here")});
        // The queued job is called right here on the test's thread with the rig's client, so all
        // its requests are logged by the time it returns and no waiting is needed.
        const cloud::CloudEvent event = (*cloud.queued_job)(rig.client);
        cloud.queued_job.reset();
        ASSERT_TRUE(std::holds_alternative<cloud::CloudEvent::Failed>(event.value));
        EXPECT_EQ(std::get<cloud::CloudEvent::Failed>(event.value).message, "no tween here");
        const std::vector<std::string> seen = rig.seen();
        EXPECT_EQ(std::vector(seen.begin() + long(before), seen.end()), requests) << button;
    }
    set_job_in_flight(cloud, std::nullopt);
}

TEST_F(SyncViews, BrokenManifestsShowTheirErrorInRedWithoutButtons) {
    struct Case {
        const char* manifest;
        const char* error;
    };
    // The first text breaks off after 17 characters, which is the column its error names. The
    // second is well-formed JSON whose requirement cannot be read, and its error names the
    // dependency, not the file.
    const Case cases[] = {
        {"{\"dependencies\": ", "morvic.json: EOF while parsing a value at line 1 column 17"},
        {"{\"dependencies\": {\"@tools/tween\": \"not a version\"}}",
         "invalid version requirement for @tools/tween: not a version"},
    };
    for (const Case& c : cases) {
        root.write("racer/morvic.json", c.manifest);
        // Holds the file to exactly the length of the case's text, 17 bytes for the first one, so
        // nothing behind it can move the reported error.
        fs::resize_file(mod.folder / "morvic.json", std::string_view(c.manifest).size());
        draw_dependencies();
        EXPECT_TRUE(h.shows(c.error)) << c.manifest;
        EXPECT_TRUE(painted_red(h.out)) << c.manifest;
        EXPECT_FALSE(h.shows("Resolve"));
        EXPECT_FALSE(h.shows("Update within requirements"));
    }
}

TEST_F(SyncViews, AMissingOrBrokenLockLeavesEveryDependencyUnresolved) {
    // The first lock is valid JSON with a number where a version string belongs, the second is not
    // valid UTF-8. Neither may surface as an error: the rows just lose their versions.
    for (const char* lock : {"{\"version\": 1, \"packages\": {\"@tools/tween\": {\"version\": 12}}}", "\xff\xfe", ""}) {
        // Each round starts without a lock, the first by dropping the fixture's, so no round can
        // read an earlier one's file.
        fs::remove(mod.folder / "morvic.lock");
        if (*lock) root.write("racer/morvic.lock", lock);
        draw_dependencies();
        EXPECT_TRUE(h.shows("@tools/tween ^1.1 → unresolved")) << lock;
        EXPECT_TRUE(h.shows("@arcade/dice >=2.0.0 → unresolved")) << lock;
        EXPECT_TRUE(h.node("Resolve").enabled);
    }
    // No manifest at all: nothing to list, and resolving is still offered.
    fs::remove(mod.folder / "morvic.json");
    draw_dependencies();
    EXPECT_FALSE(h.shows("@tools/tween ^1.1 → unresolved"));
    EXPECT_TRUE(h.shows("Resolve"));
}

TEST_F(SyncViews, ButtonsWaitForAForegroundJobAndUnsavedEdits) {
    const std::vector<cloud::ChangedMod> changed{{"a", {cloud::SyncStatus::Kind::LocalAhead, "1.0.0", ""}}};
    cloud.sync_statuses = {{"a", changed[0].status}};
    // Both views are drawn in one frame over the same state, so each case can compare their
    // buttons side by side.
    const auto body = [&] {
        editor::dependencies_view(mod, cloud);
        editor::changed_mods_list(changed, 1, cloud, root.path());
    };
    // `job_background` is empty for no job, false for a foreground job and true for a background
    // one.
    struct Case {
        std::optional<bool> job_background;
        bool unsaved, dependencies_enabled, submit_enabled;
    };
    // Only a foreground job blocks both views. Unsaved edits, in the last row, block the two
    // dependency buttons but not the submit button.
    const Case cases[] = {
        {std::nullopt, false, true, true},
        {false, false, false, false},
        {true, false, true, true},
        {std::nullopt, true, false, true},
    };
    for (const Case& c : cases) {
        set_job_in_flight(cloud, c.job_background);
        // Cleared so that a working text found after the click can only come from that click.
        cloud.status.clear();
        mod.has_unsaved_edits = c.unsaved;
        h.frame(body);
        h.frame(body);
        EXPECT_EQ(h.node("Resolve").enabled, c.dependencies_enabled);
        EXPECT_EQ(h.node("Update within requirements").enabled, c.dependencies_enabled);
        EXPECT_EQ(h.node("Submit all changed (1)").enabled, c.submit_enabled);
        // Each button on its own: started when idle, queued behind a background job.
        h.click(body, "Submit all changed (1)");
        // A click that worked leaves one of two traces: the working text when the job started at
        // once, or a filled queue slot when a background job was in the way. Behind a foreground
        // job there must be neither.
        EXPECT_EQ(cloud.queued_job.has_value() || cloud.status == cloud::kWorkingText, c.submit_enabled);
        // The submit click may have started or queued a job. The case's starting state is put
        // back, or the check on "Resolve" could pass on traces of the other button.
        set_job_in_flight(cloud, c.job_background);
        cloud.queued_job.reset();
        cloud.status.clear();
        h.click(body, "Resolve");
        EXPECT_EQ(cloud.queued_job.has_value() || cloud.status == cloud::kWorkingText, c.dependencies_enabled);
        cloud.queued_job.reset();
    }
}

TEST_F(SyncViews, ChangedModsShowGlyphNameAndStatusAndSubmitThemAll) {
    using Kind = cloud::SyncStatus::Kind;
    const std::vector<cloud::ChangedMod> changed{
        {"fresh", {Kind::NotSubmitted, "", ""}},
        {"ahead", {Kind::LocalAhead, "1.0.0", ""}},
        {"behind", {Kind::ServerNewer, "2.0.0", "1.0.0"}},
        {"split", {Kind::Diverged, "2.0.0", "1.1.0"}},
        {"same", {Kind::UpToDate, "3.0.0", ""}},
    };
    // What the last scan found ahead of the server: the names the button submits.
    for (const char* name : {"ahead", "behind", "fresh"}) cloud.sync_statuses[name] = {Kind::LocalAhead, "1.0.0", ""};
    // The button's number comes from this argument, not from the list, which has five rows here.
    std::size_t count = 3;
    const auto body = [&] { editor::changed_mods_list(changed, count, cloud, root.path()); };
    h.frame(body);
    h.frame(body);
    for (const char* text : {"new", "↑", "↓", "⇅", "fresh", "Not submitted yet", "Local changes ahead of 1.0.0",
                             "Server 2.0.0 is newer than local 1.0.0", "Diverged: local edited on 1.1.0, server is at 2.0.0",
                             "same", "Up to date (3.0.0)"})
        EXPECT_TRUE(h.shows(text)) << text;
    // An up-to-date row starts with its name.
    EXPECT_LT((*h.node("same").bounds)[0], (*h.node("fresh").bounds)[0]);
    EXPECT_TRUE(h.shows("Submit all changed (3)"));

    cloud.account_status = protocol::AccountStatus{};
    // A limited account gets the same button worded as a draft upload, and the old wording must be
    // gone.
    cloud.account_status->limited = true;
    h.frame(body);
    EXPECT_FALSE(h.shows("Submit all changed (3)"));
    h.click(body, "Upload 3 changed draft(s)");
    // The submit-all job ran over the three names: none has a folder, so all are skipped.
    const std::optional<cloud::CloudEvent> event = next_event();
    ASSERT_TRUE(event && std::holds_alternative<cloud::CloudEvent::SubmitAllDone>(event->value));
    EXPECT_EQ(std::get<cloud::CloudEvent::SubmitAllDone>(event->value).summary, "Submitted 0 mod(s) (3 skipped)");

    // With a count of zero the button is left out altogether, even though the rows are still
    // passed in.
    count = 0;
    h.frame(body);
    EXPECT_FALSE(h.shows("Upload 0 changed draft(s)"));
}

}  // namespace
