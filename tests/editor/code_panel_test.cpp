// The code panel's tab row, its requests and the disk-change banner, in headless GUI frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api_server.h"
#include "code_panel_harness.h"
#include "editor/code_panel.h"
#include "job_in_flight.h"

using editor::code_panel::tab_titles;
namespace fs = std::filesystem;

namespace {

// Drives the code panel as a user would and checks what it draws and what it changes in the
// editor. The title tests call the naming functions directly; the fixture tests open files in a
// temporary mods folder, run frames, and find widgets by their accessibility labels. Clicks aim at
// the places recorded in the last frame, so a frame must have drawn a widget before it can be
// clicked, and a change made directly to the editor shows only after another frame.
editor::EditorTab tab_at(const fs::path& path) {
    editor::EditorTab tab;
    tab.path = path;
    return tab;
}

}  // namespace

TEST(CodePanelTitles, EqualNamesShowTheirFolder) {
    // Three tabs share the name main.rn and two share x.rn, while other.rn is unique and needs no
    // folder. The last path, "/", has no file name at all and gets an empty title.
    const std::vector<editor::EditorTab> tabs = {tab_at("/m/alpha/main.rn"), tab_at("/m/beta/main.rn"),
                                                 tab_at("/m/other.rn"), tab_at("main.rn"), tab_at("/m/bad\xff/x.rn"),
                                                 tab_at("/m/c/x.rn"), tab_at("/")};
    // The byte \xff can't occur in UTF-8, so it is replaced by U+FFFD, which is the three bytes EF
    // BF BD.
    EXPECT_EQ(tab_titles(tabs), (std::vector<std::string>{"alpha/main.rn", "beta/main.rn", "other.rn", "main.rn",
                                                          "bad\xEF\xBF\xBD/x.rn", "c/x.rn", ""}))
        << "a name without a folder stays bare; names that are not UTF-8 are shown lossily";
}

TEST(CodePanelTitles, HoverTextIsThePathInsideTheModsFolder) {
    using editor::code_panel::tab_hover_text;
    EXPECT_EQ(tab_hover_text("/data/mods/alpha/main.rn", "/data/mods"), "alpha/main.rn");
    // "/data/mods2" begins with the same characters as the mods folder but is a different folder,
    // so the comparison must go by path components and not by text prefix.
    EXPECT_EQ(tab_hover_text("/data/mods2/x.rn", "/data/mods"), "/data/mods2/x.rn");
    EXPECT_EQ(tab_hover_text("/elsewhere/x.rn", "/data/mods"), "/elsewhere/x.rn");
}

TEST(CodePanelTitles, LanguageByExtension) {
    using editor::highlight::Language;
    // The flag says whether the language has a comment prefix. Extensions are matched by case:
    // "a.RN" counts as plain text.
    for (const auto& [path, label, prefix] : std::vector<std::tuple<const char*, const char*, bool>>{
             {"a.rn", "Rune", true}, {"a.rs", "Rune", true}, {"a.frag", "GLSL", true}, {"a.geom", "GLSL", true},
             {"a.RN", "Text", false}, {"a", "Text", false}, {"a.md", "Text", false}}) {
        const auto language = editor::code_panel::language_of(path);
        EXPECT_EQ(language.label, label) << path;
        EXPECT_EQ(language.comment_prefix.has_value(), prefix) << path;
    }
}

// GoogleTest builds a new fixture for each test, so tabs, editor state and the GUI context don't
// leak from one test to the next.
class CodePanel : public ::testing::Test, public CodePanelHarness {};

// "Code, " begins the label of the code view and "Ln " that of the status bar, so an empty list
// means that the part wasn't drawn.
TEST_F(CodePanel, NoTabsShowsOnlyTheHint) {
    frame();
    EXPECT_TRUE(shows("Pick a file from the mod list to edit it.\nCtrl+S saves and reloads the mod."));
    EXPECT_TRUE(labels_starting("Code, ").empty());
    EXPECT_TRUE(labels_starting("Ln ").empty());
}

TEST_F(CodePanel, TabsShowTitlesAndTheActiveFile) {
    open("alpha/main.rn", "fn a() {}\n");
    // Adding text after opening makes it differ from the saved text, which is what marks the tab
    // as unsaved.
    open("beta/main.rn", "fn b() {}\n").text += "// edit\n";
    open("other.rn", "x\n", true);
    editor.active = 7;  // past the end, as after tabs were closed elsewhere
    frame();
    // Three tabs are open, so the index 7 is brought back to the last valid one, 2.
    EXPECT_EQ(editor.active, 2u);
    EXPECT_TRUE(shows("alpha/main.rn"));
    EXPECT_TRUE(shows("Close beta/main.rn"));
    EXPECT_EQ(node("beta/main.rn")->description, "unsaved changes");
    EXPECT_EQ(node("other.rn")->selected, true);
    EXPECT_EQ(node("alpha/main.rn")->selected, false);
    EXPECT_TRUE(shows("Code, other.rn"));
    EXPECT_TRUE(shows("Ln 1, Col 1"));
    EXPECT_TRUE(shows("Rune"));
    EXPECT_NE(node("alpha/main.rn")->bounds, node("beta/main.rn")->bounds);
}

TEST_F(CodePanel, ClosingTabsMovesTheActiveIndex) {
    struct Case {
        std::size_t active, closed, expected;
    };
    // Closing the active tab 2 selects its left neighbour, 1; closing the active tab 0 leaves 0,
    // now the next file. Closing tab 3 behind the active one changes nothing, and closing tab 0
    // before it moves the index from 2 to 1, so the same file stays active.
    for (const Case c : {Case{2, 2, 1}, Case{0, 0, 0}, Case{1, 3, 1}, Case{2, 0, 1}}) {
        // Each case needs the four tabs at indices 0 to 3 again, as the one before it removed one.
        editor.tabs.clear();
        for (const char* name : {"a.rn", "b.rn", "c.rn", "d.rn"}) open(name, "");
        editor.active = c.active;
        frame();
        // Names are copied before the click, because the indices mean other tabs once one is gone.
        // With tab 2 active and tab 0 closed, c.rn is noted here and must then be found at index
        // 1.
        const std::string closed = editor.tabs[c.closed].path.filename().string();
        const std::string stays = editor.tabs[c.active == c.closed ? c.expected + (c.closed == 0) : c.active]
                                      .path.filename()
                                      .string();
        click("Close " + closed);
        ASSERT_EQ(editor.tabs.size(), 3u) << c.closed;
        EXPECT_EQ(editor.active, c.expected) << "active " << c.active << ", closed " << c.closed;
        if (c.active != c.closed) {
            EXPECT_EQ(editor.tabs[editor.active].path.filename(), stays);
        }
    }
}

TEST_F(CodePanel, AModifiedTabAsksBeforeClosingAndEndsTheFrame) {
    open("a.rn", "");
    open("b.rn", "old").text = "new";
    frame();
    const auto [x, y] = centre("b.rn", 6.0f);
    // Only the press is sent, so the output checked below is that of the very frame in which the
    // close was requested.
    frame({ui::gui::input::PointerMoved{x, y}, ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Middle, true, {}}});
    ASSERT_TRUE(std::holds_alternative<editor::ConfirmSaveTab>(editor.confirm));
    EXPECT_EQ(std::get<editor::ConfirmSaveTab>(editor.confirm).tab, 1u);
    EXPECT_EQ(editor.tabs.size(), 2u);
    EXPECT_TRUE(labels_starting("Code, ").empty()) << "the tab row was the last thing drawn";
    EXPECT_TRUE(labels_starting("Ln ").empty());
    // The frame was cut short only once: the next one draws the code view again, with the same tab
    // still active.
    frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Middle, false, {}}});
    EXPECT_TRUE(shows("Code, b.rn"));
}

TEST_F(CodePanel, ADoubleClickKeepsAPreview) {
    open("a.rn", "");
    open("b.rn", "", true);
    // Opening a file makes it active, so the first tab is selected again to let the first click
    // show its effect.
    editor.active = 0;
    frame();
    const auto [x, y] = centre("b.rn", 6.0f);
    click_at(x, y);
    EXPECT_EQ(editor.active, 1u) << "the first click makes it active";
    EXPECT_TRUE(editor.tabs[1].preview);
    // A click takes two frames of 0.05 s, so the second press comes 0.1 s after the first, well
    // inside ImGui's default double-click time of 0.3 s.
    click_at(x, y);
    EXPECT_FALSE(editor.tabs[1].preview);
}

TEST_F(CodePanel, SaveShowsForModifiedWritableTabs) {
    open("a.rn", "old").text = "new";
    frame();
    ASSERT_TRUE(shows("Save"));
    click("Save");
    EXPECT_EQ(host.root.read("mods/a.rn"), "new");
    EXPECT_FALSE(editor.tabs[0].modified());
    // The button is still part of the frame that handled the click; only a new frame shows that it
    // is gone.
    frame();
    EXPECT_FALSE(shows("Save"));

    editor.tabs[0].text = "newer";
    // The text is modified again, so read_only is the only reason left for the button to be
    // missing.
    editor.tabs[0].read_only = true;
    frame();
    EXPECT_FALSE(shows("Save")) << "never on a read-only tab";
    EXPECT_TRUE(shows("too big to edit here"));
    EXPECT_TRUE(shows("Rune · RO"));
}

TEST_F(CodePanel, RemixNeedsAnAccountAndNoForegroundJob) {
    editor::EditorTab& tab = open("copy/main.rn", "");
    tab.link = protocol::Installed{};
    tab.link->project = "p1";
    tab.link->revision = "r7";
    tab.link->name = "copy";
    tab.link->license = protocol::License::RemixWithCredit;
    struct Case {
        bool signed_in;
        std::optional<bool> job_background;
        bool enabled;
    };
    // The middle value is empty for no job, false for a foreground job and true for a background
    // one. Only being signed out or a foreground job disables the button. The last case leaves an
    // account and no job, which the click below needs.
    for (const Case c : {Case{false, std::nullopt, false}, Case{true, false, false}, Case{true, true, true},
                         Case{true, std::nullopt, true}}) {
        editor.cloud.account = c.signed_in ? std::optional(protocol::Account{"id-me", "me"}) : std::nullopt;
        set_job_in_flight(editor.cloud, c.job_background);
        frame();
        ASSERT_TRUE(shows("Remix"));
        EXPECT_EQ(node("Remix")->enabled, c.enabled) << c.signed_in << " " << c.job_background.value_or(false);
    }
    // The click starts the remix job on the server in use: its first request is the remix.
    ApiServer api;
    // Only the request matters here, so the server may answer with an error.
    api.reply({500});
    // Must be set before the click, since the job uses the server that is set when it starts.
    editor.cloud.server = api.url();
    click("Remix");
    EXPECT_EQ(editor.cloud.status, "Working…");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The job sends its request while this thread goes on, so the test polls for up to 20 seconds;
    // if none arrives, the count below fails instead of the test hanging.
    while (api.requests().empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(api.requests().size(), 1u);
    // The path is built from the link's project and revision, and the new name is the link's name
    // with "-remix" added.
    EXPECT_EQ(api.requests()[0].path, "/api/v1/projects/p1/revisions/r7/remix");
    EXPECT_EQ(api.requests()[0].body, R"({"name":"copy-remix"})");

    // With this license the button gives way to a note, where signing out only disabled it.
    editor.tabs[0].link->license = protocol::License::PlayOnly;
    frame();
    EXPECT_TRUE(shows("read-only: its maker doesn't allow remixing"));
    EXPECT_FALSE(shows("Remix"));
}

TEST_F(CodePanel, LoadTheirsTakesTheFileWithLineFeeds) {
    editor::EditorTab& tab = open("a.rn", "mine");
    tab.text = "my edit";
    // Set by hand so that the banner doesn't depend on a change being detected on disk.
    tab.changed_on_disk = true;
    host.write_mod("a.rn", "one\r\ntwo\r\n");
    frame();
    ASSERT_TRUE(shows("This file changed on disk."));
    click("Load theirs");
    EXPECT_EQ(editor.tabs[0].text, "one\ntwo\n");
    // The saved text must be stored with line feeds too; if it kept the carriage returns, the tab
    // would count as modified right after loading.
    EXPECT_FALSE(editor.tabs[0].modified());
    EXPECT_FALSE(editor.tabs[0].changed_on_disk);
    EXPECT_EQ(host.root.read("mods/a.rn"), "one\r\ntwo\r\n") << "the file is not touched";
}

TEST_F(CodePanel, LoadTheirsOnAnUnreadableFileKeepsTheEdits) {
    editor::EditorTab& tab = open("a.rn", "saved");
    tab.text = "unsaved edit";
    tab.changed_on_disk = true;
    // With the file gone, the read fails. Text, saved text and the changed flag must all survive
    // that, so the banner stays and the user can try again.
    fs::remove(mods() / "a.rn");
    frame();
    click("Load theirs");
    EXPECT_EQ(editor.tabs[0].text, "unsaved edit");
    EXPECT_EQ(editor.tabs[0].saved_text, "saved");
    EXPECT_TRUE(editor.tabs[0].changed_on_disk);
    ASSERT_TRUE(editor.status);
    EXPECT_EQ(editor.status->text, "Couldn't open: No such file or directory");
    EXPECT_TRUE(editor.status->is_error);

    // The byte \xe9 starts a three-byte UTF-8 sequence, but the text ends there, so the file can
    // be read but not decoded.
    host.write_mod("a.rn", "caf\xe9");
    click("Load theirs");
    EXPECT_EQ(editor.tabs[0].text, "unsaved edit");
    EXPECT_EQ(editor.status->text, "Couldn't open: not UTF-8 text");
    // This only dismisses the banner; the edits stay as they are.
    click("Keep mine");
    EXPECT_FALSE(editor.tabs[0].changed_on_disk);
    EXPECT_EQ(editor.tabs[0].text, "unsaved edit");
}

TEST_F(CodePanel, TheTabMenuRecordsItsRequest) {
    open("a.rn", "old").text = "new";
    frame();
    click_tab("a.rn", ui::gui::PointerButton::Secondary);
    // The menu opens on the click and its entries are looked up in the frame after it.
    frame();
    ASSERT_TRUE(shows("Revert"));
    EXPECT_FALSE(shows("Keep open")) << "only for a preview";
    EXPECT_TRUE(node("Close")->enabled);
    click("Revert");
    EXPECT_EQ(editor.tabs[0].text, "old");

    frame();
    click_tab("a.rn", ui::gui::PointerButton::Secondary);
    frame();
    // The entry only records a question to be confirmed, so the file must still exist afterwards.
    click("Delete file");
    ASSERT_TRUE(std::holds_alternative<editor::ConfirmDelete>(editor.confirm));
    EXPECT_EQ(std::get<editor::ConfirmDelete>(editor.confirm).path, mods() / "a.rn");
    EXPECT_TRUE(fs::exists(mods() / "a.rn"));
}

TEST_F(CodePanel, APositiveTopSpaceHidesOnlyTheTabRow) {
    open("a.rn", "x").changed_on_disk = true;
    top_space = 40;
    frame();
    EXPECT_FALSE(shows("a.rn"));
    EXPECT_TRUE(shows("This file changed on disk."));
    EXPECT_TRUE(shows("Code, a.rn"));
}

TEST_F(CodePanel, AProposalForTheActiveFileTakesThePanel) {
    open("a.rn", "x");
    engine::world::Proposal proposal;
    proposal.path = mods() / "a.rn";
    proposal.text = "y";
    editor.review = std::move(proposal);
    frame();
    EXPECT_TRUE(labels_starting("Code, ").empty());
    EXPECT_TRUE(shows("Suggested change"));
    // The proposal is still pending, but it now names a file other than the active one, so the
    // code view comes back.
    editor.review->path = mods() / "b.rn";
    frame();
    EXPECT_TRUE(shows("Code, a.rn"));
}

TEST_F(CodePanel, FormatAndTheFindBarRunBeforeTheCodeView) {
    editor::EditorTab& tab = open("a.rn", "pub fn f() {\n1\n}\n");
    editor.format_requested = true;
    frame();
    // A single frame is enough: the request is served before the code is drawn.
    EXPECT_EQ(tab.text, "pub fn f() {\n    1\n}\n");
    EXPECT_EQ(editor.status->text, "Formatted");
    // The formatted text holds one "1", hence the count in the label.
    editor.code_edit.open_find(false, "1");
    frame();
    EXPECT_TRUE(shows("1 found"));
    EXPECT_TRUE(shows("Code, a.rn"));
}

TEST_F(CodePanel, TheStatusBarShowsTheWrapSettingAndHides) {
    open("a.frag", "void main() {}\n");
    editor.wrap = true;
    frame();
    EXPECT_TRUE(shows("GLSL · Wrap"));
    editor.status_bar = false;
    frame();
    EXPECT_TRUE(labels_starting("Ln ").empty());
    // Switched back on so that the next check depends on show_status_bar alone; either flag can
    // hide the bar.
    editor.status_bar = true;
    show_status_bar = false;
    frame();
    EXPECT_TRUE(labels_starting("Ln ").empty());
}

TEST_F(CodePanel, AJumpFromTheTestsPanelShowsItsLineFourthAndTheToolbarSlides) {
    std::string text;
    for (int i = 1; i <= 400; ++i) text += "let x" + std::to_string(i) + " = 1;\n";
    open("long.rn", text);
    frame();
    // The code view's top edge is noted before the jump, because scrolling moves it up by the
    // distance scrolled.
    const float top = node("Code, long.rn")->bounds->at(1);
    editor.tests.goto_request = editor::GotoTarget{mods() / "long.rn", 104};
    // The first frame takes the request; the second shows the view at its new scroll position.
    frame();
    frame();
    EXPECT_FALSE(editor.tests.goto_request);
    EXPECT_NEAR(top - node("Code, long.rn")->bounds->at(1), 100 * 13, 1) << "line 104 is the fourth row";
    EXPECT_EQ(editor.toolbar_slide.offset, 0) << "no insets, no sliding toolbar";
    const float tab_left = node("long.rn")->bounds->at(0), code_left = node("Code, long.rn")->bounds->at(0);

    insets = std::pair{12.0f, 12.0f};
    editor.toolbar_slide.height = 40;
    // Scrolls to the last character, far enough down to slide the toolbar out by its full height
    // of 40.
    editor.code_edit.scroll_request = {true, text.size() - 1};
    frame();
    frame();
    EXPECT_EQ(editor.toolbar_slide.offset, -40);
    EXPECT_FLOAT_EQ(node("long.rn")->bounds->at(0), tab_left + 12) << "the tab row sits inside the insets";
    EXPECT_FLOAT_EQ(node("Code, long.rn")->bounds->at(0), code_left) << "the code view does not";
    // The text is 400 rows of 13 points, or 5200, in a window 600 high, so its end lies far beyond
    // 1000.
    EXPECT_GT(editor.toolbar_slide.last_scroll, 1000);
}
