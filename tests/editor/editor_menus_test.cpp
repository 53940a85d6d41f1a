// The editor's "⋯" menu and the project menu for each state, the status line's few seconds,
// and the shortcut rows from the one table.
#include <gtest/gtest.h>

#include "editor/actions_menu.h"
#include "editor/editor.h"
#include "editor/editor_bar.h"
#include "editor/project_menu.h"
#include "editor/shortcuts.h"
#include "temp_folder.h"
#include "toolkit_context.h"

namespace {

using editor::EditorAction;

// One menu row as the user sees it. The defaulted equality covers label and enabled state, so
// comparing two vectors of these checks order, count and state at once.
struct MenuRow {
    std::string label;
    bool enabled;
    bool operator==(const MenuRow&) const = default;
};

// Drops each entry's action and copies its label into an owned string, which keeps the expected
// lists below down to plain literals.
std::vector<MenuRow> rows(const editor::Editor& e, bool tabbed) {
    std::vector<MenuRow> out;
    for (const editor::ActionsMenuEntry& entry : editor::actions_menu_entries(e, tabbed))
        out.push_back({std::string(entry.label), entry.enabled});
    return out;
}

// Looks an entry up by action rather than label, in the untabbed menu. A missing entry records a
// failure as well as returning false, so an expectation of "disabled" can't pass merely because
// the row is gone.
bool enabled(const editor::Editor& e, EditorAction action) {
    for (const editor::ActionsMenuEntry& entry : editor::actions_menu_entries(e, false))
        if (entry.action == action) return entry.enabled;
    ADD_FAILURE() << "no such entry";
    return false;
}

// Only the path and the read-only flag are set. Nothing is written at that path, and tabs made
// here share it, so the tests tell them apart by index.
editor::EditorTab tab(bool read_only) {
    editor::EditorTab t;
    t.path = "/mods/a/mod.rn";
    t.read_only = read_only;
    return t;
}

}  // namespace

TEST(ActionsMenu, FindAndFormatNeedAnOpenTabAndFormatAWritableOne) {
    TempFolder root;
    editor::Editor e(root / "mods");
    struct Case {
        std::vector<bool> tabs;  // read-only flags
        std::size_t active;
        bool find, format;
    };
    // Only the active tab counts. With {true, false} and active 1 the writable second tab decides,
    // so Format is on. With {false} and active 3 there is still an open tab, which is enough for
    // Find, but no writable active one, so Format is off.
    const Case cases[] = {
        {{}, 0, false, false},
        {{true}, 0, true, false},
        {{false}, 0, true, true},
        {{false, true}, 1, true, false},
        {{true, false}, 1, true, true},
        {{false}, 3, true, false},  // an active index past the tabs names none: read-only
    };
    for (const Case& c : cases) {
        // One editor serves every case, so the tabs left by the case before have to go first.
        e.tabs.clear();
        for (bool read_only : c.tabs) e.tabs.push_back(tab(read_only));
        e.active = c.active;
        EXPECT_EQ(enabled(e, EditorAction::Find), c.find) << c.tabs.size() << " tabs, active " << c.active;
        EXPECT_EQ(enabled(e, EditorAction::Format), c.format) << c.tabs.size() << " tabs, active " << c.active;
        // The shortcuts list needs no tab, so it stays enabled even in the first case, where none
        // is open.
        EXPECT_TRUE(enabled(e, EditorAction::Shortcuts));
    }
}

TEST(ActionsMenu, EntriesDependOnTheLayout) {
    TempFolder root;
    editor::Editor e(root / "mods");
    // No tab is open in this test, which is why Find and Format are disabled in every list
    // compared here.
    const std::vector<MenuRow> common = {{"Find\u2026", false}, {"Format", false}, {"Keyboard shortcuts", true},
                                         {"Word wrap", true},   {"Line numbers", true}, {"Status bar", true}};
    EXPECT_EQ(rows(e, false), common);  // side and portrait end after "Status bar"

    e.fill = true;
    std::vector<MenuRow> fill = common;
    fill.push_back({"Hide game overlay", true});
    EXPECT_EQ(rows(e, false), fill);
    // The row's label follows pip_open, so closing the window by other means than the menu must
    // change it too.
    e.pip_open = false;  // closed with the window's own button
    fill.back().label = "Show game overlay";
    EXPECT_EQ(rows(e, false), fill);

    // fill is still true from above, yet the overlay row of the fill layout is absent: the tabbed
    // layout takes precedence.
    std::vector<MenuRow> tabbed = common;
    for (const char* label : {"Pop out game overlay", "Account & Sharing", "", ""}) tabbed.push_back({label, true});
    EXPECT_EQ(rows(e, true), tabbed);
    e.pip_open = true;
    // Index 6 is the first row after the six common ones. The same entry offers docking while the
    // window is open and popping out while it is closed.
    tabbed[6].label = "Dock game to tab";
    EXPECT_EQ(rows(e, true), tabbed);
}

TEST(ActionsMenu, ChoicesSetTheEditorsFlags) {
    TempFolder root;
    editor::Editor e(root / "mods");
    // The view and the split offset start away from their defaults, so the checks after Find prove
    // that it resets both and brings the code back into sight.
    e.view = {editor::EditorView::Kind::Files, {}};
    e.split_offset = -30;
    editor::choose_action(e, EditorAction::Find);
    EXPECT_TRUE(e.find_requested);
    EXPECT_EQ(e.view, editor::EditorView{});
    EXPECT_EQ(e.split_offset, 0);

    editor::choose_action(e, EditorAction::Format);
    EXPECT_TRUE(e.format_requested);
    editor::choose_action(e, EditorAction::Shortcuts);
    EXPECT_TRUE(e.shortcuts_open);
    // Choosing the entry a second time closes the list, so this action is a toggle and not a plain
    // "open".
    editor::choose_action(e, EditorAction::Shortcuts);
    EXPECT_FALSE(e.shortcuts_open);
    editor::choose_action(e, EditorAction::Wrap);
    editor::choose_action(e, EditorAction::LineNumbers);
    EXPECT_TRUE(e.wrap);
    EXPECT_FALSE(e.line_numbers);
    editor::choose_action(e, EditorAction::AccountSharing);
    EXPECT_TRUE(e.cloud.sharing_open);

    // Docking hides the floating window and leaves the view; popping out of the Game view
    // shows the code.
    e.view = {editor::EditorView::Kind::Game, {}};
    editor::choose_action(e, EditorAction::DockGame);
    EXPECT_FALSE(e.pip_open);
    EXPECT_EQ(e.view.kind, editor::EditorView::Kind::Game);
    editor::choose_action(e, EditorAction::DockGame);
    EXPECT_TRUE(e.pip_open);
    EXPECT_EQ(e.view.kind, editor::EditorView::Kind::Code);

    // This relies on the pop-out just above having left the window open; the entry then closes it.
    editor::choose_action(e, EditorAction::GameOverlay);
    EXPECT_FALSE(e.pip_open);
}

TEST(EditorBar, StatusShowsForThreeWholeSeconds) {
    // A fixed time point stands in for the clock, so the test needs no waiting.
    const editor::Clock::time_point set{std::chrono::seconds(100)};
    const editor::StatusLine status{"Saved mod.rn", set, false};
    using std::chrono::milliseconds;
    EXPECT_TRUE(editor::status_visible(status, set));
    // Age counts in whole seconds: 3900 ms is still 3 and shows, while 4000 ms is 4 and doesn't.
    // The line therefore stays for just under four seconds.
    EXPECT_TRUE(editor::status_visible(status, set + milliseconds(3900)));
    EXPECT_FALSE(editor::status_visible(status, set + milliseconds(4000)));
    EXPECT_FALSE(editor::status_visible(status, set + std::chrono::hours(1)));
}

TEST(ProjectMenu, CompactRowsOfferLess) {
    // The four flags go straight to project_menu_entries in the same order, and each entry is
    // reduced to its label and enabled state.
    auto labels = [](bool selected, bool compact, bool owner, bool limited) {
        std::vector<std::pair<std::string, bool>> out;
        for (const editor::ProjectMenuEntry& entry : editor::project_menu_entries(selected, compact, owner, limited))
            out.emplace_back(std::string(entry.label), entry.enabled);
        return out;
    };
    using Rows = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(labels(true, false, true, false),
              (Rows{{"Versions\u2026", true}, {"Problems\u2026", true}, {"People with access\u2026", true},
                    {"Online permissions\u2026", true}, {"Public releases\u2026", true}, {"Delete project\u2026", true}}));
    // A sync-status row: the caller never passes the owner flag there.
    EXPECT_EQ(labels(true, true, false, false), (Rows{{"Versions\u2026", true}, {"Public releases\u2026", true}}));
    // Without selection, Versions and Problems stay in the menu but are disabled, while the online
    // entries still work. The owner flag is off, so the access and delete rows are missing
    // altogether.
    EXPECT_EQ(labels(false, false, false, true),
              (Rows{{"Versions\u2026", false}, {"Problems\u2026", false}, {"Online permissions\u2026", true},
                    {"Public releases\u2026", true}}));
    // A limited owner may not share, but may still delete.
    EXPECT_EQ(labels(true, false, true, true).size(), 5u);

    const auto entries = editor::project_menu_entries(true, false, true, false);
    // In the full owner's menu the section numbers run 0 to 5 in display order, so a reordered row
    // shows up here.
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].section, int(i));
    EXPECT_EQ(entries[1].hover, "Errors players' games reported");
    EXPECT_TRUE(entries[5].separator_before);
}

TEST(ShortcutRows, ComeFromTheOneTableAndEndWithTheClick) {
    const ToolkitContext toolkit;
    const auto rows = editor::shortcut_row_texts(false);
    // Stops the test on a wrong count, because the loop below indexes the 17 expected chords by
    // row number.
    ASSERT_EQ(rows.size(), 17u);
    // A row with two chords holds them in one string, parted by three spaces.
    const std::vector<std::string> chords = {
        "Ctrl+S", "Ctrl+F", "Ctrl+H   Ctrl+Alt+F", "F3   Ctrl+G", "Shift+Alt+F", "Alt+Z", "Tab   Ctrl+]",
        "Shift+Tab   Ctrl+[", "Alt+\u2191   Alt+\u2193", "Shift+Alt+\u2191   Shift+Alt+\u2193", "Ctrl+Shift+K",
        "Ctrl+/", "Ctrl+D", "Ctrl+Alt+\u2193", "Esc", "Ctrl+Z   Ctrl+Shift+Z", "Alt+click"};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].second, chords[i]) << rows[i].first;
    EXPECT_EQ(rows[9].first, "Copy lines up / down");
    EXPECT_EQ(rows[16].first, "Add a cursor where you click");
    // The flag switches to Mac notation: the last row's Alt becomes the Option sign, with a space
    // in place of the plus.
    EXPECT_EQ(editor::shortcut_row_texts(true).back().second, "\u2325 click");
}
