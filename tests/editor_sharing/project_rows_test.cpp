// The project actions menu, the file rows of a comparison with their diffs, and the rows of
// players' error reports.
#include <gtest/gtest.h>

#include "cloud/publish/size_text.h"
#include "cloud/ui/file_diff_rows.h"
#include "cloud_screen_harness.h"
#include "editor/sharing/error_report_rows.h"
#include "editor/sharing/project_actions_menu.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Checks three pieces of the sharing screens by drawing them and reading back what appears. Each
// fixture puts a lambda in `screen` that draws the code under test from the fixture's own fields;
// a test sets those fields, draws frames or clicks by label, then looks at the labels, the sent
// requests or the recorded wishes. Because the lambda reads the fields through `this`, a change
// shows from the next frame on. The two plain tests call text functions directly, with values on
// both sides of each change of unit.
class Menu : public CloudScreenTest {
protected:
    Menu() {
        cloud = signed_in();
        screen = [&] { editor::sharing::project_actions_menu(cloud, hide); };
    }
    void open_menu() {
        // The button has to be drawn once before a click can find it by its label.
        frame();
        click(editor::sharing::more_button_label);
    }
    void own_project() {
        cloud.projects = {{"p1", "game", {"a1", "ada"}, protocol::ProjectRole::Owner, std::nullopt, {}}};
        cloud.open_project = "p1";
    }
    bool enabled(std::string_view label) const { return node(label).enabled; }
    bool hide = false;
};

TEST_F(Menu, WithoutAProjectTheProjectEntriesAreDisabledAndTheOwnersHidden) {
    open_menu();
    EXPECT_FALSE(enabled("Versions\u2026"));
    EXPECT_FALSE(enabled("Problems\u2026"));
    EXPECT_TRUE(enabled("Online permissions\u2026"));
    EXPECT_FALSE(shows("People with access\u2026"));
    EXPECT_FALSE(shows("Delete project\u2026"));
    click("Online permissions\u2026");
    // Even with no project open this entry works: it picks a section by number in the shared cloud
    // state, which the test reads back.
    EXPECT_EQ(cloud.project_section, 3);
}

TEST_F(Menu, TheHideFlagLeavesVersionsAndPublicReleases) {
    // The account owns the project here, so the entries missing below are missing because of the
    // flag and not for want of a project or a role.
    own_project();
    hide = true;
    open_menu();
    EXPECT_TRUE(shows("Versions\u2026"));
    EXPECT_TRUE(shows("Public releases\u2026"));
    for (const char* hidden : {"Problems\u2026", "Online permissions\u2026", "People with access\u2026", "Delete project\u2026"})
        EXPECT_FALSE(shows(hidden)) << hidden;
}

TEST_F(Menu, ALimitedOwnerMayDeleteButNotShare) {
    own_project();
    // The status is an optional, so it has to be given a value before its `limited` field can be
    // written. The role stays Owner, which shows that the limit alone takes sharing away and
    // leaves deleting.
    cloud.account_status = protocol::AccountStatus{};
    cloud.account_status->limited = true;
    open_menu();
    EXPECT_TRUE(shows("Delete project\u2026"));
    EXPECT_FALSE(shows("People with access\u2026"));
}

TEST_F(Menu, ProblemsLoadsTheReportsOnce) {
    own_project();
    // An empty list that is present stands for reports loaded earlier. The first click has to drop
    // it, otherwise old rows would stay visible while the request runs.
    cloud.error_reports.emplace();
    api.reply_next({200, {}, "[]"});
    open_menu();
    click("Problems\u2026");
    EXPECT_FALSE(cloud.error_reports) << "the old list is gone while the new one loads";
    ASSERT_TRUE(settle_screen());
    EXPECT_TRUE(cloud.error_reports);
    open_menu();
    // The reports are present from the first click, so this second one must not fetch again. The
    // request list checked below still holds a single path.
    click("Problems\u2026");
    ASSERT_TRUE(settle_screen());
    EXPECT_EQ(paths_of(api.requests()), (std::vector<std::string>{"/api/v1/projects/p1/errors"}));
}

class FileRows : public CloudScreenTest {
protected:
    FileRows() {
        screen = [&] {
            // The list is built anew for each frame, so its two requests start unset and a click
            // is recorded once. Clicks on Diff and Leave out come back as requests for the caller
            // to carry out, while the unchanged toggle is written straight into `unchanged_open`.
            cloud::ui::FileDiffList list{changes, mod, expanded, unchanged_open, true,
                                         texts ? &*texts : nullptr, fetching, diffs};
            cloud::ui::file_diff_list(list);
            if (list.flip_request) flips.push_back(*list.flip_request);
            if (list.leave_out_request) left_out.push_back(*list.leave_out_request);
        };
    }
    void hover(std::string_view label) {
        const auto at = access_lookup::point_in(find(label));
        ASSERT_TRUE(at);
        // The pointer is held on the same spot for 40 frames so that a hint shown after a delay
        // has time to appear. The spot is worked out once, so the row must not move meanwhile.
        for (int i = 0; i < 40; ++i) frame({ui::gui::input::PointerMoved{at->first, at->second}});
    }

    TempFolder root;
    // Declared after `root`, since members are initialised in declaration order and this one reads
    // the folder's path.
    cloud::publish::LocalMod mod{"game", root.path(), root / "mod.rn", true, false, 1};
    cloud::publish::FileChanges changes;
    std::set<std::string> expanded;
    bool unchanged_open = false;
    // No value means the server's texts haven't been loaded, and the list then gets a null
    // pointer. A map that lacks a file is a different case: loaded, with no text for it.
    std::optional<std::map<std::string, std::string>> texts;
    bool fetching = false;
    cloud::ui::RowDiffs diffs;
    std::vector<std::string> flips, left_out;
};

TEST_F(FileRows, MarksLabelsAndTheUnchangedToggle) {
    // The lists are the new, changed, removed and unchanged files, in that order.
    changes = {{"art/a/b.png"}, {"mod.rn"}, {"old.rn"}, {"x.rn", "y.rn"}};
    frames(2);
    for (const char* shown : {"+", "new", "~", "changed", "\u2212", "removed", "\u25b8 2 unchanged"})
        EXPECT_TRUE(shows(shown)) << shown;
    EXPECT_FALSE(shows("x.rn"));
    // A file inside folders is left out by its topmost folder, so art/a/b.png offers "art", while
    // mod.rn at the root offers its own name.
    EXPECT_TRUE(shows("Leave out art"));
    EXPECT_TRUE(shows("Leave out mod.rn"));
    EXPECT_FALSE(shows("Leave out old.rn")) << "never on a removed file";
    hover("Leave out art");
    EXPECT_TRUE(shows("Don't upload art"));
    click("Leave out art");
    EXPECT_EQ(left_out, (std::vector<std::string>{"art"}));

    click("\u25b8 2 unchanged");
    EXPECT_TRUE(unchanged_open);
    EXPECT_TRUE(shows("\u25be 2 unchanged"));
    EXPECT_TRUE(shows("y.rn"));
}

TEST_F(FileRows, DiffHideLoadingBinaryAndRemovedLines) {
    // The bytes 0xff and 0xfe can't occur in UTF-8 text, so this file's diff is a single note and
    // not lines.
    root.write("new.bin", std::string("ok\xff\xfe", 4));
    std::string removed;
    for (int i = 0; i < 300; ++i) removed += "line " + std::to_string(i) + "\n";
    changes.new_ = {"new.bin"};
    changes.removed = {"gone.rn"};
    frames(2);
    click("Diff");
    EXPECT_EQ(flips, (std::vector<std::string>{"new.bin"}));
    // The click merely asked for a flip, and `expanded` is still empty. The caller owns that set,
    // so the test opens both rows itself.
    expanded = {"new.bin", "gone.rn"};
    fetching = true;
    frames(2);
    EXPECT_TRUE(shows("Hide"));
    EXPECT_TRUE(shows("Loading server file for diff\u2026"));

    fetching = false;
    texts = std::map<std::string, std::string>{{"gone.rn", removed}};
    frames(2);
    EXPECT_TRUE(shows("  (binary file)"));
    EXPECT_TRUE(shows("-line 0"));
    const std::vector<std::string> all = labels();
    EXPECT_EQ(std::ranges::count_if(all, [](const std::string& l) { return l.starts_with("-line "); }), 160);
    EXPECT_TRUE(shows("\u2026 (truncated)"));
}

TEST_F(FileRows, AnOpenRowsDiffIsKeptUntilItsInputsChange) {
    root.write("mod.rn", "a\nb\n");
    const std::string first = "a\n";
    const auto& made = cloud::ui::row_diff(diffs, mod, "mod.rn", false, first);
    ASSERT_TRUE(made);
    // The address is kept, not a copy: getting the same address back shows that the stored diff
    // was reused, where equal contents would also fit a diff made twice.
    const cloud::publish::InlineDiff* kept = &*made;
    EXPECT_EQ(&*cloud::ui::row_diff(diffs, mod, "mod.rn", false, first), kept) << "the same diff, not made again";
    // The file holds the same "a\nb\n" as the new server text, so the diff made afresh has no
    // entries at all.
    EXPECT_EQ(cloud::ui::row_diff(diffs, mod, "mod.rn", false, "a\nb\n")->entries.size(), 0u) << "new server text";
    root.write("mod.rn", "a\nb\nc\n");
    // The server text is the same as in the call before, so only the file on disk can have caused
    // a new diff. Its three entries are the lines a and b as context and c as added.
    EXPECT_EQ(cloud::ui::row_diff(diffs, mod, "mod.rn", false, "a\nb\n")->entries.size(), 3u) << "the file grew";
    fs::remove(root / "mod.rn");
    EXPECT_FALSE(cloud::ui::row_diff(diffs, mod, "mod.rn", false, "a\nb\n")) << "deleted: no text";
}

TEST_F(FileRows, ANonUtf8PathIsARowLikeAnyOther) {
    // The path must be the same bytes in the change list, the expanded set and the texts, as it is
    // the key that joins them. The byte 0xff makes it invalid UTF-8, and the lookups must still
    // match.
    const std::string odd = "art/bad\xff.rn";
    root.write(odd, "local\n");
    changes.changed = {odd};
    expanded = {odd};
    texts = std::map<std::string, std::string>{{odd, "server\n"}};
    frames(2);
    EXPECT_TRUE(shows("+local"));
    EXPECT_TRUE(shows("-server"));
    EXPECT_TRUE(shows("Leave out art"));
}

TEST(SizeText, BytesKilobytesAndMegabytes) {
    // Kilobytes are cut, not rounded: 1048575 / 1024 is just under 1024 and reads 1023 KB. One
    // byte more changes the unit to megabytes with one decimal, and 1572864 / 1048576 gives 1.5.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {1023, "1023 bytes"}, {1024, "1 KB"}, {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(cloud::publish::size_text(size), text) << size;
}

TEST(ErrorReportTexts, AgesStateTitlesAndTheCopiedText) {
    // A unit is used from its second whole step on, so 119 seconds is still "just now" and 7199
    // seconds is 119 minutes. A negative age, from a report dated after the present, also reads
    // "just now".
    const std::vector<std::pair<std::int64_t, std::string>> ages = {
        {119, "just now"},    {120, "2 min ago"},   {7199, "119 min ago"}, {7200, "2 h ago"},
        {172799, "47 h ago"}, {172800, "2 days ago"}, {-50, "just now"}};
    for (const auto& [age, text] : ages) EXPECT_EQ(editor::sharing::report_age_text(1'000'000 - age, 1'000'000), text) << age;
    // This size is rounded up, unlike size_text: 1025 bytes already count as 2 KB, and so a tiny
    // state below reads 1 KB and not 0.
    EXPECT_EQ(editor::sharing::report_state_title(std::string(1025, 'x')), "State (2 KB)");
    EXPECT_EQ(editor::sharing::report_state_title(std::string(1024, 'x')), "State (1 KB)");
}

class ReportRows : public CloudScreenTest {
protected:
    ReportRows() {
        screen = [&] { editor::sharing::error_report_list(reports, 10'000); };
    }
    std::vector<protocol::ErrorReportView> reports;
};

TEST_F(ReportRows, CopyPutsTheExactTextOnTheClipboardWithOrWithoutAState) {
    reports = {{"e1", "r1", "1.2.0", "index out of range", std::nullopt, "windows", "0.4.0", 3, 0, 9'000},
               {"e2", "r2", "1.3.0", "boom", R"({"b":1,"a":[true]})", "linux", "0.4.0", 1, 0, 10'000}};
    frames(2);
    // The age is 10,000 - 9,000 = 1,000 seconds, which is 16 whole minutes.
    EXPECT_TRUE(shows("3\u00d7 \u00b7 last 16 min ago \u00b7 windows \u00b7 engine 0.4.0"));
    EXPECT_TRUE(shows("index out of range"));
    EXPECT_FALSE(shows("State (0 KB)"));
    click("Copy the 1.2.0 report");
    click("Copy the 1.3.0 report");
    // The copy carries the state exactly as it was received, with b before a and no added spaces.
    // A report without a state keeps the "state: " line and leaves it blank.
    EXPECT_EQ(copied, (std::vector<std::string>{"1.2.0 windows\nindex out of range\n\nstate: ",
                                                "1.3.0 linux\nboom\n\nstate: {\"b\":1,\"a\":[true]}"}));
    ASSERT_TRUE(shows("State (1 KB)"));
    click("State (1 KB)");
    EXPECT_TRUE(node("State (1 KB)").expanded.value_or(false));
    // Opened on screen, the same state is reformatted and its keys are sorted, so a now comes
    // before b.
    EXPECT_TRUE(shows("{\n  \"a\": [\n    true\n  ],\n  \"b\": 1\n}")) << "the state indented";
}

}  // namespace
