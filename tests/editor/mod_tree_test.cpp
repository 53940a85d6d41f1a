// The mods and files tree and its header in headless frames over a real mods folder and mod
// runner: grouping by namespace, off and failing mods, the reveal of the active file, the
// focus view, unsaved marks, sync badges and the sync line, and odd entries on disk.
#include <gtest/gtest.h>

#include <fstream>

#include "mods_panel_harness.h"
#include "sys/log.h"

namespace {

constexpr std::string_view kInit = "pub fn init() { {} }\n";

// The fixture has a mod in a folder at the top level, a namespace with one mod in a folder and one
// in a single file, and a loose file that is no mod. boss.rn is the sole file in deep/, which the
// focus view test relies on.
std::vector<std::pair<std::string, std::string>> fixture_mods() {
    return {{"zeta/mod.rn", std::string(kInit)},
            {"zeta/notes.txt", "notes\n"},
            {"@n/alpha/mod.rn", std::string(kInit)},
            {"@n/alpha/levels/deep/boss.rn", "pub fn boss() {}\n"},
            {"@n/beta.rn", std::string(kInit)},
            {"readme.txt", "hello\n"}};
}

}  // namespace

// Order is checked by comparing the rows' top edges, so a smaller value means higher up in the
// tree.
TEST(ModTree, TopLevelModsThenNamespacesByShortNameThenOtherEntries) {
    ModsPanelHarness h(fixture_mods());
    h.frames();
    ASSERT_TRUE(h.shows("zeta"));
    ASSERT_TRUE(h.shows("@n"));
    EXPECT_LT(h.top("zeta"), h.top("@n"));
    EXPECT_FALSE(h.shows("alpha")) << "a namespace starts folded";
    EXPECT_TRUE(h.shows("readme.txt"));
    EXPECT_FALSE(h.shows("@n/")) << "namespace folders are never other entries";

    h.click("@n");
    ASSERT_TRUE(h.shows("alpha"));
    ASSERT_TRUE(h.shows("beta"));
    // Inside its namespace a mod is labelled by its short name, without the prefix.
    EXPECT_FALSE(h.shows("@n/alpha"));
    EXPECT_LT(h.top("@n"), h.top("alpha"));
    EXPECT_LT(h.top("alpha"), h.top("beta"));
    EXPECT_LT(h.top("beta"), h.top("readme.txt"));
    // A mod in a single file shows that file's path; one in a folder shows the path of its mod.rn,
    // as the tests below check for zeta.
    EXPECT_EQ(h.description("beta"), "Running (" + (h.mods() / "@n/beta.rn").string() + ")");

    // A click on a row opens its script.
    h.click("beta");
    ASSERT_EQ(h.editor.tabs.size(), 1u);
    EXPECT_EQ(h.editor.tabs[0].path, h.mods() / "@n/beta.rn");
    EXPECT_EQ(h.node("beta")->selected, true);
}

TEST(ModTree, OffModsAndProblemsSayWhyInTheirTooltip) {
    ModsPanelHarness h(fixture_mods());
    h.host.runner->set_enabled(h.host.world, "zeta", false);
    // Moving the last check back by a second makes the next one due at once, so the test need not
    // wait for the half-second interval.
    h.editor.last_disk_check -= std::chrono::seconds(1);
    h.frames();
    // Labels are compared whole, and the row is now called "zeta, off".
    EXPECT_FALSE(h.shows("zeta"));
    EXPECT_EQ(h.description("zeta, off"), "Off: long-press (or right-click) to turn it on");

    struct Case {
        std::string message, tooltip;
    };
    // The tooltip takes the first line of the message and drops the \r of a Windows line ending as
    // well. An empty message still has to say something, so it reads "error".
    for (const Case& c : {Case{"line one\r\nline two", "line one"}, Case{"only line", "only line"}, Case{"", "error"}}) {
        sys::log_problem("mod @n/beta", c.message);
        ASSERT_TRUE(h.editor.open_file(h.mods() / "@n/beta.rn"));  // the reveal unfolds @n
        h.frame();
        EXPECT_EQ(h.description("beta"), c.tooltip) << c.message;
    }
    // Problems are logged through free functions and not held by the harness, so this one is
    // cleared to keep it out of later tests.
    sys::clear_problem("mod @n/beta");
}

// Turning a mod on or off acts straight from the menu, while deleting merely stores a question in
// the editor's confirm state.
TEST(ModTree, RowMenusToggleAtOnceAndDeleteOnlyAfterAsking) {
    ModsPanelHarness h(fixture_mods());
    h.frames();
    h.click("zeta", ui::gui::PointerButton::Secondary);
    ASSERT_TRUE(h.shows("Turn off"));
    EXPECT_TRUE(h.shows("Delete mod"));
    h.click("Turn off");
    EXPECT_TRUE(h.shows("zeta, off")) << "in the next frame, not after the half-second rebuild";
    EXPECT_FALSE(h.host.runner->is_active("zeta"));
    h.click("zeta, off", ui::gui::PointerButton::Secondary);
    ASSERT_TRUE(h.shows("Turn on"));
    h.click("Turn on");
    EXPECT_TRUE(h.shows("zeta"));

    h.click("zeta", ui::gui::PointerButton::Secondary);
    h.click("Delete mod");
    // get_if gives null unless a delete question is pending, so the ASSERT must come before the
    // path is read.
    const auto* asked = std::get_if<editor::ConfirmDelete>(&h.editor.confirm);
    ASSERT_TRUE(asked);
    // For a mod the question names its whole folder, not the script inside it.
    EXPECT_EQ(asked->path, h.mods() / "zeta");
    // The files must still be there while the question is open.
    EXPECT_TRUE(std::filesystem::exists(h.mods() / "zeta/mod.rn"));
    // Dropping the first question makes sure that the one found below comes from the second menu.
    h.editor.confirm = std::monostate{};
    h.click("readme.txt", ui::gui::PointerButton::Secondary);
    h.click("Delete");
    // The earlier pointer led into the value that was just replaced, so it has to be fetched
    // again.
    asked = std::get_if<editor::ConfirmDelete>(&h.editor.confirm);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->path, h.mods() / "readme.txt");
}

TEST(ModTree, RevealUnfoldsToTheActiveFileOnceAndScrollsItIntoView) {
    auto files = fixture_mods();
    // Adds forty single-file mods, a10 to a49. Top-level mods come before namespaces, so they push
    // @n below the visible part of the tree.
    for (int i = 0; i < 40; ++i) files.emplace_back("a" + std::to_string(10 + i) + ".rn", std::string(kInit));
    ModsPanelHarness h(files);
    h.frames();
    EXPECT_FALSE(h.shows("boss.rn"));

    // Opening the file must unfold four levels: the namespace, the mod, levels/ and deep/.
    ASSERT_TRUE(h.editor.open_file(h.mods() / "@n/alpha/levels/deep/boss.rn"));
    h.frames();
    ASSERT_TRUE(h.shows("boss.rn"));
    EXPECT_TRUE(h.shows("levels/"));
    EXPECT_TRUE(h.shows("deep/"));
    EXPECT_EQ(h.node("boss.rn")->selected, true);
    const float y = h.top("boss.rn");
    // The row must lie within the window's height, which it can't do without scrolling.
    EXPECT_GT(y, 0);
    EXPECT_LT(y, h.height) << "scrolled into view below forty mods";

    // Folding the namespace again sticks while the same tab stays active.
    h.click("@n");
    h.frames();
    EXPECT_FALSE(h.shows("boss.rn"));
    EXPECT_FALSE(h.shows("alpha"));
}

TEST(ModTree, FocusViewShowsOnlyThisSessionsChanges) {
    ModsPanelHarness h(fixture_mods());
    // With nothing changed yet, the focus view shows a hint in place of an empty tree.
    h.editor.tree_focus = true;
    h.frames();
    EXPECT_TRUE(h.shows("Nothing changed yet this session."));
    EXPECT_FALSE(h.shows("zeta"));

    // The file goes through the editor, which records the deletion as a change of this session.
    ASSERT_TRUE(h.editor.trash_file(h.mods() / "@n/alpha/levels/deep/boss.rn", *h.host.runner));
    // This file is written straight to disk, so it is new but no change made in the editor. It
    // also means that levels/ exists on disk while deep/ does not.
    h.host.write_mod("@n/alpha/levels/keep.rn", "");
    h.editor.last_disk_check -= std::chrono::seconds(1);
    h.frames();
    EXPECT_FALSE(h.shows("Nothing changed yet this session."));
    EXPECT_FALSE(h.shows("zeta")) << "nothing of it changed";
    EXPECT_FALSE(h.shows("beta"));
    EXPECT_FALSE(h.shows("readme.txt"));
    ASSERT_TRUE(h.shows("alpha")) << "open in the focus view whatever is stored";
    EXPECT_TRUE(h.shows("levels/")) << "the deleted file was inside it";
    EXPECT_FALSE(h.shows("deep/")) << "emptied, so trashed with the file";
    EXPECT_FALSE(h.shows("keep.rn")) << "not changed";
    // The deleted file keeps a row of its own although nothing on disk stands behind it any more.
    EXPECT_EQ(h.description("boss.rn (deleted)"), "Deleted this session");

    // Leaving the focus view shows the stored (folded) states again.
    h.editor.tree_focus = false;
    h.frames();
    EXPECT_TRUE(h.shows("zeta"));
    EXPECT_FALSE(h.shows("alpha"));
    EXPECT_FALSE(h.shows("boss.rn (deleted)"));
}

TEST(ModTree, UnsavedFilesAndModsAheadOfTheServer) {
    ModsPanelHarness h(fixture_mods());
    ASSERT_TRUE(h.editor.open_file(h.mods() / "zeta/mod.rn"));
    // A tab is unsaved while its text differs from its saved text, so appending is enough for the
    // star.
    h.editor.tabs[0].text += "// more\n";
    // The stored status says up to date, yet the unsaved edit makes the tooltip report local
    // changes ahead of 1.2.0.
    h.editor.cloud.sync_statuses["zeta"] = {cloud::SyncStatus::Kind::UpToDate, "1.2.0", ""};
    // For this kind the first version is the server's and the second the local one, as the tooltip
    // below spells out.
    h.editor.cloud.sync_statuses["@n/beta"] = {cloud::SyncStatus::Kind::ServerNewer, "1.1.0", "1.0.0"};
    h.frames();
    EXPECT_TRUE(h.shows("mod.rn *"));
    EXPECT_FALSE(h.shows("notes.txt *"));
    EXPECT_EQ(h.description("zeta"), "Running (" + (h.mods() / "zeta/mod.rn").string() +
                                         ")\nLocal changes ahead of 1.2.0");

    // Without edits the server's newer copy is only newer, and up to date says nothing.
    h.editor.tabs[0].text = h.editor.tabs[0].saved_text;
    // Opening beta also unfolds @n, without which its row and tooltip would not be drawn.
    ASSERT_TRUE(h.editor.open_file(h.mods() / "@n/beta.rn"));
    h.frames();
    EXPECT_TRUE(h.shows("mod.rn"));
    // Compares what follows the first line. Without a newline, find gives npos, and npos + 1 wraps
    // to 0, so the whole tooltip would be compared and the check would fail plainly.
    EXPECT_EQ(h.description("beta").substr(h.description("beta").find('\n') + 1),
              "Server 1.1.0 is newer than local 1.0.0");
    EXPECT_EQ(h.description("zeta"), "Running (" + (h.mods() / "zeta/mod.rn").string() + ")");
}

TEST(TreeHeader, NamesTheExperienceAndCarriesTheFocusToggleAndNew) {
    ModsPanelHarness h(fixture_mods());
    // The header drops the namespace, so "@arcade/racer" is shown as "racer"; an empty name leaves
    // just "MODS".
    h.host.world.experience_name = "@arcade/racer";
    h.frames();
    EXPECT_EQ(h.description("MODS \u00b7 racer"), "Switching a mod on or off applies to this experience");
    h.host.world.experience_name.clear();
    h.frames();
    EXPECT_TRUE(h.shows("MODS"));

    // The button's label stays the same in both states, which lets the test find it again, while
    // its description follows the state.
    EXPECT_EQ(h.description("Focus on edited files"), "Focus on edited files");
    h.click("Focus on edited files");
    EXPECT_TRUE(h.editor.tree_focus);
    EXPECT_EQ(h.description("Focus on edited files"), "Focused view on: showing only edited files (click to show all)");
    EXPECT_TRUE(h.shows("Nothing changed yet this session."));
    h.click("Focus on edited files");
    EXPECT_FALSE(h.editor.tree_focus);
    EXPECT_TRUE(h.shows("zeta"));

    h.click("+ New");
    ASSERT_TRUE(h.editor.new_form);
    EXPECT_TRUE(h.shows("New mod"));
    // A script's request for the dialog replaces a half-filled form by a fresh one.
    *h.editor.new_form = editor::NewModForm{"Old", "half", "ns", "an old error", true, false, true};
    h.host.world.app_flags.show_new = false;
    // exchange takes the request and clears it in one step, so that it is served once. The value
    // it held, false, is passed on and ends up as the form's experience choice.
    h.editor.open_new_dialog(*std::exchange(h.host.world.app_flags.show_new, std::nullopt));
    ASSERT_TRUE(h.editor.new_form);
    // The joined text is empty only if all four fields are, so one check covers them.
    EXPECT_EQ(h.editor.new_form->title + h.editor.new_form->folder_name + h.editor.new_form->name_space +
                  h.editor.new_form->error,
              "");
    EXPECT_FALSE(h.editor.new_form->experience);
    EXPECT_FALSE(h.editor.new_form->namespace_is_new);
    // The claim option starts switched on in a fresh form, unlike the other two.
    EXPECT_TRUE(h.editor.new_form->claim);
}

// The up arrow counts mods never submitted together with those ahead, here 2 + 1 = 3, and the
// double arrow counts the diverged one. A mod that is up to date adds nothing.
TEST(TreeHeader, SyncLineCountsModsOutOfStepWhileSignedIn) {
    ModsPanelHarness h(fixture_mods());
    auto& map = h.editor.cloud.sync_statuses;
    // These names are not in the fixture, so the counts come from the status map and not from the
    // tree's rows.
    map["a"] = {cloud::SyncStatus::Kind::NotSubmitted, "", ""};
    map["b"] = {cloud::SyncStatus::Kind::NotSubmitted, "", ""};
    map["c"] = {cloud::SyncStatus::Kind::LocalAhead, "1.0.0", ""};
    map["d"] = {cloud::SyncStatus::Kind::Diverged, "1.0.0", "1.0.1"};
    map["e"] = {cloud::SyncStatus::Kind::UpToDate, "2.0.0", ""};
    h.frames();
    EXPECT_FALSE(h.shows("Sync: \u2191 3 \u00b7 \u21c5 1")) << "signed out";

    h.editor.cloud.account = protocol::Account{"id-ana", "ana"};
    h.frames();
    ASSERT_TRUE(h.shows("Sync: \u2191 3 \u00b7 \u21c5 1"));
    h.click("Sync: \u2191 3 \u00b7 \u21c5 1");
    EXPECT_TRUE(h.editor.cloud.sharing_open);

    // With every mod up to date the line disappears altogether instead of showing zeros.
    map = {{"e", {cloud::SyncStatus::Kind::UpToDate, "2.0.0", ""}}};
    h.frames();
    EXPECT_TRUE(h.labels_starting("Sync:").empty());
}

TEST(ModTree, OddNamesAndVanishedFilesNeverBreakIt) {
    ModsPanelHarness h(fixture_mods());
    // The two bytes are not valid UTF-8, and each is shown as one replacement character, EF BF BD.
    std::ofstream(h.mods() / "zeta" / "bad\xff\xfe.txt") << "x";
    // The literal is split because f is a hex digit: written as one, \x80f would be read as a
    // single escape.
    std::filesystem::create_directories(h.mods() / "odd\x80" "folder");
    h.editor.last_disk_check -= std::chrono::seconds(1);
    h.frames();
    h.click("zeta");
    EXPECT_TRUE(h.shows("bad\xef\xbf\xbd\xef\xbf\xbd.txt"));
    EXPECT_TRUE(h.shows("odd\xef\xbf\xbd" "folder/"));

    // Gone between the listing and the click: the editor says so and nothing else happens.
    std::filesystem::remove(h.mods() / "zeta/notes.txt");
    // The row is still drawn from the listing read before the removal, so the click reaches a file
    // that no longer exists.
    h.click("notes.txt");
    ASSERT_TRUE(h.editor.status);
    EXPECT_TRUE(h.editor.status->text.starts_with("Couldn't open")) << h.editor.status->text;
    EXPECT_TRUE(h.editor.status->is_error);

    // A mods folder that isn't one lists nothing.
    std::filesystem::remove_all(h.mods());
    // The mods path now names an ordinary file, so reading it as a folder fails. The tree must
    // come out empty with its header still drawn.
    std::ofstream(h.mods()) << "not a folder";
    h.editor.last_disk_check -= std::chrono::seconds(1);
    h.frames();
    EXPECT_FALSE(h.shows("zeta"));
    EXPECT_TRUE(h.shows("MODS"));
}

TEST(TreeHeader, TheEditorsSyncScanBadgesTheModWithUnsavedEdits) {
    ModsPanelHarness h(fixture_mods());
    cloud::CloudState& cloud = h.editor.cloud;
    cloud.config_loaded = true;  // nothing of the user's cloud.json or secret store
    cloud.account = protocol::Account{"id-ana", "ana"};
    // A project owned by the signed-in account, with the same name as the local mod and a latest
    // release of 1.0.0, gives the scan something to compare zeta with.
    protocol::Project zeta{.id = "p1", .name = "zeta", .owner = {"id-ana", "ana"}, .role = protocol::ProjectRole::Owner,
                           .latest = protocol::ModRelease{}, .versions = {}};
    zeta.latest->attribution = {"r1", "@ana/zeta", "1.0.0", "hash"};
    cloud.projects = {zeta};
    ASSERT_TRUE(h.editor.open_file(h.mods() / "zeta/mod.rn"));
    // The edit stays in the tab and is not written to disk, so the scan has to take open tabs into
    // account.
    h.editor.tabs[0].text += "// more\n";

    // Asks for a scan in the next update, which the frame below runs.
    cloud.sync_scan_needed = true;
    // The per-frame cloud side draws the cloud windows and dialogs too, so it runs in a frame.
    h.gui.run({h.width, h.height, 1, h.time += 0.05, {}},
              [&] { h.editor.update_cloud_side(*h.host.runner, h.host.world); });
    // The status holds the release's version, and the row's tooltip and the sync line are then
    // built from it.
    EXPECT_EQ(cloud.sync_statuses.at("zeta"), (cloud::SyncStatus{cloud::SyncStatus::Kind::LocalAhead, "1.0.0", ""}));
    h.frames();
    EXPECT_TRUE(h.description("zeta").ends_with("\nLocal changes ahead of 1.0.0")) << "the row's \u2191 badge";
    EXPECT_TRUE(h.shows("Sync: \u2191 1"));
}
