// What a guide can point at, with screens laid out by a headless GUI frame: the selector
// forms and which element each finds, the list of targets and what it leaves out, host
// areas, and the spotlight in window points.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/guide_targets.h"
#include "guide_screens.h"
#include "rune/json.h"
#include "rune/value_helpers.h"

using engine::world::find_ui_target;
using engine::world::guide_target;
using engine::world::Rect;

namespace {

std::string json_of(const std::expected<rune::Value, std::string>& value) {
    if (!value) return "error: " + value.error();
    const auto json = rune::to_json(*value);
    return json ? json->dump() : "error: " + json.error();
}

class GuideTargets : public GuideScreens {
protected:
    // menu: Play, Okay (#ok), a disabled Quit, "<" labelled Back, a heading #title, a hidden
    // and a zero-width button; shop, made later: Start (#play, labelled "Play now") and Play;
    // guide: Next (#next). The editor's host areas are set as its layout would.
    void build() {
        const auto menu = screen("menu");
        child(menu, "button", "Play");
        el(child(menu, "button", "Okay")).id = "ok";
        el(child(menu, "button", "Quit")).enabled = false;
        el(child(menu, "button", "<")).label = "Back";
        el(child(menu, "text", "Welcome")).id = "title";
        el(child(menu, "text", "Just words"));  // neither id nor clickable
        el(child(menu, "button", "Secret")).visible = false;
        child(menu, "button", "Flat", "width: 0px; height: 40px");
        const auto shop = screen("shop");
        const auto start = child(shop, "button", "Start");
        el(start).id = "play";
        el(start).label = "Play now";
        child(shop, "button", "Play");
        el(child(screen("guide"), "button", "Next")).id = "next";
        screen("closed", 0, false);
        child(root_of(world.screens.size() - 1), "button", "Closed");
        lay_out();
    }
};

}  // namespace

TEST_F(GuideTargets, EachSelectorFormFindsItsElement) {
    build();
    struct Case {
        const char* selector;
        const char* found_as;  // the target's selector; null when nothing is found
        const char* text;
    };
    const Case cases[] = {
        {"label:Play", "label:Play", "Play"},          // the later screen's; an empty label falls back to the text
        {"label:Play now", "shop:#play", "Start"},     // found by label, named by its id
        {"text:Play", "text:Play", "Play"},
        {"text:Play now", nullptr, ""},                // text: never looks at labels
        {"#ok", "menu:#ok", "Okay"},                   // any open screen
        {"menu:#ok", "menu:#ok", "Okay"},
        {"shop:#ok", nullptr, ""},                     // only screens of that name
        {"ok", "menu:#ok", "Okay"},                    // a bare text: the exact id ...
        {"Oka", "menu:#ok", "Okay"},                   // ... or the beginning of the text
        {"Back", "Back", "<"},                         // ... or of a label
        {"o", nullptr, ""},                            // an id must be whole, texts are case-sensitive
        {"text:Quit", "text:Quit", "Quit"},            // disabled elements are found
        {"text:Secret", nullptr, ""},                  // hidden ones are not
        {"text:Flat", nullptr, ""},                    // nor those without a size
        {"text:Closed", nullptr, ""},                  // nor those of closed screens
        {"guide:#next", "guide:#next", "Next"},        // the guide's own screen is searched
        {"", "guide:#next", "Next"},                   // the topmost element with a size
    };
    for (const Case& c : cases) {
        const auto found = guide_target(world, c.selector);
        ASSERT_EQ(found.has_value(), c.found_as != nullptr) << c.selector;
        if (!found) continue;
        EXPECT_EQ(found->selector, c.found_as) << c.selector;
        EXPECT_EQ(found->text, c.text) << c.selector;
    }
    // Within one screen the element later in the tree wins.
    const auto menu_root = root_of(0);
    child(menu_root, "button", "Okay again");
    lay_out();
    EXPECT_EQ(guide_target(world, "Okay")->text, "Okay again");
}

TEST_F(GuideTargets, TheListLeavesOutTheGuideScreenAndSortsHostAreasFirst) {
    EXPECT_EQ(json_of(call("selectors")), "[]");
    build();
    world.host_areas["editor_code"] = Rect{300, 40, 800, 440};
    world.host_areas["editor"] = Rect{0, 0, 800, 600};
    EXPECT_EQ(json_of(call("selectors")),
              R"(["host:editor","host:editor_code","label:Back","menu:#ok","menu:#title","shop:#play","text:Play",)"
              R"("text:Play","text:Quit"])");
    // The target objects: a disabled element, and a host area in window points.
    const auto quit = call("target", {rune::make_string("text:Quit")});
    const auto quit_object = rune::to_json(rune::read_variant(*quit)->second);
    EXPECT_EQ((*quit_object)["enabled"], false);
    EXPECT_EQ((*quit_object)["role"], "button");
    EXPECT_EQ(json_of(call("target", {rune::make_string("host:editor_code")})),
              R"({"selector":"host:editor_code","x":300.0,"y":40.0,"w":500.0,"h":400.0,"id":"editor_code","text":"",)"
              R"("label":"editor_code","role":"host","enabled":true})");
    EXPECT_EQ(json_of(call("target", {rune::make_string("host:files")})), "null");
    // A role, when set, is reported instead of the tag.
    const auto tab = child(root_of(1), "text", "Tab");
    el(tab).role = "tab";
    el(tab).id = "t";
    lay_out();
    EXPECT_EQ(find_ui_target(world, "shop:#t")->role, "tab");
    EXPECT_EQ(find_ui_target(world, "#title")->role, "text");
}

TEST_F(GuideTargets, TheSpotlightIsInWindowPoints) {
    const auto root = screen("menu");
    el(child(root, "button", "Go", "width: 100px; height: 40px; margin-left: 10px; margin-top: 10px")).id = "go";
    lay_out();
    world.view_origin = {200, 40};
    world.host_areas["editor"] = Rect{5, 6, 75, 86};
    const auto go = find_ui_target(world, "#go");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->x, 10);
    EXPECT_EQ(go->y, 10);
    const auto spotlight = [&] {
        const auto& s = world.guide_spotlight;
        return s ? std::vector<float>{s->min_x, s->min_y, s->width(), s->height()} : std::vector<float>{};
    };
    EXPECT_EQ(json_of(call("highlight", {rune::make_string("menu:#go")})), "true");
    EXPECT_EQ(spotlight(), (std::vector<float>{210, 50, float(go->w), float(go->h)}));
    EXPECT_EQ(json_of(call("highlight", {rune::make_string("host:editor")})), "true");
    EXPECT_EQ(spotlight(), (std::vector<float>{5, 6, 70, 80}));
    EXPECT_EQ(json_of(call("highlight", {rune::make_string("")})), "false");
    EXPECT_EQ(spotlight(), std::vector<float>{});
    EXPECT_EQ(json_of(call("highlight", {rune::make_string("#go")})), "true");
    EXPECT_EQ(json_of(call("highlight", {rune::make_string("#gone")})), "false");
    EXPECT_EQ(spotlight(), std::vector<float>{});
}
