// The right-hand rows of the editor's and the app's bars and the Mods page's grid rows, drawn
// in headless GUI frames: which controls show, their spoken names and states, and what a
// click changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/text_size.h"
#include "cloud/cloud_state.h"
#include "editor/bar_rows.h"
#include "editor/editor_bar.h"
#include "editor/editor.h"
#include "mod_host.h"
#include "panel_frames.h"
#include "modui/mods_grid.h"

using engine::world::Panel;
using testing::ElementsAre;

namespace {

// A bar's row inside a plain window of its own.
void bar_window(const char* name, float y, const std::function<void()>& row, float height = 100, float width = 800) {
    // Position and size apply to the next window begun, so both calls must come before Begin. The
    // window starts at x 0, which lets a test compare a control's right edge directly with the
    // width.
    ImGui::SetNextWindowPos({0, y});
    ImGui::SetNextWindowSize({width, height});
    ImGui::Begin(name);
    row();
    ImGui::End();
}

// The row is moved into the returned function, which therefore owns it after this call ends. What
// the row itself captures by reference must still outlive the frames that draw it.
std::function<void()> in_window(std::function<void()> row) {
    return [row = std::move(row)] { bar_window("bar", 0, row); };
}

class RowFrames : public PanelFrames {
protected:
    editor::Editor editor{std::filesystem::temp_directory_path() / "morvic-rows-unused"};
};

TEST_F(RowFrames, EditorBarTogglesPanelsButNotPagesOrModalsAndNamesTheAccountByWidth) {
    bool narrow = true;
    body = in_window([&] { editor::editor_bar(editor, narrow, world); });
    // The two titles differ only in case: the first button is named with F3 and the second is not,
    // so the shortcut goes by the exact title.
    world.panels.push_back(host_panel("Assistant", 1));
    world.panels.push_back(host_panel("assistant", 2, floating()));
    Panel paged, asked;
    // A panel that fills the page and a modal one get no button in the bar.
    paged.fill = true;
    asked.modal = true;
    world.panels.push_back(host_panel("Page", 1, paged));
    world.panels.push_back(host_panel("Ask", 1, asked));
    frames(3);
    EXPECT_EQ(nodes("Assistant (F3)").size(), 1u);
    EXPECT_EQ(nodes("assistant").size(), 1u);
    EXPECT_TRUE(nodes("Page").empty());
    EXPECT_TRUE(nodes("Ask").empty());
    EXPECT_EQ(nodes("Account").size(), 1u);
    // The body reads this variable by reference, so the next frames draw the wide bar without a
    // new body.
    narrow = false;
    frames(2);
    EXPECT_TRUE(nodes("Account").empty());
    EXPECT_EQ(nodes("Account & Sharing").size(), 1u);

    click("Assistant (F3)");
    EXPECT_TRUE((*world.panels[0].panel.try_read())->open);
    click("assistant");
    // The same kind of click leaves the first panel open and this one closed, so the buttons do
    // more than open panels.
    EXPECT_FALSE((*world.panels[1].panel.try_read())->open);
    click("Account & Sharing");
    EXPECT_TRUE(editor.cloud.sharing_open);
    click("Editor fills the window, the game in a window over it");
    EXPECT_TRUE(editor.fill);
    EXPECT_EQ(nodes("Game beside the editor (split view)").size(), 1u);
    // Set first, so that the false below can come only from the close button.
    editor.shown = true;
    click("Close editor (F2)");
    EXPECT_FALSE(editor.shown);
}

// However narrow the editor and whatever the status notice says, the bar ends in the actions
// menu and the close button, inside the bar; what comes before them is cut short of them.
TEST_F(RowFrames, TheEditorBarKeepsItsMenuAndCloseButtonAtEveryWidth) {
    // Six panel titles crowd the row, so the narrow widths have more to draw than fits.
    for (const char* title : {"Assistant", "Dev tools", "Guides", "Notes", "Tools", "Scores"})
        world.panels.push_back(host_panel(title, 1));
    struct Case {
        float width;
        bool status;
    };
    // The widths cover both forms of the bar: below 520 it is drawn narrow, so 520 itself is still
    // wide and 360 is narrow. The width 360 runs with and without the notice, to tell the effect
    // of the text from that of the width.
    for (const Case c : {Case{800, true}, Case{520, false}, Case{360, false}, Case{360, true}, Case{320, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << (c.status ? " with the notice" : ""));
        if (c.status) editor.set_status("Saved a_rather_long_file_name.rn", false);
        else editor.status.reset();
        // The body refers to this turn's case, so its frames and clicks must run before the loop
        // goes on.
        body = [&] { bar_window("bar", 0, [&] { editor::editor_bar(editor, c.width < 520, world); }, 100, c.width); };
        frames(3);
        const auto menu = *node("Editor actions & view settings").bounds;
        const auto close = *node("Close editor (F2)").bounds;
        // Bounds are left, top, right, bottom. The menu's right edge must lie before the close
        // button's left edge, and the close button must end within the window's width.
        EXPECT_LT(menu[2], close[0]);
        EXPECT_LE(close[2], c.width);
        // A control cut short is described as far as it shows, so a click on its middle reaches it.
        for (const auto& [id, n] : tree->nodes)
            if (n.bounds && n.role == ui::gui::Role::Button && n.label != std::optional<std::string>("Editor actions & view settings") &&
                n.label != std::optional<std::string>("Close editor (F2)") && (*n.bounds)[0] < menu[0])
                EXPECT_LE((*n.bounds)[2], menu[0]) << n.label.value_or("");
        // Shown again at each width, since the click of the turn before closed the editor.
        editor.shown = true;
        click("Close editor (F2)");
        EXPECT_FALSE(editor.shown);
        // A press just left of the menu reaches none of the cut-short controls under it.
        const bool fill = editor.fill, sharing = editor.cloud.sharing_open;
        // The press lands three units left of the menu at half its height: with a left edge of 300
        // and a top and bottom of 10 and 40, that is 297, 25. Fill and sharing would change if a
        // hidden part of their buttons still took it.
        click(ImVec2{float(menu[0]) - 3, float(menu[1] + menu[3]) / 2});
        EXPECT_EQ(editor.fill, fill);
        EXPECT_EQ(editor.cloud.sharing_open, sharing);
    }
}

TEST_F(RowFrames, TextSizeStepsAtTheEndsOfTheLadderAndTheLivePercentage) {
    body = in_window([&] { app::text_size_control(gui); });
    struct Case {
        float zoom;
        bool smaller, larger;
        const char* percent;
    };
    // At 200% only the smaller step is open and at 80% only the larger one. The row for 100% comes
    // last on purpose, as the click after the loop starts from it and must reach 1.1.
    for (const Case& c : {Case{2.0f, true, false, "200%"}, Case{0.8f, false, true, "80%"}, Case{1.0f, true, true, "100%"}}) {
        gui.set_zoom_factor(c.zoom);
        frames(3);
        EXPECT_EQ(node("Smaller text").enabled, c.smaller) << c.zoom;
        EXPECT_EQ(node("Larger text").enabled, c.larger) << c.zoom;
        // The percentage is a polite live region, so a screen reader can speak the new size
        // without cutting off other speech.
        EXPECT_EQ(node(c.percent).live, ui::gui::Live::Polite) << c.zoom;
    }
    const auto a = *node("Larger text").bounds;
    // Right minus left and bottom minus top: the button must stay at least 38 wide and 34 high to
    // be easy to hit.
    EXPECT_GE(a[2] - a[0], 38);
    EXPECT_GE(a[3] - a[1], 34);
    click("Larger text");
    EXPECT_FLOAT_EQ(gui.zoom_factor(), 1.1f);
}

// The parts come in a fixed order, language, wrap, read-only, and a part that is off takes its
// separator with it, so "GLSL" with read-only alone has one dot.
TEST(CodeStatus, LanguageWithWrapAndReadOnly) {
    EXPECT_EQ(editor::code_status_text("Text", false, false), "Text");
    EXPECT_EQ(editor::code_status_text("Rune", true, true), "Rune \u00b7 Wrap \u00b7 RO");
    EXPECT_EQ(editor::code_status_text("GLSL", false, true), "GLSL \u00b7 RO");
}

class ModsGrid : public RowFrames {
protected:
    // Four mods for the different kinds of row: the experience itself, another mod of the same
    // namespace, one switched on by hand and one left inactive. The base set-up is called first
    // because this override replaces it.
    void SetUp() override {
        RowFrames::SetUp();
        host.write_mod("@morvic/home/morvic.md", "---\ntitle: Home\n---\n");
        for (const char* mod : {"@morvic/home", "@morvic/tool", "running", "plain"})
            host.write_mod(std::string(mod) + "/mod.rn", "pub fn init() {}\n");
        host.start();
        host.frame();
        host.runner->set_enabled(host.world, "running", true);
    }
    // The mode is captured by value because the body is drawn again after this call has returned.
    void show(bool workspace) {
        body = [&, workspace] {
            bar_window("mods", 0, [&] {
                // mods_grid_rows adds rows to a table that is already open, so the caller begins
                // it with three columns. EndTable may be called only when BeginTable returned
                // true.
                if (ImGui::BeginTable("app_mods_grid", 3)) {
                    modui::mods_grid_rows(*host.runner, workspace, host.world);
                    ImGui::EndTable();
                }
            }, 500);
        };
        frames(3);
    }
    ModHost host;
};

TEST_F(ModsGrid, WorkspaceModeHidesUntrustedInactiveModsAndLocksTheirAlways) {
    ASSERT_EQ(host.world.experience_name, "@morvic/home");
    show(false);
    for (const char* mod : {"@morvic/home", "@morvic/tool", "running", "plain"})
        EXPECT_TRUE(node(std::string("Always: ") + mod).enabled) << mod;
    // The current experience is ticked but cannot be switched off from its own row, in either
    // mode.
    EXPECT_FALSE(node("Here: @morvic/home").enabled);
    EXPECT_TRUE(*node("Here: @morvic/home").checked);
    EXPECT_TRUE(*node("Here: running").checked);
    EXPECT_FALSE(*node("Here: plain").checked);

    show(true);
    // "plain" is inactive and outside the @morvic namespace, so its row goes. "running" keeps its
    // row because it is active, yet only its Here box stays open, while its Always box is locked.
    EXPECT_TRUE(nodes("Here: plain").empty());
    EXPECT_EQ(nodes("Here: @morvic/tool").size(), 1u);
    EXPECT_FALSE(node("Always: running").enabled);
    EXPECT_TRUE(node("Here: running").enabled);
    EXPECT_FALSE(node("Here: @morvic/home").enabled);
}

TEST_F(ModsGrid, UntickingAlwaysRemovesEveryEntryAndQueuesOneChangeAndHereSwitchesAtOnce) {
    // "plain" is listed twice, so removing just the first match would leave one behind. The single
    // queued change shows that the duplicates count as one untick.
    host.world.always_on_mods = {"plain", "running", "plain"};
    show(false);
    click("Always: plain");
    EXPECT_THAT(host.world.always_on_mods, ElementsAre("running"));
    EXPECT_THAT(host.world.always_on_changes, ElementsAre(std::pair<std::string, bool>{"plain", false}));
    click("Always: @morvic/tool");
    EXPECT_THAT(host.world.always_on_mods, ElementsAre("running", "@morvic/tool"));
    click("Here: plain");
    // No host frame runs between the click and this check, so the switch cannot have waited for
    // one.
    EXPECT_TRUE(host.runner->is_active("plain"));
}

}  // namespace
