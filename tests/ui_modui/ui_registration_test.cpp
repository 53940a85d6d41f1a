// The script interface of mod screens as registered: every function and method with its
// argument names and documentation lines, in order, and the fields of Screen and Element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/api/object_types.h"
#include "engine/world/api/root_module.h"
#include "engine/world/ui_objects.h"
#include "ui/modui/ui_script.h"

namespace {

// One registered item, flattened so that whole lists can be compared with a single EXPECT_EQ.
// Vector equality counts order, so swapping two argument names or two documentation lines fails a
// test just as changing one does.
struct Row {
    std::string path;
    // Method entries list `self` first: `Screen::style` has the two names `self` and `path`,
    // though a script passes one argument.
    std::vector<std::string> args;
    // One string for each documentation line, its leading space kept, which is why the expected
    // texts start with a space. A method without documentation has an empty list, as
    // `Element::text` does.
    std::vector<std::string> docs;
    // Comparing two std::vector<Row> needs this; it goes member by member.
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// Row's namespace; without it a mismatch would show up as raw bytes. Each argument is followed by
// a comma, the last one too, so `Screen::css` prints as `Screen::css (self,text,) [ Adds CSS
// written in the script.]`.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.path << " (";
    for (const auto& a : row.args) *out << a << ",";
    *out << ")";
    for (const auto& d : row.docs) *out << " [" << d << "]";
}

// Copies out the items whose path starts with one of the prefixes. The result follows the module's
// order and not that of the prefixes, so the tests also pin the order of the items. The inner loop
// goes on after a hit, so an item matching two prefixes is listed twice: pass prefixes that can't
// both match one path.
std::vector<Row> rows(const rune::Module& module, std::vector<std::string> prefixes) {
    std::vector<Row> out;
    for (const rune::Module::Item& item : module.items()) {
        // An item without an entry has no argument names or documentation to read, so it has to be
        // skipped before `item.entry->` is used.
        if (!item.entry) continue;
        for (const std::string& prefix : prefixes)
            if (item.path.starts_with(prefix))
                out.push_back({item.path, item.entry->arg_names, item.entry->docs});
    }
    return out;
}

}  // namespace

TEST(UiRegistration, TheUiModuleHasScreen) {
    auto module = modui::register_ui_module();
    // ASSERT and not EXPECT, because the module is dereferenced next and a failed registration has
    // none to give.
    ASSERT_TRUE(module) << module.error();
    // The empty prefix matches every path, so this compares the whole module: an added function
    // fails the test even if its path doesn't begin with `ui::`.
    EXPECT_EQ(rows(*module, {""}),
              (std::vector<Row>{{"ui::screen", {"name"},
                                 {" `ui::screen(name)`: the running mod's screen called `name`, made (closed) the first time."}}}));
}

TEST(UiRegistration, ScreenAndElementMethodsInTheirOrder) {
    // The methods belong to the root module; the `ui` module checked above lists `ui::screen`
    // alone.
    auto root = engine::world::register_root_module();
    ASSERT_TRUE(root) << root.error();
    // Rows stand in module order, Screen's before Element's, so a new method goes in at the place
    // where it is registered. Documentation of two lines is two strings, as for `Screen::load`,
    // not one with a line break in it.
    const std::vector<Row> want{
        {"Screen::style", {"self", "path"}, {" Adds the stylesheet in this CSS file (in the mod's folder); later ones win."}},
        {"Screen::css", {"self", "text"}, {" Adds CSS written in the script."}},
        {"Screen::load", {"self", "path"},
         {" Builds the screen from a `.ui` file in the mod's folder (replacing what's in it);",
          " its `<style>` blocks are added to the screen's CSS."}},
        {"Screen::get", {"self", "id"}, {" The element with this id (an error if there isn't one)."}},
        {"Screen::find", {"self", "id"}, {" The element with this id, or none."}},
        {"Element::add", {"self", "tag", "text"}, {" Adds a `tag` element saying `text` (any tag: it's styled by its name)."}},
        {"Element::row", {"self"}, {" Children side by side."}},
        {"Element::column", {"self"}, {" Children one under another."}},
        {"Element::stack", {"self"}, {" Children on top of each other, each filling it (a picture with words over it)."}},
        {"Element::card", {"self"}, {" A panel with a background: a player's details, a dialog's body."}},
        {"Element::text", {"self", "text"}, {}},
        {"Element::heading", {"self", "text"}, {" A heading (screen readers list them, to jump between)."}},
        {"Element::button", {"self", "text"}, {}},
        {"Element::icon_button", {"self", "label"},
         {" An icon-only button with an accessible action name and hover tooltip.",
          " Draw directly into it in a 32×32 view box; art scales with its CSS size."}},
        {"Element::toggle", {"self", "text"}, {" An on/off switch labelled `text`; `checked` is whether it's on."}},
        {"Element::input", {"self", "placeholder"},
         {" A single-line text field; `text` holds the current value, `placeholder` is the hint."}},
        {"Element::chip", {"self", "text"},
         {" A small rounded tag (a status, a filter); clickable once `when_clicked` is set."}},
        {"Element::image", {"self", "src"}, {" A picture from the mod's folder."}},
        {"Element::canvas", {"self", "label"},
         {" Somewhere to draw (dice, cards, a minimap): its `fill_rect`, `circle`... draw in its",
          " own coordinates. `label` is what a screen reader says for it."}},
        {"Element::spacer", {"self"}, {" Takes up the room left over, pushing what follows to the end."}},
        {"Element::get", {"self", "id"}, {" The element with this id, inside this one (an error if there isn't one)."}},
        {"Element::find", {"self", "id"}, {" The element with this id inside this one, or none."}},
        {"Element::clear", {"self"}, {" Removes the children and drawing."}},
        {"Element::remove", {"self", "child"}, {" Removes `child` (a handle from this element)."}},
        {"Element::add_class", {"self", "class"}, {}},
        {"Element::remove_class", {"self", "class"}, {}},
        {"Element::set_class", {"self", "class", "on"}, {" Adds the class when `on`, removes it otherwise."}},
        {"Element::has_class", {"self", "class"}, {}},
        {"Element::focus", {"self"}, {" Gives it the keyboard focus (so Enter presses it)."}},
        {"Element::fill_rect", {"self", "at", "size", "color"}, {}},
        {"Element::round_rect", {"self", "at", "size", "radius", "color"}, {}},
        {"Element::circle", {"self", "at", "r", "color"}, {}},
        {"Element::ring", {"self", "at", "r", "width", "color"}, {}},
        {"Element::line", {"self", "a", "b", "width", "color"}, {}},
        {"Element::polygon", {"self", "points", "color"}, {" A convex polygon through `points` ([(x, y), ...])."}},
        {"Element::draw_text", {"self", "at", "text", "size", "color"}, {" Words centred on `at`, `size` px tall."}},
        {"Element::clear_drawing", {"self"}, {" Removes what's been drawn (to draw it afresh)."}},
    };
    // The `::` in each prefix keeps out types whose names merely begin with Screen or Element.
    // Paths of other types are ignored, so they can change without touching this test.
    EXPECT_EQ(rows(*root, {"Screen::", "Element::"}), want);
}

// Checks each type twice: first the names it declares, then which of them have a getter, and
// whether a setter goes with it.
TEST(UiRegistration, FieldsAndTheirHandlers) {
    using engine::world::Element;
    using engine::world::Screen;
    const auto screen = engine::world::host_type<Screen>();
    const auto element = engine::world::host_type<Element>();
    ASSERT_TRUE(screen && element);
    // Thirteen names in order; the last three, `sheet`, `dir` and `covers`, have no getter and so
    // are missing from the handler list below.
    EXPECT_EQ(screen->field_names,
              (std::vector<std::string>{"name", "open", "inspect", "layout_issues", "root", "safe_top", "safe_right",
                                        "safe_bottom", "safe_left", "when_escape", "sheet", "dir", "covers"}));
    // Here the last five, from `children` to `want_focus`, are declared without a getter.
    EXPECT_EQ(element->field_names,
              (std::vector<std::string>{"tag", "id", "class", "text", "label", "placeholder", "view_box", "role",
                                        "style", "visible", "enabled", "checked", "src", "when_clicked",
                                        "when_submitted", "x", "y", "width", "height", "scroll_y", "content_height",
                                        "hovered", "pressed", "focused", "children", "drawing", "uid", "image",
                                        "want_focus"}));
    // (field, settable); every other declared field has no handler at all.
    const auto handlers = [](const rune::NativeType& type) {
        // Starts from the declared names and keeps those with a Get handler. `field` may find
        // nothing for a name, hence the null check before `fn`. The bool says whether a Set
        // handler exists as well: `open` gives true, `name` gives false.
        std::vector<std::pair<std::string, bool>> out;
        for (const std::string& name : type.field_names)
            if (const rune::NativeField* field = type.field(name); field && field->fn(rune::FieldProtocol::Get))
                out.emplace_back(name, field->fn(rune::FieldProtocol::Set) != nullptr);
        return out;
    };
    // Scripts can assign `open`, `inspect` and `when_escape`; the other seven can only be read.
    EXPECT_EQ(handlers(*screen), (std::vector<std::pair<std::string, bool>>{
                                     {"name", false}, {"open", true}, {"inspect", true}, {"layout_issues", false},
                                     {"root", false}, {"safe_top", false}, {"safe_right", false},
                                     {"safe_bottom", false}, {"safe_left", false}, {"when_escape", true}}));
    // Among the numbers `scroll_y` alone can be assigned; `x`, `y`, `width`, `height` and
    // `content_height` are read-only.
    EXPECT_EQ(handlers(*element),
              (std::vector<std::pair<std::string, bool>>{
                  {"tag", false},         {"id", true},           {"class", true},         {"text", true},
                  {"label", true},        {"placeholder", true},  {"view_box", true},      {"role", true},
                  {"style", true},        {"visible", true},      {"enabled", true},       {"checked", true},
                  {"src", true},          {"when_clicked", true}, {"when_submitted", true}, {"x", false},
                  {"y", false},           {"width", false},       {"height", false},       {"scroll_y", true},
                  {"content_height", false}, {"hovered", false},  {"pressed", false},      {"focused", false}}));
}
