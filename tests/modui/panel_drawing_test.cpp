// Tool panels drawn in headless GUI frames with synthetic input: which mod's callbacks a click
// queues, typing and Enter in text boxes and areas, choices, the rows of the panel layout,
// code sections, tile menus, and what the accessibility tree shows of panels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/highlight.h"
#include "engine/world/ui_objects.h"
#include "engine/world/world.h"
#include "panel_frames.h"
#include "panel_objects.h"
#include "rune/value_helpers.h"
#include "ui/gui/context.h"
#include "modui/panel_windows.h"
#include "modui/render.h"
#include "modui/tiles.h"

using namespace engine::world;
namespace wk = widget_kind;
using testing::ElementsAre;

namespace {


TEST_F(PanelFrames, ClicksQueueForTheOwningModOnlyAndDisabledWidgetsChangeNothing) {
    PanelEntry& first = panel("First", 1);
    add(first, wk::Button{}, "Go");
    // A disabled checkbox must ignore the click altogether, while one whose callback is an empty
    // Value still takes the tick and just queues nothing.
    const auto off = add(first, wk::Checkbox{}, "Disabled tick");
    (*off.try_write())->enabled = false;
    const auto unset = add(first, wk::Checkbox{}, "Unset tick", rune::Value());
    PanelEntry& second = panel("Second", 2);
    add(second, wk::Button{}, "Stay");
    frames(3);
    // The first panel opens from x = 800 - 8 - 360 = 432 (see TheCloseButtonClosesThePanel), so
    // one moved to x = 10 lies clear of it and can't take the click meant for "Go".
    move_window("Second", {10, 10});
    click("Go");
    EXPECT_THAT(queued(), ElementsAre(std::pair<std::string, ModIndex>{"when_clicked", 1}));
    EXPECT_EQ(world.callback_queue.front().callback.as_i64(), 7);

    world.callback_queue.clear();
    click("Disabled tick");
    EXPECT_FALSE((*off.try_read())->on);
    click("Unset tick");
    EXPECT_TRUE((*unset.try_read())->on);
    EXPECT_TRUE(world.callback_queue.empty());
}

TEST_F(PanelFrames, TextBoxesSendOnceOnEnterAndAreasKeepShiftEnterAsALineBreak) {
    PanelEntry& p = panel("Typing", 3);
    const auto box = host_widget(wk::TextBox{"Name"}, "");
    (*box.try_write())->when_submitted = kCallback;
    const auto area = host_widget(wk::TextArea{"Message"}, "");
    (*area.try_write())->when_submitted = kCallback;
    (*p.panel.try_write())->widgets = {box, area};
    frames(3);
    const std::pair<std::string, ModIndex> sent{"when_submitted", 3};

    click(field("Name"));
    frame({ui::gui::input::Text{"Ada"}});
    EXPECT_EQ((*box.try_read())->text, "Ada");
    frame({key(ImGuiKey_Enter, true)});
    frame({key(ImGuiKey_Enter, false)});
    frames(2);
    EXPECT_THAT(queued(), ElementsAre(sent));

    // Leaving the box by a click elsewhere sends nothing.
    world.callback_queue.clear();
    click(field("Name"));
    frame({ui::gui::input::Text{"!"}});
    // This click also gives the area the keyboard, so the "hi" typed next goes there.
    click(field("Message"));
    EXPECT_TRUE(world.callback_queue.empty());

    frame({ui::gui::input::Text{"hi"}});
    // Two full Enter presses arrive in one frame. They must send once, and neither may leave a
    // line break in the text or empty it.
    frame({key(ImGuiKey_Enter, true), key(ImGuiKey_Enter, false), key(ImGuiKey_Enter, true), key(ImGuiKey_Enter, false)});
    frames(4);
    EXPECT_EQ((*area.try_read())->text, "hi");
    EXPECT_THAT(queued(), ElementsAre(sent));

    world.callback_queue.clear();
    // The third flag is shift. It goes down before Enter and comes up after Enter's release, so
    // both halves of the key count as Shift+Enter: the text gains a line break and the queue stays
    // empty.
    const ui::gui::Modifiers shift{false, false, true, false, false};
    frame({ui::gui::input::ModifiersChanged{shift}, ui::gui::input::Key{ImGuiKey_Enter, true, false, shift}});
    frame({ui::gui::input::Key{ImGuiKey_Enter, false, false, shift}, ui::gui::input::ModifiersChanged{{}}});
    frame({ui::gui::input::Text{"there"}});
    frames(2);
    EXPECT_EQ((*area.try_read())->text, "hi\nthere");
    EXPECT_TRUE(world.callback_queue.empty());
}

// Keys typed faster than the frames come: the toolkit hands on one key a frame, and Enter waits
// behind the letters typed before it, so the area sends all of them.
TEST_F(PanelFrames, AnAreaSendsOnlyOnceWhatWasTypedBeforeEnterHasArrived) {
    PanelEntry& p = panel("Typing", 3);
    const auto area = host_widget(wk::TextArea{"Message"}, "");
    (*area.try_write())->when_submitted = kCallback;
    (*p.panel.try_write())->widgets = {area};
    frames(3);
    click(field("Message"));
    std::vector<ui::gui::GuiInputEvent> typed;
    for (const auto& [k, text] : {std::pair{ImGuiKey_G, "g"}, {ImGuiKey_O, "o"}}) {
        typed.push_back(key(k, true));
        typed.push_back(ui::gui::input::Text{text});
        typed.push_back(key(k, false));
    }
    typed.push_back(key(ImGuiKey_Enter, true));
    typed.push_back(key(ImGuiKey_Enter, false));
    frame(typed);
    std::string sent;
    // Each pass notes the text before running a frame, so when the loop ends sent holds the text
    // as it stood just before the frame that queued the callback. Had Enter overtaken the letters,
    // it would be empty or "g". Ten frames bound the wait.
    for (int i = 0; i < 10 && world.callback_queue.empty(); ++i) {
        sent = (*area.try_read())->text;
        frame();
    }
    EXPECT_EQ(sent, "go");
    frames(3);
    EXPECT_EQ((*area.try_read())->text, "go");
    EXPECT_THAT(queued(), ElementsAre(std::pair<std::string, ModIndex>{"when_submitted", 3}));
}

// The assistant empties its area when it sends; the player goes on typing there.
TEST_F(PanelFrames, ABoxInUseShowsTheTextAScriptGaveItAndKeepsTheTyping) {
    PanelEntry& p = panel("Typing", 3);
    const auto box = host_widget(wk::TextBox{"Name"}, "");
    const auto area = host_widget(wk::TextArea{"Message"}, "");
    (*p.panel.try_write())->widgets = {box, area};
    frames(3);
    for (const auto& [widget, hint] : {std::pair{box, "Name"}, {area, "Message"}}) {
        click(field(hint));
        frame({ui::gui::input::Text{"first"}});
        frames(2);
        ASSERT_EQ((*widget.try_read())->text, "first") << hint;
        (*widget.try_write())->text = "";
        frames(2);
        // No click comes between, so the box still has the keyboard. An ImGui text field being
        // edited keeps a buffer of its own; unless that is reloaded from the emptied widget, the
        // result here would be "firstnext".
        frame({ui::gui::input::Text{"next"}});
        frames(2);
        EXPECT_EQ((*widget.try_read())->text, "next") << hint;
    }
}

TEST_F(PanelFrames, PickingAChoiceSetsTheTextAndQueuesNothing) {
    PanelEntry& p = panel("Choices", 1);
    const auto choice = add(p, wk::ChoiceButton{{"Run", "Test"}}, "Run");
    frames(3);
    // The part that opens the list is found by its accessibility label; the button's own label is
    // the current choice, "Run".
    click("Choose what this button does");
    frames(2);
    click("Test");
    EXPECT_EQ((*choice.try_read())->text, "Test");
    EXPECT_TRUE(world.callback_queue.empty());
    frames(2);
    // The list has closed and "Test" is now the button's own label, so the same click that chose
    // before runs the callback.
    click("Test");
    EXPECT_THAT(queued(), ElementsAre(std::pair<std::string, ModIndex>{"when_clicked", 1}));
}

TEST_F(PanelFrames, RowsOfTheLayout) {
    PanelEntry& p = panel("Rows", 1);
    add(p, wk::TextBox{"Search"}, "");
    const auto go = add(p, wk::Button{}, "Go");
    (*go.try_write())->in_line = true;
    for (const char* name : {"One", "Two", "Three"}) (*add(p, wk::Button{}, name).try_write())->tab = true;
    const auto both = add(p, wk::Button{}, "Both");
    {
        // Both flags are set under one write lock, which the block releases before the frames
        // draw: a widget still locked would be skipped.
        const auto w = both.try_write();
        (*w)->pinned = (*w)->top = true;
    }
    const auto pinned = add(p, wk::Button{}, "Pinned");
    (*pinned.try_write())->pinned = true;
    frames(4);

    // The box has no text to find it by, so its placeholder is used. If it isn't there, the zeros
    // returned make the width check below fail.
    const auto search = [&] {
        for (const auto& [id, n] : tree->nodes)
            if (n.placeholder == "Search") return *n.bounds;
        return std::array<float, 4>{};
    }();
    const auto button = *node("Go").bounds;
    // One row: the button against the right edge, the box filling the width to its left.
    EXPECT_LT(std::abs((search[1] + search[3]) / 2 - (button[1] + button[3]) / 2), 2.0f);
    EXPECT_LT(search[2], button[0]);
    EXPECT_GT(search[2] - search[0], 200.0f);
    const auto one = *node("One").bounds, two = *node("Two").bounds, three = *node("Three").bounds;
    EXPECT_EQ(one[1], two[1]);
    EXPECT_EQ(two[1], three[1]);
    EXPECT_LT(one[2], two[0]);
    // Pinned and top: in the top bar, above everything; pinned only: at the bottom.
    ASSERT_EQ(nodes("Both").size(), 1u);
    EXPECT_LT(node("Both").bounds->at(3), search[1]);
    EXPECT_GT(node("Pinned").bounds->at(1), three[3]);
}

TEST_F(PanelFrames, AFocusRequestIsUsedOnce) {
    PanelEntry& p = panel("Focus", 1);
    add(p, wk::Label{}, "label");
    add(p, wk::TextBox{"Name"}, "");
    (*p.panel.try_write())->focus = 1;
    // 1 is the text box's index in the panel's widget list, the label being 0. The request is
    // cleared in this frame, and the keyboard is checked one frame later, as ImGui applies a focus
    // request in the frame that follows it.
    frame();
    EXPECT_FALSE((*p.panel.try_read())->focus);
    frame();
    EXPECT_TRUE(gui.wants_keyboard());
    // Even a request for nothing that is drawn goes.
    (*p.panel.try_write())->focus = 9;
    frame();
    EXPECT_FALSE((*p.panel.try_read())->focus);
}

TEST_F(PanelFrames, TwoModsPanelsOfOneTitleAreTwoWindowsAndARenameKeepsThePlace) {
    add(panel("Tools", 1), wk::Label{}, "first");
    add(panel("Tools", 2), wk::Label{}, "second");
    frames(3);
    ASSERT_EQ(nodes("Tools").size(), 0u);  // windows carry no bounds; count them by label
    int windows = 0;
    for (const auto& [id, n] : tree->nodes) windows += n.role == ui::gui::Role::Window && n.label == "Tools";
    EXPECT_EQ(windows, 2);
    // Compared exactly after the rename: a window keyed by its title would then be a new one and
    // could open elsewhere.
    const auto before = *node("first").bounds;
    (*world.panels[0].panel.try_write())->title = "Renamed";
    frames(2);
    EXPECT_EQ(*node("first").bounds, before);

    // By title, the earlier entry's panel.
    body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({300, 300});
        ImGui::Begin("editor region");
        // The panel renamed above is still found as "Tools", ahead of the second entry. It is
        // closed just below, so drawing it here must open it again, and its label must show once:
        // in this region and not in a window of its own as well.
        modui::draw_panel_by_title(world, "Tools", kHighlight);
        ImGui::End();
    };
    (*world.panels[0].panel.try_write())->open = false;
    frames(2);
    EXPECT_EQ(nodes("first").size(), 1u);
    EXPECT_TRUE((*world.panels[0].panel.try_read())->open);
}

TEST_F(PanelFrames, TheCloseButtonClosesThePanel) {
    PanelEntry& p = panel("Closing", 1);
    frame();
    ImGui::SetCurrentContext(gui.toolkit());
    ImGuiWindow* window = nullptr;
    // ImGui hashes a window name from "###" on, so the title before it can change without changing
    // the window. Child windows carry their parent's name as a prefix and are left out.
    for (ImGuiWindow* w : gui.toolkit()->Windows)
        if (std::string_view(w->Name).starts_with("Closing###") && !(w->Flags & ImGuiWindowFlags_ChildWindow)) window = w;
    ASSERT_NE(window, nullptr);
    // The window opens 8 points in from the area's top-right corner.
    EXPECT_EQ(window->Pos.x, 800 - 8 - 360);
    EXPECT_EQ(window->Pos.y, 8);
    const ImRect close = window->TitleBarRect();
    // The point is worked out from the title bar: the frame padding and 6 points in from its right
    // edge, at half its height.
    click(ImVec2{close.Max.x - ImGui::GetStyle().FramePadding.x - 6, close.GetCenter().y});
    EXPECT_FALSE((*p.panel.try_read())->open);
}

TEST_F(PanelFrames, CodeOfTwelveLinesStartsOpenAndOfThirteenClosed) {
    PanelEntry& p = panel("Code", 1);
    std::string twelve, thirteen;
    // Each line ends in a line break, and the last break doesn't start a thirteenth line; adding
    // "last" without a break does. The "Copy" button stands for an open section, as a closed one
    // doesn't show it.
    for (int i = 0; i < 12; ++i) twelve += "line\n";
    thirteen = twelve + "last";
    add(p, wk::Code{"rune"}, twelve);
    frames(2);
    EXPECT_EQ(nodes("Copy").size(), 1u);
    (*p.panel.try_write())->widgets.clear();
    add(p, wk::Code{"rune"}, thirteen);
    frames(2);
    EXPECT_TRUE(nodes("Copy").empty());
    EXPECT_EQ(modui::code_line_count(""), 0u);
    EXPECT_EQ(modui::code_line_count(twelve), 12u);
    EXPECT_EQ(modui::code_line_count(thirteen), 13u);
}

TEST_F(PanelFrames, WidgetsAndPanelsInUseAreSkippedForTheFrame) {
    PanelEntry& p = panel("Busy", 1);
    const auto held = add(p, wk::Label{}, "held");
    add(p, wk::Label{}, "free");
    {
        // Holding the read lock keeps the drawing from getting the widget, which it must then
        // skip; waiting for a lock that this test holds would hang.
        const auto reading = held.try_read();
        frames(2);
        EXPECT_TRUE(nodes("held").empty());
        EXPECT_EQ(nodes("free").size(), 1u);
    }
    {
        // With the panel itself held, its widgets go too, the free one included. Both locks are
        // released at the ends of their blocks, and the held label is back in the next frames.
        const auto panel_held = p.panel.try_read();
        frames(2);
        EXPECT_TRUE(nodes("free").empty());
    }
    frames(2);
    EXPECT_EQ(nodes("held").size(), 1u);

    // A value that is no Widget draws nothing and queues nothing.
    std::vector<QueuedCallback> callbacks;
    modui::WidgetDrawContext context{"saves", callbacks, kHighlight};
    body = [&] {
        ImGui::Begin("direct");
        // draw_widget takes a script value of any type, so a string and a number are handed to it
        // directly here; both must pass by without a crash.
        modui::draw_widget(1, 0, rune::make_string("not a widget"), true, context);
        modui::draw_widget(1, 1, rune::Value::i64(3), true, context);
        ImGui::End();
    };
    frames(2);
    EXPECT_TRUE(callbacks.empty());
}

TEST(ImageFit, NeverLargerThanItsPixelsNorThanTheBox) {
    // The expected sizes fit a box 420 wide and 236 high, narrowed to the available width, and
    // keep the proportions: 640 x 320 is scaled by 420 / 640 to 420 x 210, or by 200 / 640 to 200
    // x 100 when 200 points are available, and 320 x 640 by 236 / 640 to 118 x 236. A 50 x 20
    // image isn't enlarged, and a width of 0 gives 0 x 0.
    struct Case {
        int w, h;
        float available;
        std::pair<float, float> size;
    };
    // 100 x 50 and 200 x 400 files become 640 x 320 and 320 x 640 textures.
    for (const Case& c : {Case{640, 320, 600, {420, 210}}, Case{640, 320, 200, {200, 100}},
                          Case{320, 640, 600, {118, 236}}, Case{50, 20, 600, {50, 20}}, Case{0, 10, 600, {0, 0}}}) {
        const auto [w, h] = modui::image_fit(c.w, c.h, c.available);
        EXPECT_NEAR(w, c.size.first, 0.01) << c.w << "x" << c.h << " in " << c.available;
        EXPECT_NEAR(h, c.size.second, 0.01) << c.w << "x" << c.h << " in " << c.available;
    }
}

TEST_F(PanelFrames, TheAccessibilityTreeShowsCardsTilesTabsAndEveryLabel) {
    PanelEntry& p = panel("Described", 1);
    add(p, wk::Card{"What it is"}, "A card");
    add(p, wk::Tile{"A **fine** tile.", std::nullopt}, "A tile");
    const auto tab = add(p, wk::Button{}, "Tab");
    {
        const auto w = tab.try_write();
        (*w)->tab = (*w)->selected = true;
    }
    add(p, wk::Label{}, "same");
    add(p, wk::Label{}, "same");
    frames(2);
    std::vector<ui::gui::AccessNode> cards = nodes("A card");
    std::erase_if(cards, [](const ui::gui::AccessNode& n) { return n.role != ui::gui::Role::Button; });
    ASSERT_EQ(cards.size(), 1u);
    const ui::gui::AccessNode card = cards.front();
    EXPECT_EQ(card.role, ui::gui::Role::Button);
    EXPECT_EQ(card.description, "What it is");
    const ui::gui::AccessNode tile = node("A tile");
    EXPECT_EQ(tile.role, ui::gui::Role::Button);
    EXPECT_EQ(tile.description, "A fine tile.");
    EXPECT_EQ(node("Tab").selected, true);
    // Two labels of one text are two nodes, though the panel's list has scrolled them out of
    // view, where they have no box.
    std::size_t same = 0;
    for (const auto& [id, described] : tree->nodes)
        if (described.label == "same") {
            ++same;
            EXPECT_FALSE(described.bounds);
        }
    EXPECT_EQ(same, 2u);
}

TEST(TileSize, FromTheAreaWidth) {
    // The picture's height is 9/16 of the width, held between 135 and 210: 300 gives 168.75, 480
    // would give 270 and is cut to 210, and 200 would give 112.5 and is raised to 135. An area of
    // NaN gives the same size as one that is too narrow.
    struct Case {
        float area, width, picture;
    };
    for (const Case& c : {Case{300, 300, 168.75f}, Case{480, 480, 210}, Case{1100, 266, 149.625f},
                          Case{1000, 320, 180}, Case{150, 200, 135}, Case{NAN, 200, 135}}) {
        const modui::TileSize size = modui::tile_size(c.area, false, true);
        EXPECT_NEAR(size.width, c.width, 0.01) << c.area;
        EXPECT_NEAR(size.picture, c.picture, 0.01) << c.area;
        EXPECT_NEAR(size.height, c.picture + 78, 0.01) << c.area;
    }
    // With the flags the other way round, the part under the picture is 18 + 42 = 60 high instead
    // of 78.
    EXPECT_NEAR(modui::tile_size(300, true, false).height, 168.75f + 18 + 42, 0.01);
}

TEST(TilePlaceholder, HashedHueAndTheFullUpperCaseInitial) {
    EXPECT_EQ(modui::placeholder_initial(""), "?");
    // The initial is a whole character, not a byte, and takes the full Unicode upper case, which
    // for this letter is two letters long.
    EXPECT_EQ(modui::placeholder_initial("\u00DFpiel"), "SS");
    EXPECT_EQ(modui::placeholder_initial("\u00E9t\u00E9"), "\u00C9");
    // 7 mod 360: a red with a little green, at value 0.45 (linear) shown as sRGB.
    const ui::gui::Color32 empty = modui::placeholder_color("");
    EXPECT_EQ(empty.a, 255);
    EXPECT_GT(empty.r, empty.g);
    EXPECT_GT(empty.g, empty.b);
    EXPECT_NEAR(empty.r, 180, 2);  // 0.45 linear is 180 of 255 in sRGB
    EXPECT_EQ(modui::placeholder_color("Moon"), modui::placeholder_color("Moon"));
    EXPECT_NE(modui::placeholder_color("Moon"), modui::placeholder_color("Sun"));
}

TEST(TileEntries, PlayRecommendAndTheRest) {
    using rune::Value;
    const auto text = [](const char* t) { return rune::make_string(t); };
    // The number is passed over as it is no string, and "Install" isn't listed among the others
    // though it isn't returned as play either.
    const modui::TileEntries e =
        modui::tile_entries(rune::make_vec({text("Play"), Value::i64(3), text("Remove your recommendation"), text("Share"),
                                            text("Install")}));
    EXPECT_EQ(e.play, "Play");
    EXPECT_EQ(e.recommend, "Remove your recommendation");
    EXPECT_THAT(e.others, ElementsAre("Share"));
    const modui::TileEntries none = modui::tile_entries(Value::i64(4));
    EXPECT_FALSE(none.play);
    EXPECT_TRUE(none.others.empty());
    // The split is at the last separator, so a title may hold a handle of its own.
    const auto [title, space] = modui::split_namespace("Moon \u00B7 @a \u00B7 @sky");
    EXPECT_EQ(title, "Moon \u00B7 @a");
    EXPECT_EQ(space, "sky");
}

class TileFrames : public PanelFrames {
protected:
    // Adds a tile whose menu is a list of script strings and whose choice is reported through
    // when_chosen. The write locks taken on the way last for one statement, so the tile returned
    // is free to be drawn.
    rune::Shared<Widget> tile(PanelEntry& p, std::string text, std::vector<std::string> menu) {
        std::vector<rune::Value> entries;
        for (const std::string& m : menu) entries.push_back(rune::make_string(m));
        const auto t = add(p, wk::Tile{"", std::nullopt}, std::move(text));
        (*t.try_write())->menu = rune::make_vec(std::move(entries));
        (*t.try_write())->when_chosen = kCallback;
        return t;
    }
    std::string chosen(const rune::Shared<Widget>& t) const { return (*t.try_read())->chosen; }
};

TEST_F(TileFrames, ButtonsLinkAndMenuPickEntries) {
    PanelEntry& p = panel("Tiles", 4);
    const auto t = tile(p, "Moon \u00B7 @sky", {"Play", "Remove your recommendation", "Share", "More from @sky"});
    frames(3);
    // A filled heart, a play button and a menu of the other entries only.
    click("Play");
    EXPECT_EQ(chosen(t), "Play");
    EXPECT_THAT(queued(), ElementsAre(std::pair<std::string, ModIndex>{"when_chosen", 4}));
    click("Remove your recommendation");
    EXPECT_EQ(chosen(t), "Remove your recommendation");
    const auto b = *node("Moon \u00B7 @sky").bounds;
    // The link is clicked by position: the tile's top, the picture's height, then 10 + 24 points
    // down into the text under it. It picks the menu's "More from @sky" entry.
    const float link_y = b[1] + modui::tile_size(b[2] - b[0], true, false).picture + 10 + 24;
    click(ImVec2{b[0] + 20, link_y});
    EXPECT_EQ(chosen(t), "More from @sky");
    click("More actions");
    frames(2);
    // One node each: the tile's own play button and heart, not repeated in the open menu.
    EXPECT_EQ(nodes("Play").size(), 1u);
    EXPECT_TRUE(nodes("Remove your recommendation").size() == 1u);
    click("Share");
    EXPECT_EQ(chosen(t), "Share");
    frames(2);
    EXPECT_TRUE(nodes("Share").empty());  // the menu closed
}

// A hand that moves onto a card or a tile's picture and presses at once: the press arrives in
// the frame that also brings the pointer there.
TEST_F(TileFrames, APressThatComesWithThePointerOpensACardOrATilesPicture) {
    PanelEntry& p = panel("Tiles", 4);
    const auto card = add(p, wk::Card{""}, "A card");
    (*card.try_write())->when_clicked = kCallback;
    const auto t = tile(p, "Moon", {"Play"});
    (*t.try_write())->when_clicked = kCallback;
    frames(3);
    std::vector<ui::gui::AccessNode> cards = nodes("A card");
    std::erase_if(cards, [](const ui::gui::AccessNode& n) { return n.role != ui::gui::Role::Button; });
    ASSERT_EQ(cards.size(), 1u);
    const auto c = *cards.front().bounds;
    const auto m = *node("Moon").bounds;
    // Away from both first, then into the card's middle and the top of the tile's picture.
    for (const ImVec2 at : {ImVec2{(c[0] + c[2]) / 2, (c[1] + c[3]) / 2}, ImVec2{(m[0] + m[2]) / 2, m[1] + 20}}) {
        world.callback_queue.clear();
        // The pointer is parked in the corner for one frame, so the target wasn't hovered before;
        // the press then shares a frame with the move.
        frame({ui::gui::input::PointerMoved{1, 1}});
        frame({ui::gui::input::PointerMoved{at.x, at.y},
               ui::gui::input::PointerButtonEvent{at.x, at.y, ui::gui::PointerButton::Primary, true, {}}});
        frame({ui::gui::input::PointerButtonEvent{at.x, at.y, ui::gui::PointerButton::Primary, false, {}}});
        frame();
        EXPECT_THAT(queued(), ElementsAre(std::pair<std::string, ModIndex>{"when_clicked", 4})) << at.x << "," << at.y;
    }
    EXPECT_EQ(chosen(t), "") << "the picture is not the play button";
}

TEST_F(TileFrames, AOneEntryMenuHasOnlyAHeartAndAnUnlistedLinkDoesNothing) {
    PanelEntry& p = panel("Tiles", 4);
    const auto t = tile(p, "Moon \u00B7 @sky", {"Recommend to others"});
    frames(3);
    EXPECT_TRUE(nodes("Play").empty());
    EXPECT_TRUE(nodes("More actions").empty());
    const auto b = *node("Moon \u00B7 @sky").bounds;
    // A right click on the picture has no other entries to show a menu for, and the link's entry
    // "More from @sky" isn't in this menu, so neither may choose anything.
    click(ImVec2{(b[0] + b[2]) / 2, b[1] + 40}, ui::gui::PointerButton::Secondary);
    const float link_y = b[1] + modui::tile_size(b[2] - b[0], true, false).picture + 10 + 24;
    click(ImVec2{b[0] + 20, link_y});
    EXPECT_EQ(chosen(t), "");
    EXPECT_TRUE(world.callback_queue.empty());
}

TEST_F(TileFrames, ADisabledTileIgnoresClicksAndASecondMenuClosesTheFirst) {
    PanelEntry& p = panel("Tiles", 4);
    const auto off = tile(p, "Off", {"Play", "Hide"});
    {
        const auto w = off.try_write();
        (*w)->enabled = false;
        (*w)->when_clicked = kCallback;
    }
    const auto a = tile(p, "A", {"Open A"});
    const auto b = tile(p, "B", {"Open B"});
    frames(3);
    // The window is spread over the whole 800 x 600 area to bring the three tiles into view; a
    // node scrolled out of view has no bounds to click.
    move_window("Tiles", {0, 0}, ImVec2{800, 600});
    click("Play");
    click(centre("Off"));
    for (const auto& [id, n] : tree->nodes)
        if (n.label == "More actions" && !n.enabled) click(ImVec2{((*n.bounds)[0] + (*n.bounds)[2]) / 2, ((*n.bounds)[1] + (*n.bounds)[3]) / 2});
    frames(2);
    EXPECT_TRUE(nodes("Hide").empty());
    EXPECT_EQ(chosen(off), "");
    EXPECT_TRUE(world.callback_queue.empty());

    // The tiles' menu buttons in order: the disabled one, then A's and B's.
    std::vector<ImVec2> menus;
    for (const auto& [id, n] : tree->nodes)
        if (n.label == "More actions" && n.enabled)
            menus.push_back({((*n.bounds)[0] + (*n.bounds)[2]) / 2, ((*n.bounds)[1] + (*n.bounds)[3]) / 2});
    ASSERT_EQ(menus.size(), 2u);
    click(menus[0]);
    frames(2);
    EXPECT_EQ(nodes("Open A").size(), 1u);
    // One click has to do both: close A's open menu and open B's.
    click(menus[1]);
    frames(2);
    EXPECT_TRUE(nodes("Open A").empty());
    EXPECT_EQ(nodes("Open B").size(), 1u);
}

}  // namespace

// A tool panel is painted under its mod's memory budget as a screen is: one whose painting
// grows the toolkit's memory past what the budget has left is stopped, draws nothing, and
// fails its mod with the budget's message; another mod's panel draws on.
TEST_F(PanelFrames, APanelPaintedPastItsModsBudgetFailsThatModAlone) {
    add(panel("Calm", 1), wk::Button{}, "Go");
    add(panel("Wall", 5), wk::TextBox{"Name"}, std::string(200'000, 'w'));  // its glyphs reserved at once
    // 3,000,000 less the 2,000,000 already kept by mod 5 leaves 1,000,000 bytes for painting its
    // panel. The message checked below names the whole limit, not what was left.
    world.mod_memory_budget = 3'000'000;
    world.memory_kept[5] = 2'000'000;
    frames(3);  // the mod manager would have unloaded the mod after the first
    // One failure a frame, since the panel goes on being painted here; the first two are erased to
    // compare the last.
    ASSERT_EQ(world.mod_failures.size(), 3u);
    world.mod_failures.erase(world.mod_failures.begin(), world.mod_failures.begin() + 2);
    EXPECT_EQ(world.mod_failures[0],
              (std::pair<ModIndex, std::string>{
                  5, "error in panel Wall: Out of memory: script values exceeded the limit of `3000000` bytes"}));
    EXPECT_EQ(nodes("Go").size(), 1u);
    for (const auto& [id, n] : tree->nodes) EXPECT_NE(n.label, "Wall") << "its window draws nothing";
    // Drawn by title in another window's region, its drawing there is cut back alone.
    world.mod_failures.clear();
    // The after values start at -1, so the comparisons fail if the drawing never returns to this
    // body.
    int vertices_before = 0, vertices_after = -1, ids_before = 0, ids_after = -1;
    bool in_region = false;
    body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({300, 300});
        ImGui::Begin("editor region");
        ImGui::Text("before");
        ImGuiWindow* region = ImGui::GetCurrentWindow();
        vertices_before = region->DrawList->VtxBuffer.Size;
        ids_before = region->IDStack.Size;
        modui::draw_panel_by_title(world, "Wall", kHighlight);
        // A panel stopped midway may have windows and ids still open: the region must be current
        // again, and its vertex count and id stack back at the sizes noted before, or the "after"
        // text and End would act on the wrong window.
        in_region = ImGui::GetCurrentWindow() == region;
        vertices_after = region->DrawList->VtxBuffer.Size;
        ids_after = region->IDStack.Size;
        ImGui::Text("after");
        ImGui::End();
    };
    frames(2);
    ASSERT_FALSE(world.mod_failures.empty());
    for (const auto& [owner, message] : world.mod_failures) EXPECT_EQ(owner, 5u) << message;
    EXPECT_TRUE(in_region);
    EXPECT_EQ(vertices_after, vertices_before);
    EXPECT_EQ(ids_after, ids_before);
}
