// The dependency list and the changed-mods list that the sync-status panel embeds, in headless
// GUI frames over a mod folder made from the fixture manifest and lock.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "cloud/cloud_state.h"
#include "cloud/publish/local_mod.h"
#include "cloud/sync_status.h"
#include "editor/sync_views.h"
#include "editor/widgets.h"
#include "gui_frame_harness.h"
#include "job_in_flight.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Whether anything of the last frame was painted in the error colour.
bool painted_red(const ui::GuiFrameOutput& out) {
    const ImU32 red = ui::toolkit_color(editor::kDestructiveRed);
    for (const ImDrawList* list : out.meshes->CmdLists)
        for (const ImDrawVert& vertex : list->VtxBuffer)
            if (vertex.col == red) return true;
    return false;
}

struct SyncViews : ::testing::Test {
    TempFolder root;
    GuiFrameHarness h;
    cloud::CloudState cloud;
    cloud::LocalMod mod{"racer", root / "racer", root / "racer/mod.rn", true, false};

    void SetUp() override {
        fs::create_directories(mod.folder);
        for (const char* name : {"morvic.json", "morvic.lock"})
            fs::copy_file(fs::path(MORVIC_TEST_FIXTURES) / "editor_dependencies" / name, mod.folder / name);
    }
    std::function<void()> dependencies() {
        return [this] { editor::dependencies_view(mod, cloud); };
    }
    void draw_dependencies() {
        h.frame(dependencies());
        h.frame(dependencies());
    }
};

TEST_F(SyncViews, DependencyRowsShowTheLockedVersionsInNameOrder) {
    draw_dependencies();
    std::vector<std::string> rows;
    for (const auto& [id, node] : h.out.accessibility->nodes)
        if (node.label && node.label->find(" → ") != std::string::npos) rows.push_back(*node.label);
    std::ranges::sort(rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"@arcade/dice >=2.0.0 → unresolved", "@tools/tween ^1.1 → 1.2.0"}));
    // Drawn top to bottom in the manifest map's order.
    EXPECT_LT((*h.node("@arcade/dice >=2.0.0 → unresolved").bounds)[1], (*h.node("@tools/tween ^1.1 → 1.2.0").bounds)[1]);
    EXPECT_FALSE(painted_red(h.out));

    h.click(dependencies(), "Resolve");
    EXPECT_EQ(cloud.pending_dependencies, (cloud::DependencyRequest{mod.folder, "racer", false}));
    cloud.pending_dependencies.reset();
    h.click(dependencies(), "Update within requirements");
    EXPECT_EQ(cloud.pending_dependencies, (cloud::DependencyRequest{mod.folder, "racer", true}));
}

TEST_F(SyncViews, BrokenManifestsShowTheirErrorInRedWithoutButtons) {
    struct Case {
        const char* manifest;
        const char* error;
    };
    const Case cases[] = {
        {"{\"dependencies\": ", "morvic.json: EOF while parsing a value at line 1 column 17"},
        {"{\"dependencies\": {\"@tools/tween\": \"not a version\"}}",
         "invalid version requirement for @tools/tween: not a version"},
    };
    for (const Case& c : cases) {
        root.write("racer/morvic.json", c.manifest);
        fs::resize_file(mod.folder / "morvic.json", std::string_view(c.manifest).size());
        draw_dependencies();
        EXPECT_TRUE(h.shows(c.error)) << c.manifest;
        EXPECT_TRUE(painted_red(h.out)) << c.manifest;
        EXPECT_FALSE(h.shows("Resolve"));
        EXPECT_FALSE(h.shows("Update within requirements"));
    }
}

TEST_F(SyncViews, AMissingOrBrokenLockLeavesEveryDependencyUnresolved) {
    for (const char* lock : {"{\"version\": 1, \"packages\": {\"@tools/tween\": {\"version\": 12}}}", "\xff\xfe", ""}) {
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
    const cloud::SubmitAllRequest submit{{"a"}, root.path(), "me", false};
    const auto body = [&] {
        editor::dependencies_view(mod, cloud);
        editor::changed_mods_list(changed, 1, cloud, submit);
    };
    struct Case {
        std::optional<bool> job_background;
        bool unsaved, dependencies_enabled, submit_enabled;
    };
    const Case cases[] = {
        {std::nullopt, false, true, true},
        {false, false, false, false},
        {true, false, true, true},
        {std::nullopt, true, false, true},
    };
    for (const Case& c : cases) {
        set_job_in_flight(cloud, c.job_background);
        mod.has_unsaved_edits = c.unsaved;
        h.frame(body);
        h.frame(body);
        EXPECT_EQ(h.node("Resolve").enabled, c.dependencies_enabled);
        EXPECT_EQ(h.node("Update within requirements").enabled, c.dependencies_enabled);
        EXPECT_EQ(h.node("Submit all changed (1)").enabled, c.submit_enabled);
        h.click(body, "Resolve");
        h.click(body, "Submit all changed (1)");
        EXPECT_EQ(cloud.pending_dependencies.has_value(), c.dependencies_enabled);
        // One request waits at a time, so the submit goes through only when nothing else does.
        EXPECT_EQ(cloud.pending_submit_all.has_value(), c.submit_enabled && !c.dependencies_enabled);
        cloud.pending_dependencies.reset();
        cloud.pending_submit_all.reset();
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
    const cloud::SubmitAllRequest submit{{"ahead", "behind", "fresh"}, root.path(), "me", true};
    std::size_t count = 3;
    const auto body = [&] { editor::changed_mods_list(changed, count, cloud, submit); };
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
    cloud.account_status->limited = true;
    h.frame(body);
    EXPECT_FALSE(h.shows("Submit all changed (3)"));
    h.click(body, "Upload 3 changed draft(s)");
    EXPECT_EQ(cloud.pending_submit_all, submit);

    count = 0;
    h.frame(body);
    EXPECT_FALSE(h.shows("Upload 0 changed draft(s)"));
}

}  // namespace
