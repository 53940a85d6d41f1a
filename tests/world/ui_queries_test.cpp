// What the shell asks of the mods' screens and panels between script calls: where Escape
// goes, whether a screen or panel is open, docked or covering the game, and opening panels
// by title or position. Entries busy elsewhere count as closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "panel_objects.h"

using namespace engine::world;

namespace {

Screen screen_with(bool open, rune::Value when_escape = {}, bool covers = false) {
    Screen screen;
    screen.open = open;
    screen.when_escape = std::move(when_escape);
    screen.covers = covers;
    return screen;
}

Panel panel_with(bool open, bool docked, bool fill = false, bool modal = false, std::string title = {}) {
    Panel panel;
    panel.title = std::move(title);
    panel.open = open;
    panel.docked = docked;
    panel.fill = fill;
    panel.modal = modal;
    return panel;
}

const Panel& panel_at(const World& world, std::size_t at) { return **world.panels.at(at).panel.try_read(); }

}  // namespace

TEST(UiQueries, AnEmptyWorldAnswersNoToEverything) {
    World world;
    EXPECT_FALSE(world.queue_escape());
    EXPECT_FALSE(world.any_screen_open());
    EXPECT_FALSE(world.any_panel_open());
    EXPECT_FALSE(world.docked_panel_open());
    EXPECT_FALSE(world.game_covered());
    EXPECT_FALSE(world.set_panel_open("Tools", true, true));
    world.set_panel_open_at(0, true);
    EXPECT_TRUE(world.callback_queue.empty());
}

TEST(UiQueries, EscapeGoesToTheHighestOpenScreenWithAHandler) {
    World world;
    world.screens.push_back(host_screen("closed", 1, screen_with(false, rune::Value::i64(1))));
    world.screens.push_back(host_screen("lower", 2, screen_with(true, rune::Value::i64(2))));
    world.screens.push_back(host_screen("menu", 3, screen_with(true, rune::Value::i64(3))));
    world.screens.push_back(host_screen("top", 4, screen_with(true)));  // open, without a handler
    // One entry per press, always the same screen's, and the number queued as it is.
    EXPECT_TRUE(world.queue_escape());
    EXPECT_TRUE(world.queue_escape());
    ASSERT_EQ(world.callback_queue.size(), 2u);
    for (const QueuedCallback& entry : world.callback_queue) {
        EXPECT_EQ(entry.handler, "when_escape");
        EXPECT_EQ(entry.owner, 3u);
        EXPECT_EQ(entry.callback.as_i64(), 3);
    }
    world.callback_queue.clear();
    {
        // A screen in use counts as closed: the next one down gets the press.
        const auto held = world.screens[2].screen.try_write();
        EXPECT_TRUE(world.queue_escape());
        ASSERT_EQ(world.callback_queue.size(), 1u);
        EXPECT_EQ(world.callback_queue[0].owner, 2u);
    }
    world.callback_queue.clear();
    (*world.screens[1].screen.try_write())->open = false;
    (*world.screens[2].screen.try_write())->open = false;
    EXPECT_FALSE(world.queue_escape());  // only the closed screen has a handler now
    EXPECT_TRUE(world.callback_queue.empty());
    EXPECT_TRUE(world.any_screen_open());
}

TEST(UiQueries, OpenScreensAndPanelsAndWhatIsInUse) {
    World world;
    world.screens.push_back(host_screen("hud", 0, screen_with(false)));
    world.panels.push_back(host_panel("Tools", 0, panel_with(false, true)));
    EXPECT_FALSE(world.any_screen_open());
    EXPECT_FALSE(world.any_panel_open());
    world.screens.push_back(host_screen("menu", 1, screen_with(true)));
    world.panels.push_back(host_panel("Files", 1, panel_with(true, false)));
    EXPECT_TRUE(world.any_screen_open());
    EXPECT_TRUE(world.any_panel_open());
    const auto screen = world.screens[1].screen.try_write();
    const auto panel = world.panels[1].panel.try_write();
    EXPECT_FALSE(world.any_screen_open());
    EXPECT_FALSE(world.any_panel_open());
}

TEST(UiQueries, ADockedPanelIsOpenDockedAndNeitherFillNorModal) {
    struct Case {
        const char* why;
        Panel panel;
        bool open;
    } cases[] = {
        {"open and docked", panel_with(true, true), true},
        {"closed", panel_with(false, true), false},
        {"a window", panel_with(true, false), false},
        {"docked but fill", panel_with(true, true, true), false},
        {"docked but modal", panel_with(true, true, false, true), false},
    };
    for (const Case& c : cases) {
        World world;
        world.panels.push_back(host_panel("Tools", 0, c.panel));
        EXPECT_EQ(world.docked_panel_open(), c.open) << c.why;
    }
}

TEST(UiQueries, TheAssistantCountsByItsStoredTitleOnlyWithTheEditorShown) {
    World world;
    world.panels.push_back(host_panel("Assistant", 0, panel_with(true, true)));
    EXPECT_FALSE(world.docked_panel_open());
    world.app_flags.editor_shown = true;
    EXPECT_TRUE(world.docked_panel_open());
    // Made as "Assistant" and retitled: still only with the editor.
    world.app_flags.editor_shown = false;
    (*world.panels[0].panel.try_write())->title = "Helper";
    EXPECT_FALSE(world.docked_panel_open());
    // Made under another title and retitled "Assistant": counts always.
    world.panels.push_back(host_panel("Helper", 0, panel_with(true, true, false, false, "Assistant")));
    EXPECT_TRUE(world.docked_panel_open());
}

TEST(UiQueries, TheGameIsCoveredByAnOpaqueScreenOrAFillPanel) {
    World world;
    world.screens.push_back(host_screen("clear", 0, screen_with(true)));           // no opaque background
    world.screens.push_back(host_screen("shut", 0, screen_with(false, {}, true)));  // closed
    world.panels.push_back(host_panel("Window", 0, panel_with(true, false)));
    world.panels.push_back(host_panel("Page", 0, panel_with(false, true, true)));
    EXPECT_FALSE(world.game_covered());
    (*world.panels[1].panel.try_write())->open = true;
    EXPECT_TRUE(world.game_covered());  // a fill panel, with no screen covering
    (*world.panels[1].panel.try_write())->open = false;
    (*world.screens[0].screen.try_write())->covers = true;
    EXPECT_TRUE(world.game_covered());
}

TEST(UiQueries, SetPanelOpenFindsTheFirstPanelByItsCurrentTitle) {
    World world;
    world.panels.push_back(host_panel("Tools", 0, panel_with(false, false, false, false, "Renamed")));
    world.panels.push_back(host_panel("Files", 1, panel_with(false, false)));
    world.panels.push_back(host_panel("Files", 2, panel_with(false, false)));
    EXPECT_FALSE(world.set_panel_open("Tools", true, true));  // its key title no longer counts
    EXPECT_FALSE(panel_at(world, 0).open);
    EXPECT_TRUE(world.set_panel_open("Renamed", true, true));
    EXPECT_TRUE(panel_at(world, 0).open && panel_at(world, 0).docked);
    // Two mods' panels of one title: only the earlier one changes.
    EXPECT_TRUE(world.set_panel_open("Files", true, true));
    EXPECT_TRUE(panel_at(world, 1).open && panel_at(world, 1).docked);
    EXPECT_FALSE(panel_at(world, 2).open || panel_at(world, 2).docked);
    // The flags are set as given, closing too; a panel in use is passed over.
    EXPECT_TRUE(world.set_panel_open("Renamed", false, false));
    EXPECT_FALSE(panel_at(world, 0).open || panel_at(world, 0).docked);
    {
        const auto held = world.panels[1].panel.try_read();
        EXPECT_TRUE(world.set_panel_open("Files", false, true));
    }
    EXPECT_TRUE(panel_at(world, 1).open);
    EXPECT_TRUE(panel_at(world, 2).docked);
}

TEST(UiQueries, SetPanelOpenAtChangesOnlyOpenAndNothingPastTheEnd) {
    World world;
    world.panels.push_back(host_panel("Tools", 0, panel_with(false, false, true, true)));
    world.set_panel_open_at(1, true);
    world.set_panel_open_at(99, true);
    EXPECT_FALSE(panel_at(world, 0).open);
    world.set_panel_open_at(0, true);
    const Panel& panel = panel_at(world, 0);
    EXPECT_TRUE(panel.open);
    EXPECT_FALSE(panel.docked);
    EXPECT_TRUE(panel.fill && panel.modal);
    {
        const auto held = world.panels[0].panel.try_read();
        world.set_panel_open_at(0, false);
    }
    EXPECT_TRUE(panel_at(world, 0).open);
}
