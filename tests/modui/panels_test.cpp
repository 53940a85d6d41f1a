// Tool panels and corner buttons as scripts make them, seen from the World: one panel per
// (mod, key title), what a removed mod leaves, the payloads the Panel methods store (pictures
// resolved once), focus requests by identity, and field writes that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/world/panels.h"
#include "engine/world/ui_objects.h"
#include "rune/value_helpers.h"
#include "script_host.h"

using namespace engine::world;
namespace fs = std::filesystem;
namespace wk = widget_kind;

namespace {

// The tests call these functions by name and count on their order. `pictures` adds a tile and then
// an image for each text. `focus_cases` makes "Focus" before "Other", so it is the first panel
// listed, and adds the label before the box, so the box is at position 1; its result lists panel,
// box, the other panel's box and the corner button.
const char* const kScript = R"(
pub fn open_tools() { ui::panel("Tools").open = true; }
pub fn tools_open() { ui::panel("Tools").open }
pub fn tools_widgets() { let p = ui::panel("Tools"); p.label("one"); p.button("two"); }
pub fn corner() { ui::screen_button("Map"); }
pub fn pictures(texts) {
    let p = ui::panel("Pictures");
    for text in texts { p.tile("T", text, "details"); p.image(text); }
}
pub fn payloads() {
    let p = ui::panel("Payloads");
    p.text_box("Name");
    p.text_area("Message");
    p.card("Title", "What it is");
    p.code("let x = 1;", "klingon");
    p.choice_button([(), "a", 3, "b"]);
}
pub fn focus_cases() {
    let p = ui::panel("Focus");
    let other = ui::panel("Other").text_box("elsewhere");
    let corner = ui::screen_button("Corner");
    p.label("label");
    let box = p.text_box("name");
    p.focus(box);
    [p, box, other, corner]
}
pub fn focus(p, w) { p.focus(w); }
pub fn clear(p) { p.clear(); }
pub fn set_visible(w, value) { w.visible = value; }
pub fn set_chosen(w, value) { w.chosen = value; }
pub fn visible(w) { w.visible }
)";

// Sets the folders so that the running mod counts as built in, without which `ui::panel` refuses.
// Calls run as mod 0 until a test changes `current_mod`.
struct Fixture {
    ScriptHost script{kScript};
    World world;
    Fixture() {
        world.folders.mods = "/data/mods";
        world.folders.running_parent = "/data/mods/@morvic";
        world.folders.running_mod = "/data/mods/@morvic/tools";
    }
    // For calls that should succeed: an error fails the test with the script's message, and an
    // empty value is returned so the test can go on. Calls expected to be refused go through
    // `try_call`, which hands the error back.
    rune::Value call(std::string_view f, std::vector<rune::Value> args = {}) {
        auto result = script.call(world, f, std::move(args));
        EXPECT_TRUE(result) << f << ": " << (result ? "" : result.error());
        return result ? *result : rune::Value();
    }
    std::expected<rune::Value, std::string> try_call(std::string_view f, std::vector<rune::Value> args) {
        return script.call(world, f, std::move(args));
    }
    // Refers to the live panel, not a copy, so a reference kept across script calls shows what
    // they changed; the focus test depends on that. Positions follow the world's list and shift
    // when a mod is removed.
    const Panel& panel(std::size_t at) const { return **world.panels.at(at).panel.try_read(); }
    const Widget& widget(std::size_t panel_at, std::size_t at) const {
        return **panel(panel_at).widgets.at(at).try_read();
    }
};

rune::Value texts(std::vector<std::string> items) {
    std::vector<rune::Value> values;
    for (std::string& item : items) values.push_back(rune::make_string(std::move(item)));
    return rune::make_vec(std::move(values));
}

}  // namespace

TEST(Panels, OnePerModAndKeyTitleAndARemovedModsPanelsAndButtonsGo) {
    Fixture f;
    // Both calls ask for "Tools" as mod 0 and must reach the same panel. The total of 2 below,
    // with one for mod 1, shows that the second call made no new one.
    f.call("open_tools");
    f.call("tools_widgets");
    f.call("corner");
    f.world.current_mod = 1;
    // Asking for the panel is enough to make it, so this call, which merely reads `open`, adds mod
    // 1's panel at position 1.
    EXPECT_FALSE(f.call("tools_open").as_bool());  // another built-in mod, the same title: its own panel
    f.call("corner");
    ASSERT_EQ(f.world.panels.size(), 2u);
    EXPECT_EQ(f.world.panels[0].owner, 0u);
    EXPECT_EQ(f.world.panels[1].owner, 1u);
    EXPECT_EQ(f.world.panels[1].title, "Tools");
    EXPECT_EQ(f.world.screen_buttons.size(), 2u);

    // Entries go by owner, and those left close the gap: mod 1's panel moves from position 1 to 0.
    f.world.remove_mod(0);
    ASSERT_EQ(f.world.panels.size(), 1u);
    EXPECT_EQ(f.world.panels[0].owner, 1u);
    ASSERT_EQ(f.world.screen_buttons.size(), 1u);
    EXPECT_EQ(f.world.screen_buttons[0].owner, 1u);
    // The reloaded mod starts again with a closed, empty panel.
    f.world.current_mod = 0;
    EXPECT_FALSE(f.call("tools_open").as_bool());
    // The new panel is added at the end, so mod 0, once first, is now at position 1.
    ASSERT_EQ(f.world.panels.size(), 2u);
    EXPECT_TRUE(f.panel(1).widgets.empty());
    EXPECT_TRUE(f.panel(1).docked);
}

TEST(Panels, OutsideTheBuiltInFolderThePanelIsRefusedAndNothingIsListed) {
    Fixture f;
    // This folder alone decides: `running_mod` still points into the built-in folder, and the
    // panel is refused all the same.
    f.world.folders.running_parent = "/data/mods";
    auto refused = f.try_call("tools_open", {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("ui::panel() is for built-in @morvic tools; use ui::screen() for accessible mod "
                                   "UI (see docs/ui.md)"),
              std::string::npos)
        << refused.error();
    // The refusal comes before anything is added, so no half-made entry stays behind.
    EXPECT_TRUE(f.world.panels.empty());
    f.call("corner");  // corner buttons are for every mod
    EXPECT_EQ(f.world.screen_buttons.size(), 1u);
}

TEST(Panels, PicturesAreResolvedOnceWhenTheWidgetIsMade) {
    // There are three outcomes. Text beginning with "cloud:" is kept as it is, empty text or text
    // with two dots in a row gives no path, and the rest is joined to the mods folder, not to the
    // running mod's own. A leading slash has to be dropped before joining, because `fs::path`
    // would otherwise let an absolute path replace the folder.
    struct Case {
        const char* text;
        std::optional<fs::path> path;
    } cases[] = {
        {"", std::nullopt},
        {"cloud:", fs::path("cloud:")},  // an empty identifier, unchanged
        {"cloud:abc123", fs::path("cloud:abc123")},
        {"cloud", fs::path("/data/mods/cloud")},  // without the colon: a file name
        {"pics/cat.png", fs::path("/data/mods/pics/cat.png")},
        {"/etc/cat.png", fs::path("/data/mods/etc/cat.png")},  // joined as a relative path
        {"pics/cat..png", std::nullopt},                       // two dots anywhere
        {"../cat.png", std::nullopt},
    };
    Fixture f;
    std::vector<std::string> all;
    for (const Case& c : cases) all.push_back(c.text);
    f.call("pictures", {texts(all)});
    ASSERT_EQ(f.panel(0).widgets.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each text made two widgets, so text i has its tile at 2i and its image at 2i + 1.
        const auto* tile = std::get_if<wk::Tile>(&f.widget(0, 2 * i).kind);
        const auto* image = std::get_if<wk::Image>(&f.widget(0, 2 * i + 1).kind);
        ASSERT_TRUE(tile && image) << cases[i].text;
        EXPECT_EQ(tile->image, cases[i].path) << cases[i].text;
        EXPECT_EQ(tile->details, "details");
        EXPECT_EQ(image->path, cases[i].path) << cases[i].text;
        EXPECT_EQ(f.widget(0, 2 * i).text, "T");
        EXPECT_EQ(f.widget(0, 2 * i + 1).text, "");
    }
    // Changing the mods folder afterwards changes no stored path.
    f.world.folders.mods = "/elsewhere";
    // Position 8 is the tile of the fifth text, "pics/cat.png", since 2 * 4 = 8.
    EXPECT_EQ(std::get<wk::Tile>(f.widget(0, 8).kind).image, fs::path("/data/mods/pics/cat.png"));
}

TEST(Panels, EachMethodStoresItsKindAndPayload) {
    Fixture f;
    f.call("payloads");
    ASSERT_EQ(f.panel(0).widgets.size(), 5u);
    EXPECT_EQ(widget_kind_number(f.widget(0, 0).kind), 2);
    EXPECT_EQ(std::get<wk::TextBox>(f.widget(0, 0).kind).hint, "Name");
    EXPECT_EQ(std::get<wk::TextArea>(f.widget(0, 1).kind).hint, "Message");
    EXPECT_EQ(std::get<wk::Card>(f.widget(0, 2).kind).description, "What it is");
    EXPECT_EQ(f.widget(0, 2).text, "Title");
    EXPECT_EQ(std::get<wk::Code>(f.widget(0, 3).kind).lang, "klingon");  // stored whatever it says
    // The script passed `()`, "a", 3 and "b": items that are not strings are dropped and the
    // others keep their order. The text below starts as the first choice kept, not the first item
    // passed.
    EXPECT_EQ(std::get<wk::ChoiceButton>(f.widget(0, 4).kind).choices, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(f.widget(0, 4).text, "a");
    EXPECT_EQ(widget_kind_number(f.widget(0, 4).kind), 8);
}

TEST(Panels, FocusIsRequestedByIdentityAndDroppedByClear) {
    Fixture f;
    const rune::Value made = f.call("focus_cases");
    const auto items = rune::read_items(made);
    ASSERT_TRUE(items && items->size() == 4);
    const rune::Value panel = (*items)[0], box = (*items)[1], other = (*items)[2], corner = (*items)[3];
    const Panel& focus = f.panel(0);
    EXPECT_EQ(focus.title, "Focus");
    // A request is stored as the widget's position in its own panel; the label is at 0, so the box
    // is 1.
    EXPECT_EQ(focus.focus, std::optional<std::size_t>(1));
    struct Case {
        // The number 1 is also the box's position, so this row shows that a bare number is not
        // taken as one.
        const char* why;
        rune::Value widget;
    } misses[] = {{"a number", rune::Value::i64(1)},
                  {"another panel's widget", other},
                  {"a corner button", corner},
                  {"the panel itself", panel}};
    for (const Case& c : misses) {
        // Sets a request that matches before each miss. Otherwise the field would already be empty
        // from the previous round and the check after the miss would prove nothing.
        f.call("focus", {panel, box});
        ASSERT_TRUE(focus.focus) << c.why;
        f.call("focus", {panel, c.widget});  // the second request replaces the first, matching or not
        EXPECT_FALSE(focus.focus) << c.why;
    }
    // A pinned text box stays through `clear`, but the request goes.
    (*rune::Shared<Widget>::from(box)->try_write())->pinned = true;
    // The last miss left no request, so one is made again for `clear` to drop.
    f.call("focus", {panel, box});
    f.call("clear", {panel});
    EXPECT_FALSE(focus.focus);
    ASSERT_EQ(focus.widgets.size(), 1u);
    EXPECT_TRUE(focus.widgets[0].same(*rune::Shared<Widget>::from(box)));
    f.call("focus", {panel, box});
    // With the label cleared the box has moved up, so the same widget now gives position 0 instead
    // of 1.
    EXPECT_EQ(focus.focus, std::optional<std::size_t>(0));
    // A widget that `clear` removed never matches again.
    (*rune::Shared<Widget>::from(box)->try_write())->pinned = false;
    f.call("clear", {panel});
    // The script still holds the box, but the panel's list no longer does, so the request finds no
    // match and stays empty.
    f.call("focus", {panel, box});
    EXPECT_FALSE(focus.focus);
}

TEST(Panels, ARefusedFieldWriteKeepsTheValue) {
    Fixture f;
    f.call("tools_widgets");
    const rune::Value label = f.panel(0).widgets[0].value();
    // A number is not converted to a boolean: 0 is refused, and the widget stays visible instead
    // of being hidden.
    const auto visible = f.try_call("set_visible", {label, rune::Value::i64(0)});
    ASSERT_FALSE(visible);
    EXPECT_TRUE(f.call("visible", {label}).as_bool());
    const auto chosen = f.try_call("set_chosen", {label, rune::make_string("x")});
    ASSERT_FALSE(chosen);
    EXPECT_EQ(f.widget(0, 0).chosen, "");
    // A real boolean goes through on the same field, so the refusal above was about the value's
    // type.
    f.call("set_visible", {label, rune::Value::boolean(false)});
    EXPECT_FALSE(f.widget(0, 0).visible);
}
