// The app menu's button over the game view and the rules of its two windows, in headless frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <optional>
#include <string>

#include "access_lookup.h"
#include "app/app_menu.h"
#include "editor/editor.h"
#include "mod_host.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

namespace {

using View = sys::Rect;

// Runs the button alone in headless frames. The context, menu state and clock persist from one
// frame to the next, so a press in one frame and a release in a later one add up to a click.
struct MenuFrames {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    app::AppMenuState menu;
    ui::gui::GuiFrameOutput out;
    double time = 0;

    // button() searches the accessibility nodes of the last frame, so that output is switched on
    // before any frame runs.
    MenuFrames() { gui.set_accessibility_output(true); }
    // Draws one frame 0.05 later than the last and overwrites out, so a node found earlier must be
    // looked up again afterwards.
    void frame(const View& view, std::vector<ui::gui::GuiInputEvent> events = {}) {
        out = gui.run({800, 600, 1, time += 0.05, std::move(events)}, [&] { app::app_menu_button(menu, view); });
    }
    const ui::gui::AccessNode* button() const { return access_lookup::node_labelled(out.accessibility, "Menu"); }
};

TEST(AppMenuButton, SitsInTheViewsCornerAndOnlyWhileTheMenuIsClosed) {
    MenuFrames f;
    f.frame({0, 0, 800, 600});
    ASSERT_NE(f.button(), nullptr);
    ASSERT_TRUE(f.button()->bounds);
    // Bounds are ordered left, top, right, bottom.
    const std::array<float, 4> at = *f.button()->bounds;
    // The button is 44 by 40 and keeps 12 from the right edge: left is 800 - 12 - 44 = 744 and
    // right is 788.
    EXPECT_FLOAT_EQ(at[0], 800 - 12 - 44);
    EXPECT_FLOAT_EQ(at[1], 12);
    EXPECT_FLOAT_EQ(at[2] - at[0], 44);
    EXPECT_FLOAT_EQ(at[3] - at[1], 40);

    // A view below the window's top edge has the button 4 points under its top.
    f.frame({100, 30, 700, 600});
    ASSERT_NE(f.button(), nullptr);
    // The top is 30 + 4 = 34 here, not 30 + 12. The right margin stays 12, measured from the
    // view's own right edge at 700.
    EXPECT_FLOAT_EQ((*f.button()->bounds)[1], 34);
    EXPECT_FLOAT_EQ((*f.button()->bounds)[2], 700 - 12);

    // A view without width gets no button, even with the menu closed.
    f.frame({0, 0, 0, 600});
    EXPECT_EQ(f.button(), nullptr);
    f.menu.open = true;
    f.frame({0, 0, 800, 600});
    EXPECT_EQ(f.button(), nullptr);
}

TEST(AppMenuButton, AClickOpensTheMenuAndHoveringNamesItsKey) {
    MenuFrames f;
    const View view{0, 0, 800, 600};
    f.frame(view);
    // The middle of the button: 766 lies halfway between 744 and 788, and 32 halfway between 12
    // and 52.
    const float x = 800 - 12 - 22, y = 32;
    f.frame(view, {ui::gui::input::PointerMoved{x, y}});
    f.frame(view, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
    // The press alone changes nothing; the menu opens on the release over the button.
    EXPECT_FALSE(f.menu.open);
    f.frame(view, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    EXPECT_TRUE(f.menu.open);
}

// Asking changes the answer: the first call after an opening returns true, and later calls return
// false until the menu has been closed and opened again. A frame that needs the answer twice has
// to keep it.
TEST(AppMenu, JustOpenedHoldsOnExactlyOneFramePerOpening) {
    app::AppMenuState menu;
    EXPECT_FALSE(app::menu_just_opened(menu));
    menu.open = true;
    EXPECT_TRUE(app::menu_just_opened(menu));
    EXPECT_FALSE(app::menu_just_opened(menu));
    EXPECT_FALSE(app::menu_just_opened(menu));
    menu.open = false;
    EXPECT_FALSE(app::menu_just_opened(menu));
    menu.open = true;
    EXPECT_TRUE(app::menu_just_opened(menu));
}

TEST(AppMenu, TheModsPageIsGivenTheNameAfterTheLastSlash) {
    struct Case {
        std::string experience, shown;
    };
    // A name without a slash is shown whole, one ending in a slash gives an empty name, and with
    // several slashes only the last counts.
    for (const Case& c : {Case{"@studio/racer", "racer"}, Case{"racer", "racer"}, Case{"@studio/", ""},
                          Case{"@a/b/c", "c"}, Case{"", ""}})
        EXPECT_EQ(app::mods_page_name(c.experience), c.shown) << c.experience;
}

// The menu and the Mods page over a World running nothing, with the editor they act on.
class MenuWindows : public ::testing::Test {
protected:
    ModHost host;
    // Optional because the editor takes the host's mods folder and is built in SetUp, after the
    // host has started.
    std::optional<editor::Editor> editor;
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    app::AppMenuState menu;
    ui::gui::GuiFrameOutput out;
    bool log_shown = false, keyboard_shown = false, full_screen_request = false;
    double time = 0;

    // The closing frame draws once with the menu closed, so a test that then sets menu.open causes
    // a real opening.
    void SetUp() override {
        host.start();
        editor.emplace(host.root / "mods");
        gui.set_accessibility_output(true);
        frame();
    }
    void frame(std::vector<ui::gui::GuiInputEvent> events = {}) {
        // The runner and the editor are dereferenced here, so no frame can run before SetUp has
        // started the host and built the editor.
        out = gui.run({800, 600, 1, time += 0.05, std::move(events)}, [&] {
            app::app_menu(menu, host.world, *host.runner, *editor,
                          {log_shown, keyboard_shown, full_screen_request, false, false});
        });
    }
    bool shows(std::string_view label) const { return access_lookup::node_labelled(out.accessibility, label); }
    // Move, press and release each get their own frame, so the pointer is already over the target
    // when the button goes down.
    void click_at(float x, float y) {
        frame({ui::gui::input::PointerMoved{x, y}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}}});
    }
    // The release gets its own frame, which leaves the key up and makes the next call a fresh
    // press.
    void press_escape() {
        frame({ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
        frame({ui::gui::input::Key{ImGuiKey_Escape, false, false, {}}});
    }
};

TEST_F(MenuWindows, OnlyTheWholeHomeNameCountsAsHome) {
    // The second name begins with the first, so a prefix comparison would wrongly hide its Home
    // entry.
    for (const char* name : {"@morvic/home", "@morvic/home2"}) {
        host.world.experience_name = name;
        menu.open = true;
        frame();
        frame();
        EXPECT_EQ(shows("Home"), std::string(name) != "@morvic/home") << name;
        // The closed state is drawn once so that the next name starts with a new opening.
        menu.open = false;
        frame();
    }
}

TEST_F(MenuWindows, TheMenuClosesByEscapeAndByTheBackdrop) {
    // The press that opened it (the shell opens the menu on Escape) leaves it open.
    menu.open = true;
    frame({ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
    frame({ui::gui::input::Key{ImGuiKey_Escape, false, false, {}}});
    EXPECT_TRUE(menu.open);
    ASSERT_TRUE(shows("Mods"));
    // A new press, after the opening one was released, is what closes the menu.
    press_escape();
    EXPECT_FALSE(menu.open);
    frame();
    EXPECT_FALSE(shows("Mods"));

    menu.open = true;
    frame();
    frame();
    // This point near the window's corner lies outside the menu's own window, on the backdrop.
    click_at(5, 5);
    EXPECT_FALSE(menu.open);
}

TEST_F(MenuWindows, ModsFromTheMenuOpensTheModsPageThatEscapeCloses) {
    menu.open = true;
    frame();
    frame();
    // The position comes from the frame just drawn, so the test does not depend on where the
    // layout puts the entry.
    const auto at = access_lookup::point_in(access_lookup::node_labelled(out.accessibility, "Mods"));
    ASSERT_TRUE(at);
    click_at(at->first, at->second);
    // One click changes two separate flags: the menu closes as the page opens.
    EXPECT_FALSE(menu.open);
    EXPECT_TRUE(menu.mods_page_open);
    frame();
    frame();
    EXPECT_TRUE(shows("Done"));
    press_escape();
    EXPECT_FALSE(menu.mods_page_open);
}

}  // namespace
