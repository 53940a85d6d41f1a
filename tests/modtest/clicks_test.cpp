// Clicking panel widgets and screen elements by text, and the texts a test can read.
#include <gtest/gtest.h>

#include "engine/world/clicks.h"
#include "engine/world/ui_objects.h"
#include "panel_objects.h"
#include "rune/native.h"
#include "script_host.h"

namespace {

using namespace engine::world;
namespace wk = widget_kind;

rune::Shared<Widget> widget(WidgetKind kind, std::string text, int64_t handler) {
    return host_widget(std::move(kind), std::move(text), rune::Value::i64(handler));
}

Panel with_widgets(std::vector<rune::Shared<Widget>> widgets) {
    Panel panel;
    panel.open = true;
    panel.widgets = std::move(widgets);
    return panel;
}

// The handler values queued by a click, with their owners.
std::vector<std::pair<ModIndex, int64_t>> queued(const World& world) {
    std::vector<std::pair<ModIndex, int64_t>> out;
    for (const QueuedCallback& entry : world.callback_queue) {
        EXPECT_EQ(entry.handler, "when_clicked");
        out.emplace_back(entry.owner, entry.callback.tag() == rune::Tag::I64 ? entry.callback.as_i64() : -1);
    }
    return out;
}

World with_panels() {
    World world;
    world.panels.push_back(host_panel("first", 3,
                                      with_widgets({widget(wk::Button{}, "Play", 1), widget(wk::Card{}, "Play again", 2),
                                                    widget(wk::Checkbox{}, "Sound on", 3),
                                                    widget(wk::Label{}, "Score", 4)})));
    world.panels.push_back(host_panel(
        "second", 4,
        with_widgets({widget(wk::Tile{}, "Play later", 5), widget(wk::ChoiceButton{{"Easy", "Hard", "Harder"}}, "Easy", 6),
                      widget(wk::Code{}, "fn main() {}", 7)})));
    return world;
}

}  // namespace

TEST(ClickTarget, PanelWidgetsByTextBeginning) {
    struct Case {
        const char* text;
        std::vector<std::pair<ModIndex, int64_t>> queued;
    } cases[] = {
        {"Play", {{3, 2}}},      // the last matching widget of the first panel that has one
        {"Play l", {{4, 5}}},    // a later panel when the earlier has none
        {"", {{3, 2}}},          // the empty text begins every text
        {"Har", {{4, 6}}},       // a choice button's choice
        {"Sound", {}},           // checkboxes are not clicked
        {"Score", {}},           // nor labels
        {"fn main", {}},         // nor code
    };
    for (const Case& c : cases) {
        World world = with_panels();
        EXPECT_EQ(click_target(world, c.text), !c.queued.empty()) << c.text;
        EXPECT_EQ(queued(world), c.queued) << c.text;
    }
}

TEST(ClickTarget, AChoiceButtonSwitchesToTheFirstChoiceThatBeginsWithTheText) {
    World world = with_panels();
    const auto choice = [&] { return (*(*world.panels[1].panel.try_read())->widgets[1].try_read())->text; };
    ASSERT_TRUE(click_target(world, "Har"));
    EXPECT_EQ(choice(), "Hard");
    ASSERT_TRUE(click_target(world, "Eas"));
    EXPECT_EQ(choice(), "Easy");
}

TEST(ClickTarget, AWidgetOrPanelHeldElsewhereIsSkipped) {
    World world = with_panels();
    {
        const auto panel = world.panels[0].panel.try_read();
        const auto held = (*panel)->widgets[1].try_read();
        EXPECT_TRUE(click_target(world, "Play"));
        EXPECT_EQ(queued(world), (std::vector<std::pair<ModIndex, int64_t>>{{3, 1}}));
    }
    world.callback_queue.clear();
    const auto held = world.panels[0].panel.try_write();
    EXPECT_TRUE(click_target(world, "Play"));
    EXPECT_EQ(queued(world), (std::vector<std::pair<ModIndex, int64_t>>{{4, 5}}));
    EXPECT_EQ(panel_text(world), (std::vector<std::string>{"Play later", "Easy", "CODE fn main() {}"}));
}

namespace {

// Screens as mods build them; each function runs as the mod the test sets as current.
const char* const kScreens = R"(
pub fn closed_screen() {
    let screen = ui::screen("closed");
    screen.root.button("Music box").when_clicked = 10;
    screen.root.text = "Closed";
}
pub fn open_screen() {
    let screen = ui::screen("menu");
    screen.open = true;
    let column = screen.root.column();
    column.text = "Menu";
    column.toggle("Music").id = "music";
    let hidden = column.button("Play secretly");
    hidden.id = "secret";
    hidden.visible = false;
    let off = column.button("Quit");
    off.enabled = false;
    off.when_clicked = 8;
    let labelled = column.text("");
    labelled.label = "Options";
    labelled.when_clicked = 9;
}
pub fn text_screen() {
    let screen = ui::screen("texts");
    screen.open = true;
    let column = screen.root.column();
    column.text = "Menu";
    column.text("Hidden").visible = false;
    column.text("");
    column.button("Start");
}
pub fn music_on() { ui::screen("menu").get("music").checked }
)";

void build_as(ScriptHost& script, World& world, ModIndex mod, const char* function) {
    world.current_mod = mod;
    ASSERT_TRUE(script.call(world, function));
}

}  // namespace

TEST(ClickTarget, OpenScreensAreTheFallback) {
    ScriptHost script(kScreens);
    World world = with_panels();
    build_as(script, world, 5, "closed_screen");
    build_as(script, world, 6, "open_screen");
    const auto music_on = [&] {
        world.current_mod = 6;
        auto on = script.call(world, "music_on");
        return on && on->tag() == rune::Tag::Bool && on->as_bool();
    };

    EXPECT_TRUE(click_target(world, "#music"));  // by id; a toggle without a handler still counts
    EXPECT_TRUE(music_on());
    EXPECT_TRUE(world.callback_queue.empty());
    EXPECT_TRUE(click_target(world, "Music"));  // by text; the closed screen is not looked at
    EXPECT_FALSE(music_on());
    EXPECT_TRUE(click_target(world, "Opt"));  // by label
    EXPECT_EQ(queued(world), (std::vector<std::pair<ModIndex, int64_t>>{{6, 9}}));
    EXPECT_FALSE(click_target(world, "Quit"));        // disabled
    EXPECT_FALSE(click_target(world, "#secret"));     // hidden
    EXPECT_FALSE(click_target(world, "Menu"));        // not clickable
    EXPECT_TRUE(click_target(world, "Play"));         // panels come first
}

TEST(PanelText, PanelsThenVisibleTextsOfOpenScreens) {
    World empty;
    EXPECT_TRUE(panel_text(empty).empty());

    ScriptHost script(kScreens);
    World world = with_panels();
    build_as(script, world, 0, "text_screen");
    build_as(script, world, 0, "closed_screen");
    (*world.panels[0].panel.try_write())->widgets.push_back(widget(wk::Label{}, "", 0));
    EXPECT_EQ(panel_text(world), (std::vector<std::string>{"Play", "Play again", "Sound on", "Score", "", "Play later",
                                                           "Easy", "CODE fn main() {}", "Menu", "Start"}));
}
