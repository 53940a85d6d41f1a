// Docked bars, modals, fill pages and corner buttons in headless GUI frames: where they go and
// how large they are, what closes them, how the fill page's header follows the scrolling, and
// what a corner button's click queues.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "panel_frames.h"
#include "ui/gui/bars.h"
#include "modui/mod_panels.h"
#include "modui/panel_geometry.h"

using namespace engine::world;
namespace wk = widget_kind;
using testing::ElementsAre;
using Queued = std::pair<std::string, ModIndex>;

namespace {

// Leaves all but `open` at the Panel defaults. A default panel is docked, which
// FloatUndocksAndDraggingTheEdgeResizesWithinTheRange relies on when it expects `docked` to turn
// false after the click.
Panel docked() {
    Panel panel;
    panel.open = true;
    return panel;
}

Panel modal() {
    Panel panel = floating();
    panel.modal = true;
    return panel;
}

Panel page() {
    Panel panel = floating();
    panel.fill = true;
    return panel;
}

// Needs the Active check as well as the flag: the toolkit keeps a window in its list after it
// stops being drawn, so without it a closed modal would still be found and the null expected after
// the backdrop click would fail. Returns null when no modal shows.
ImGuiWindow* modal_window(ui::gui::GuiContext& gui) {
    for (ImGuiWindow* w : gui.toolkit()->Windows)
        if ((w->Flags & ImGuiWindowFlags_Modal) && w->Active) return w;
    return nullptr;
}

TEST(DockPlacement, SideSizesAndRangesFollowTheRegion) {
    struct Case {
        float w, h;
        ui::gui::BarSide side;
        float default_size, min, max;
    };
    using enum ui::gui::BarSide;
    // Width picks the side: 699 goes to the bottom, 700 to the right. The bottom numbers match 40%
    // and 70% of the height, so 380 gives 152 and 266, while 150 gives 60 and 105, both raised to
    // the least size of 140. On the right the default stays 360 and the top matches 60% of the
    // width: 420 of 700, 1200 of 2000.
    for (const Case& c : {Case{699, 380, Bottom, 152, 140, 266}, Case{700, 380, Right, 360, 240, 420},
                          Case{600, 150, Bottom, 140, 140, 140}, Case{2000, 900, Right, 360, 240, 1200}}) {
        const modui::DockPlacement p = modui::dock_placement(c.w, c.h);
        EXPECT_EQ(p.side, c.side) << c.w;
        EXPECT_FLOAT_EQ(p.range.default_size, c.default_size) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.range.min, c.min) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.range.max, c.max) << c.w << "x" << c.h;
    }
}

// A bar gives way to the game view and the editor as they stand (down to its own least size),
// and to their least room down to 120; the bars still to come keep their least size.
TEST(DockPlacement, ABarGivesWayToWhatStandsBesideTheBars) {
    const ui::gui::BarRange side{360, 240, 768};
    struct Case {
        float free, keep, least_keep;
        std::size_t later;
        float default_size, min, max;
    };
    // Traced by row: 1280 - 840 leaves 440 as the top. With one bar still to come, 1280 - 840 -
    // 240 leaves 200, under the least of 240, so all three become 240. At 800 the full 840 cannot
    // be kept, but 800 - 520 = 280 still covers 240. At 700 the 180 left over is the size, and at
    // 560 the 40 left over is raised to 120.
    for (const Case& c : {Case{1280, 840, 520, 0, 360, 240, 440},    // one panel: the game view gives way
                          Case{1280, 840, 520, 1, 240, 240, 240},    // the next keeps its least; the editor stays
                          Case{800, 840, 520, 0, 240, 240, 240},     // the editor gives way before the bar's least
                          Case{700, 840, 520, 0, 180, 180, 180},     // below that only for the editor's least
                          Case{560, 840, 520, 0, 120, 120, 120},     // and never below 120
                          Case{3000, 0, 0, 0, 360, 240, 768}}) {     // room to spare: the range as it was
        const ui::gui::BarRange r = modui::bar_range_within(side, c.free, c.keep, c.least_keep, c.later);
        EXPECT_FLOAT_EQ(r.default_size, c.default_size) << c.free << " " << c.later;
        EXPECT_FLOAT_EQ(r.min, c.min) << c.free << " " << c.later;
        EXPECT_FLOAT_EQ(r.max, c.max) << c.free << " " << c.later;
    }
}

class DockFrames : public PanelFrames {
protected:
    DockFrames() {
        body = [&] {
            // The dock shrinks `region` in place, so each frame has to begin from `start` again;
            // otherwise the bars would take their room anew from what the last frame left.
            region = start;
            modui::draw_mod_dock(region, world, kHighlight);
        };
    }
    // 700 is the narrowest width that puts bars on the right, so tests that keep this box get side
    // bars, with 60% of 700 = 420 as their widest.
    ui::gui::Box start{0, 0, 700, 500};
    ui::gui::Box region;
};

TEST_F(DockFrames, BarsTakeTheirRoomFromTheRegionInListOrder) {
    world.panels.push_back(host_panel("Tools", 1, docked()));
    world.panels.push_back(host_panel("More", 2, docked()));
    start = {0, 0, 1000, 500};
    frames(3);
    // Right side: 360 each, the first outermost.
    EXPECT_FLOAT_EQ(region.max_x, 1000 - 2 * 360.0f);
    // Bounds are left, top, right, bottom. The first panel's button lies further right, so its bar
    // is the outer one.
    EXPECT_GT(node("Close Tools").bounds->at(0), node("Close More").bounds->at(0));
    // The second bar's button is right of the region's new edge at 280, so it sits in the bar and
    // not over what is left for the game.
    EXPECT_GT(node("Close More").bounds->at(0), 1000 - 2 * 360.0f);

    // One point under the limit of 700 moves the bar to the bottom: the full width stays and the
    // height drops by 152 to 228.
    start = {0, 0, 699, 380};
    world.panels.pop_back();
    frames(2);
    EXPECT_FLOAT_EQ(region.max_x, 699);
    EXPECT_FLOAT_EQ(region.max_y, 380 - 152.0f);
    // Its close button names the panel for screen readers.
    EXPECT_EQ(nodes("Close").size(), 0u);
    click("Close Tools");
    EXPECT_FALSE((*world.panels[0].panel.try_read())->open);
    EXPECT_FLOAT_EQ(region.max_y, 380);
}

TEST_F(DockFrames, FloatUndocksAndDraggingTheEdgeResizesWithinTheRange) {
    world.panels.push_back(host_panel("Tools", 1, docked()));
    frames(3);
    const float edge = region.max_x;
    // The bar's left edge is at 700 - 360 = 340, and the press lands 2 points inside it. Each
    // event has its own frame, so the toolkit sees the edge hovered, then held, then dragged, then
    // let go. Dragging to x = 100 asks for a bar 600 wide, which is cut to 420.
    frame({ui::gui::input::PointerMoved{edge + 2, 200}});
    frame({ui::gui::input::PointerButtonEvent{edge + 2, 200, ui::gui::PointerButton::Primary, true, {}}});
    frame({ui::gui::input::PointerMoved{100, 200}});
    frame({ui::gui::input::PointerButtonEvent{100, 200, ui::gui::PointerButton::Primary, false, {}}});
    frames(2);
    EXPECT_FLOAT_EQ(region.max_x, 700 - 420.0f);  // the range's top
    click("Make this a window you can move");
    EXPECT_FALSE((*world.panels[0].panel.try_read())->docked);
    EXPECT_FLOAT_EQ(region.max_x, 700);
}

TEST_F(DockFrames, TheAssistantDocksOnlyBesideTheOpenEditorAndTheTabbedLayoutDocksNothing) {
    world.panels.push_back(host_panel("Assistant", 1, docked()));
    // A modal and a fill page that also say `docked` are listed beside the assistant. Neither may
    // take room, so the later 340 has to come from a single bar: 700 - 360.
    Panel both = modal();
    both.docked = true;
    world.panels.push_back(host_panel("Asked", 1, both));
    Panel paged = page();
    paged.docked = true;
    world.panels.push_back(host_panel("Paged", 1, paged));
    frames(2);
    // With the editor closed nothing docks. "Tools" with the same owner does dock in the tests
    // above without an editor, so the title is what makes the difference here.
    EXPECT_FLOAT_EQ(region.max_x, 700);
    world.app_flags.editor_shown = true;
    frames(2);
    EXPECT_FLOAT_EQ(region.max_x, 340);
    // The editor is still shown at this point, so the region's return to 700 comes from the tabbed
    // layout alone.
    world.editor_tabs = true;
    frames(2);
    EXPECT_FLOAT_EQ(region.max_x, 700);
}

// A script's focus request puts the typing in its text box or area, in the panel's middle or
// pinned at its bottom, wherever the panel shows; the assistant asks for its pinned area when
// F3 opens its panel.
TEST_F(PanelFrames, AFocusRequestPutsTheTypingInItsBoxInEveryKindOfPanel) {
    ui::gui::Box region;
    const modui::ViewRect view{0, 0, 800, 600};
    const auto in_window = [&] { modui::draw_mod_panels(world, view, kHighlight); };
    struct Case {
        const char* name;
        Panel panel;
        std::function<void()> draw;
        engine::world::WidgetKind kind;
        bool pinned;
    } cases[] = {
        {"window", floating(), in_window, wk::TextArea{"Question"}, true},
        {"window middle", floating(), in_window, wk::TextBox{"Question"}, false},
        {"dock", docked(),
         [&] {
             region = {0, 0, 800, 600};
             modui::draw_mod_dock(region, world, kHighlight);
         },
         wk::TextArea{"Question"}, true},
        {"fill page", page(), [&] { modui::draw_fill_panel(world, view, view, std::nullopt, kHighlight); },
         wk::TextArea{"Question"}, true},
    };
    for (Case& c : cases) {
        world.panels.clear();
        world.panels.push_back(host_panel(std::string("Ask in ") + c.name, 1, c.panel));
        PanelEntry& p = world.panels.back();
        // The label takes position 0, which puts the box at position 1, the number the focus
        // request below names.
        add(p, wk::Label{}, "Earlier answer");
        const auto box = add(p, c.kind, "");
        (*box.try_write())->pinned = c.pinned;
        body = c.draw;
        // The panel is drawn without a request first, so the request reaches a panel that already
        // shows.
        frames(2);
        (*p.panel.try_write())->focus = 1;
        frames(2);
        // Nothing is clicked before this, so the text can reach the box only through the focus
        // request. The frames run before it let the request take effect ahead of the typing.
        frame({ui::gui::input::Text{c.name}});
        frames(1);
        EXPECT_EQ((*box.try_read())->text, c.name) << c.name;
    }
}

TEST(ModalWidth, ScreenWidthLessMarginsWithinBounds) {
    // The margins come to 36 in all: 400 - 36 = 364. For 200 the result of 164 is raised to 220,
    // wider than the screen itself, and for 2000 the 1964 is cut to 480.
    EXPECT_FLOAT_EQ(modui::modal_width(200), 220);
    EXPECT_FLOAT_EQ(modui::modal_width(400), 364);
    EXPECT_FLOAT_EQ(modui::modal_width(2000), 480);
}

class ModalFrames : public PanelFrames {
protected:
    ModalFrames() {
        body = [&] {
            // A popup's identifier depends on the window it is opened from, so the modal is drawn
            // inside one window that is there in every frame.
            ImGui::Begin("root");
            modui::draw_mod_modal(world, kHighlight);
            ImGui::End();
        };
    }
    bool open(std::size_t at = 0) const { return (*world.panels[at].panel.try_read())->open; }
    // Down and up go in separate frames so that the toolkit sees one full key press; the two
    // frames after it let the result show before a test looks.
    void press(ImGuiKey k) {
        frame({key(k, true)});
        frame({key(k, false)});
        frames(2);
    }
};

TEST_F(ModalFrames, DrawnAtItsWidthAndClosedByTheBackdropOrTheCloseButton) {
    world.panels.push_back(host_panel("Ask", 1, modal()));
    PanelEntry& p = world.panels.back();
    add(p, wk::Button{}, "Yes");
    screen = {200, 400};
    frames(3);
    ASSERT_NE(modal_window(gui), nullptr);
    EXPECT_FLOAT_EQ(modal_window(gui)->Size.x, 220);
    screen = {2000, 800};
    frames(3);
    EXPECT_FLOAT_EQ(modal_window(gui)->Size.x, 480);
    click("Yes");
    // A click on a widget inside the modal queues its callback for the owner and leaves the modal
    // open, unlike the clicks below.
    EXPECT_TRUE(open());
    EXPECT_THAT(queued(), ElementsAre(Queued{"when_clicked", 1}));

    click(ImVec2{20, 20});  // the backdrop
    EXPECT_FALSE(open());
    EXPECT_EQ(modal_window(gui), nullptr);

    (*p.panel.try_write())->open = true;
    // Closing cleared `open` but left the entry in the list, so setting it again brings the same
    // modal back for the close button's turn.
    frames(3);
    click("Close");
    EXPECT_FALSE(open());
}

TEST_F(ModalFrames, EscapeClosesOnlyTheTopmostAndNotWhileAMenuIsOpen) {
    world.panels.push_back(host_panel("First", 1, modal()));
    PanelEntry& first = world.panels.back();
    add(first, wk::ChoiceButton{{"Run", "Test"}}, "Run");
    frames(3);
    // Opens the button's menu inside the modal. The first Escape is spent on that menu and the
    // panel stays open; the second one reaches the panel.
    click("Choose what this button does");
    frames(2);
    press(ImGuiKey_Escape);
    EXPECT_TRUE(open(0));
    press(ImGuiKey_Escape);
    EXPECT_FALSE(open(0));

    (*first.panel.try_write())->open = true;
    frames(2);
    // `first` is not used after this push, which may move the entries. The panel added later is
    // the topmost, and one Escape has to close it without going on to the one below.
    world.panels.push_back(host_panel("Second", 2, modal()));
    frames(3);
    press(ImGuiKey_Escape);
    EXPECT_TRUE(open(0));
    EXPECT_FALSE(open(1));
}

TEST(FillGeometry, NarrowPagesMarginsAndHeaderHeights) {
    const modui::ViewRect wide{0, 0, 2000, 900};
    struct Case {
        modui::ViewRect g, visible;
        bool in_window, has_top;
        bool narrow;
        float margin, top_inset, header;
    };
    // The margin goes by the visible width, not the page's own: with the same 2000 wide page, 600
    // visible gives 24, 1000 gives 40 and 2000 gives 64. Inside a window both margin and top inset
    // are 6, whatever the size. The header grows from 52 to 92 only where the page is narrow and
    // `has_top` is set; at 520 wide `has_top` adds nothing.
    for (const Case& c : {
             Case{{0, 0, 519, 400}, {0, 0, 519, 400}, false, true, true, 8, 12, 92},
             Case{{0, 0, 519, 400}, {0, 0, 519, 400}, false, false, true, 8, 12, 52},
             Case{{0, 0, 520, 400}, {0, 30, 520, 400}, false, true, false, 24, 30, 52},
             Case{wide, {0, 0, 600, 900}, false, false, false, 24, 12, 52},
             Case{wide, {0, 0, 1000, 900}, false, false, false, 40, 12, 52},
             Case{wide, wide, false, false, false, 64, 12, 52},
             Case{wide, {0, 40, 2000, 900}, true, false, false, 6, 6, 52},
         }) {
        const modui::FillGeometry f = modui::fill_geometry(c.g, c.visible, c.in_window, c.has_top);
        EXPECT_EQ(f.narrow, c.narrow) << c.g.max_x;
        EXPECT_FLOAT_EQ(f.margin, c.margin) << c.visible.max_x;
        EXPECT_FLOAT_EQ(f.top_inset, c.top_inset);
        EXPECT_FLOAT_EQ(f.header_height, c.header);
        // To leave the view the header must travel its own height and the inset above it: 92 + 12
        // = 104 in the first row, 52 + 12 = 64 for a plain wide page.
        EXPECT_FLOAT_EQ(f.slide_range, c.header + c.top_inset);
    }
}

TEST(HeaderSlide, FollowsTheScrollingAndShowsWholeAtTheTop) {
    // Arguments are the slide so far, the previous scroll offset, the new one and the range. The
    // slide moves by the change in offset, held between -range and 0: from 30 to 10 is 20 up, so
    // -30 becomes -10. From 30 to 200 would give -200 and stops at -64. From 200 to 1 would give
    // 135 and stops at 0, so the header is whole before the top is reached.
    EXPECT_FLOAT_EQ(modui::header_slide(0, 0, 30, 64), -30);
    EXPECT_FLOAT_EQ(modui::header_slide(-30, 30, 10, 64), -10);
    EXPECT_FLOAT_EQ(modui::header_slide(-30, 30, 200, 64), -64);
    EXPECT_FLOAT_EQ(modui::header_slide(-64, 200, 1, 64), 0);
    EXPECT_FLOAT_EQ(modui::header_slide(-64, 200, 0, 64), 0);
}

class FillFrames : public PanelFrames {
protected:
    FillFrames() {
        // Reads `game_view` anew each frame, so a test can change it between frames.
        body = [&] { modui::draw_fill_panel(world, game_view, game_view, std::nullopt, kHighlight); };
    }
    // Whether the header's backdrop bar was painted this frame.
    bool header_bar_painted() const {
        // Has to equal the colour the bar is painted with, since vertices are compared by exact
        // packed colour. Inactive windows are passed over because they can hold the vertices of an
        // earlier frame.
        const ImU32 color = ui::gui::toolkit_color({11, 13, 16, 228});
        for (ImGuiWindow* w : gui.toolkit()->Windows)
            if (w->Active && std::string_view(w->Name).contains("fill_header") && !std::string_view(w->Name).contains("row"))
                for (const ImDrawVert& v : w->DrawList->VtxBuffer)
                    if (v.col == color) return true;
        return false;
    }
    // Wheel steps down (negative: up), then the column's scroll offset.
    float wheel(float steps) {
        // The wheel goes to the window under the pointer, so the pointer is put over the page
        // first. The toolkit scrolls down on negative values, hence the changed sign below.
        frame({ui::gui::input::PointerMoved{400, 400}});
        frame({ui::gui::input::Wheel{0, -steps, {}}});
        frames(2);
        for (ImGuiWindow* w : gui.toolkit()->Windows)
            if (w->Active && std::string_view(w->Name).contains("fill_column")) return w->Scroll.y;
        // Reports the failure itself, because the 0 returned next would otherwise pass as an
        // offset at the top.
        ADD_FAILURE() << "no column";
        return 0;
    }
    modui::ViewRect game_view{0, 0, 800, 600};
};

TEST_F(FillFrames, TheHeaderSlidesWithTheColumnAndItsBarShowsOnlyOnceScrolled) {
    world.panels.push_back(host_panel("Library", 1, page()));
    PanelEntry& p = world.panels.back();
    // Forty buttons make the column taller than the 600 point view; without that there would be
    // nothing to scroll.
    for (int i = 0; i < 40; ++i) add(p, wk::Button{}, "Item " + std::to_string(i));
    const auto pinned = add(p, wk::Button{}, "Pinned");
    (*pinned.try_write())->pinned = true;
    frames(4);
    const float top = node("Library").bounds->at(1);
    EXPECT_FALSE(header_bar_painted());
    // The pinned button is drawn in one place, not a second time among the scrolling items.
    EXPECT_EQ(nodes("Pinned").size(), 1u);

    const float scrolled = wheel(0.25f);
    // The one-to-one comparison below holds only while the header is partly out, that is below its
    // range of 52 + 12 = 64. These checks stop the test if a quarter step scrolls by another
    // amount.
    ASSERT_GT(scrolled, 4);
    ASSERT_LT(scrolled, 64);
    EXPECT_NEAR(node("Library").bounds->at(1), top - scrolled, 0.01);
    EXPECT_TRUE(header_bar_painted());
    // Far down the header is gone; back at the top it shows whole and without its bar.
    EXPECT_GT(wheel(5), 64);
    // A header out of view may be missing from the nodes altogether or be listed with its bottom
    // edge at or above 0; both count as gone.
    EXPECT_TRUE(nodes("Library").empty() || node("Library").bounds->at(3) <= 0);
    // Ten steps up outrun the 5.25 taken down, so the offset stops at exactly 0.
    EXPECT_EQ(wheel(-10), 0);
    EXPECT_NEAR(node("Library").bounds->at(1), top, 0.01);
    EXPECT_FALSE(header_bar_painted());
}

TEST_F(FillFrames, NoGameViewDrawsNoPage) {
    world.panels.push_back(host_panel("Library", 1, page()));
    // A view without height counts as no game view, although its width is still 800.
    game_view = {0, 0, 800, 0};
    frames(2);
    EXPECT_TRUE(nodes("Library").empty());
}

class CornerFrames : public PanelFrames {
protected:
    CornerFrames() {
        body = [&] { modui::draw_screen_buttons(world, view); };
    }
    rune::Shared<Widget> button(ModIndex owner, std::string text, rune::Value when = kCallback) {
        rune::Shared<Widget> widget = host_widget(wk::Button{}, std::move(text), std::move(when));
        // The world's list and the returned handle refer to the same widget, so what a test writes
        // through the handle shows in the next frame.
        world.screen_buttons.push_back({owner, widget.value()});
        return widget;
    }
    modui::ViewRect view{0, 0, 800, 600};
};

TEST_F(CornerFrames, OneRowInTheCornerFirstLeftmostHiddenOnesTakingNoRoom) {
    button(1, "J");
    const auto hidden = button(2, "Hidden");
    button(2, "A much longer label");
    frames(3);
    const auto j = *node("J").bounds, longer = *node("A much longer label").bounds;
    EXPECT_LT(j[0], longer[0]);
    // A short label gets the least size, 72 by 44, while the longer one below grows past 72 with
    // its text.
    EXPECT_GE(j[2] - j[0], 72);
    EXPECT_GE(j[3] - j[1], 44);
    EXPECT_GT(longer[2] - longer[0], 72);
    // The area's corner lies 16 points inside the view's, the buttons 4 inside the area.
    EXPECT_NEAR(longer[2], 800 - 16 - 4, 0.5);
    EXPECT_NEAR(longer[3], 600 - 16 - 4, 0.5);
    const float with_hidden = j[0];
    (*hidden.try_write())->visible = false;
    frames(2);
    EXPECT_TRUE(nodes("Hidden").empty());
    // The row is held at its right end, so dropping the hidden button moves the first one to the
    // right.
    EXPECT_GT(node("J").bounds->at(0), with_hidden);
}

TEST_F(CornerFrames, ClicksQueueForTheOwnerAndChangeNothing) {
    const auto on = button(3, "Jump");
    (*on.try_write())->on = true;
    const auto off = button(4, "Off");
    (*off.try_write())->enabled = false;
    // An empty value stands for a button whose callback was not set: it is drawn and can be
    // clicked, but queues nothing.
    button(4, "Unset", rune::Value());
    frames(3);
    click("Jump");
    // A plain button does not toggle: `on` keeps what was written to it, and the click just queues
    // the callback for owner 3.
    EXPECT_TRUE((*on.try_read())->on);
    EXPECT_THAT(queued(), ElementsAre(Queued{"when_clicked", 3}));
    world.callback_queue.clear();
    click("Off");
    click("Unset");
    EXPECT_TRUE(world.callback_queue.empty());
    // A view without width draws no buttons, even though they are still listed.
    view = {0, 0, 0, 600};
    frames(2);
    EXPECT_TRUE(nodes("Jump").empty());
}

}  // namespace
