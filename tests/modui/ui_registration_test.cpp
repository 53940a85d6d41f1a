// The script interface of mod screens and tool panels as registered: every function and
// method with its argument names and documentation lines, in order, the root module's order
// of installing them, and the fields of Panel, Widget, Screen and Element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/world/api/object_types.h"
#include "engine/world/api/root_module.h"
#include "engine/world/ui_objects.h"
#include "scripting/context.h"
#include "modui/ui_module.h"

namespace {

// One registered function reduced to the parts a script author sees. The defaulted comparison goes
// through path, argument names and documentation lines in order, so a renamed argument, or the
// same sentence broken into lines at another word, makes two rows unequal.
struct Row {
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> docs;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, which is why it sits
// in the same namespace as `Row`. Without it a mismatch would be printed as raw bytes.
// `Panel::label` comes out as `Panel::label (self,text,)` followed by its documentation.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.path << " (";
    for (const auto& a : row.args) *out << a << ",";
    *out << ")";
    // The brackets make the leading space of each documentation line visible. That space is part
    // of the text compared, so an expected line written without it fails.
    for (const auto& d : row.docs) *out << " [" << d << "]";
}

// Picks the functions whose path begins with one of the prefixes. The outer loop runs over the
// module, so rows come out in registration order, whatever the order of the prefixes. The tests
// rely on this to check order as well as content.
std::vector<Row> rows(const rune::Module& module, std::vector<std::string> prefixes) {
    std::vector<Row> out;
    for (const rune::Module::Item& item : module.items()) {
        // Items without an entry, such as a bare type name, have no arguments or documentation to
        // compare, and the entry is dereferenced below.
        if (!item.entry) continue;
        // There is no break after a match, so a path that fits two prefixes is pushed twice.
        // Callers should pass prefixes that don't overlap, as `Screen::` and `Element::` don't.
        for (const std::string& prefix : prefixes)
            if (item.path.starts_with(prefix))
                out.push_back({item.path, item.entry->arg_names, item.entry->docs});
    }
    return out;
}

}  // namespace

TEST(UiRegistration, TheUiModuleHasPanelScreenButtonAndScreenInThisOrder) {
    auto module = modui::register_ui_module();
    // Stops the test here on a failed registration and prints its error, since the module is
    // dereferenced next.
    ASSERT_TRUE(module) << module.error();
    // The empty prefix matches every path, so a function added to this module fails the test until
    // it is listed here. Moving one fails it too, because vectors compare element by element.
    EXPECT_EQ(rows(*module, {""}),
              (std::vector<Row>{
                  {"ui::panel", {"title"},
                   {" The panel called `title` for the running mod, made (closed) the first time.",
                    " Restricted to built-in `@morvic` app/editor panels; third-party mods use `ui::screen()`."}},
                  {"ui::screen_button", {"text"},
                   {" A button in the corner of the game view (big enough for a finger), for the running",
                    " mod: `text`, `on` (drawn pressed in), `visible`, `when_clicked`."}},
                  {"ui::screen", {"name"},
                   {" `ui::screen(name)`: the running mod's screen called `name`, made (closed) the first time."}}}));
}

TEST(UiRegistration, PanelMethodsInTheirOrder) {
    // The methods are looked up in the root module, which gets them through the
    // `register_ui_types` callback passed in. The module from `register_ui_module` in the test
    // above holds the `ui::` functions instead.
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    // The whole wording is pinned, so changing a documentation line at its registration means
    // changing it here as well, with the same line breaks. `self` is listed as the first argument
    // of each method.
    const std::vector<Row> want{
        {"Panel::label", {"self", "text"}, {" Adds a line of text and returns its `Widget` (change its `text` later)."}},
        {"Panel::button", {"self", "text"}, {" Adds a button labelled `text` and returns its `Widget`; set its `when_clicked`."}},
        {"Panel::text_box", {"self", "hint"}, {" A one-line text box; `hint` shows while it's empty."}},
        {"Panel::text_area", {"self", "hint"},
         {" A text box several lines tall; Enter sends (`when_submitted`), Shift+Enter is a", " new line."}},
        {"Panel::model_picker", {"self"},
         {" The model picker for `ai::`: the player's models in a dropdown, + to add one."}},
        {"Panel::choice_button", {"self", "choices"},
         {" A button with a menu beside it to switch what it does: `text` is the choice (the",
          " first to start with), and `when_clicked` runs on a click."}},
        {"Panel::card", {"self", "title", "description"},
         {" A big tappable box with a title and a description (an experience in a list, say);",
          " `when_clicked` runs on a tap."}},
        {"Panel::tile", {"self", "title", "image", "details"},
         {" A tile: a picture (`image`, a path inside mods/, or \"\" for a plain one) with `title`",
          " under it, laid out side by side with the tiles around it; `details` show on hover.",
          " `when_clicked` runs on a tap."}},
        {"Panel::image", {"self", "path"}, {" Adds an image from a file of the mods folder and returns its `Widget`."}},
        {"Panel::checkbox", {"self", "text"},
         {" A checkbox labelled `text`: `on` is whether it's ticked; `when_clicked` runs when",
          " the player changes it."}},
        {"Panel::code", {"self", "text", "lang"},
         {" Monospace, highlighted code with a Copy button. `lang` is \"rune\", \"glsl\" or \"\"."}},
        {"Panel::separator", {"self"}, {" Adds a thin line between widgets and returns its `Widget`."}},
        {"Panel::clear", {"self"},
         {" Removes every widget except the pinned and top ones (handles to them stop showing)."}},
        {"Panel::focus", {"self", "widget"}, {" Puts the typing cursor in this text box."}},
    };
    // The `::` in the prefix ties the match to this one type: a path such as `PanelGroup::add`
    // would not be picked up.
    EXPECT_EQ(rows(*root, {"Panel::"}), want);
}

// The ui step of the root module, in one stretch: Panel and Widget, then Screen and Element,
// their methods, and the Panel methods last.
TEST(UiRegistration, TheRootModuleInstallsTheUiTypesInOrder) {
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    // True for the bare type name or a path below it. Comparing with `::` appended keeps out
    // another type whose name merely begins the same way, which a plain prefix test on `Panel`
    // would let in.
    const auto ui_item = [](const std::string& path) {
        for (const char* type : {"Panel", "Widget", "Screen", "Element"})
            if (path == type || path.starts_with(std::string(type) + "::")) return true;
        return false;
    };
    std::vector<std::string> stretch;  // consecutive items of one kind once
    // `inside` turns true at the first ui item and stays so. `ended` turns true at the first other
    // item after that. Together they tell items before the stretch, which are fine, from a gap
    // within it.
    bool inside = false, ended = false;
    for (const rune::Module::Item& item : root->items()) {
        if (!ui_item(item.path)) {
            // Before the first ui item `inside` is false, so this leaves `ended` false however
            // many other items come first.
            ended = ended || inside;
            continue;
        }
        // An expectation rather than an assertion, so the loop goes on and every ui item after the
        // gap is named in one run.
        EXPECT_FALSE(ended) << item.path << " comes after other items";
        inside = true;
        // A method is cut down to its type with the `::` kept: in `Screen::style` the separator is
        // at 6, so the first 8 characters give `Screen::`. A type has no entry and stays `Screen`,
        // which keeps declaring a type apart from adding its methods.
        const std::string group = item.entry ? item.path.substr(0, item.path.find("::") + 2) : item.path;
        // Only the last group is compared, so a group that comes back later is recorded again.
        // `Screen::style`, `Element::add`, `Screen::css` would give three groups and fail, while
        // three `Screen::` methods in a row give one.
        if (stretch.empty() || stretch.back() != group) stretch.push_back(group);
    }
    // There is no `Widget::` group here, so giving `Widget` a function of its own would also need
    // a change to this list.
    EXPECT_EQ(stretch, (std::vector<std::string>{"Panel", "Widget", "Screen", "Element", "Screen::", "Element::",
                                                 "Panel::"}));
}

TEST(UiRegistration, ScreenAndElementMethodsInTheirOrder) {
    auto root = engine::world::api::register_root_module(modui::register_ui_types);
    ASSERT_TRUE(root) << root.error();
    // The Screen methods stand before the Element ones because that is how the root module
    // installs them. Similar names are separate rows: `Screen::get` searches the screen,
    // `Element::get` only inside that element.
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
        {"Element::text", {"self", "text"}, {" Adds a line of text inside it and returns the new element."}},
        {"Element::heading", {"self", "text"}, {" A heading (screen readers list them, to jump between)."}},
        {"Element::button", {"self", "text"}, {" Adds a button labelled `text` inside it and returns it; set its `when_clicked`."}},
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
        {"Element::add_class", {"self", "class"}, {" Adds a class, so that the stylesheet's `.class` rules apply to it."}},
        {"Element::remove_class", {"self", "class"}, {" Removes a class."}},
        {"Element::set_class", {"self", "class", "on"}, {" Adds the class when `on`, removes it otherwise."}},
        {"Element::has_class", {"self", "class"}, {" True when it has the class."}},
        {"Element::focus", {"self"}, {" Gives it the keyboard focus (so Enter presses it)."}},
        {"Element::fill_rect", {"self", "at", "size", "color"},
         {" Draws a filled rectangle on it: `at` its top-left `(x, y)` and `size` `(w, h)` in px, `color`",
          " a CSS color such as \"#ff8800\"; it stays until `clear_drawing()`."}},
        {"Element::round_rect", {"self", "at", "size", "radius", "color"}, {" As `fill_rect`, with corners rounded by `radius` px."}},
        {"Element::circle", {"self", "at", "r", "color"}, {" Draws a filled circle of radius `r` px centred on `at`."}},
        {"Element::ring", {"self", "at", "r", "width", "color"},
         {" Draws a circle's outline of radius `r` px, `width` px thick, centred on `at`."}},
        {"Element::line", {"self", "a", "b", "width", "color"}, {" Draws a line from `a` to `b`, `width` px thick."}},
        {"Element::polygon", {"self", "points", "color"}, {" A convex polygon through `points` ([(x, y), ...])."}},
        {"Element::draw_text", {"self", "at", "text", "size", "color"}, {" Words centred on `at`, `size` px tall."}},
        {"Element::clear_drawing", {"self"}, {" Removes what's been drawn (to draw it afresh)."}},
    };
    // Both prefixes go into one call on purpose. Two separate calls would check the order within
    // each type but miss an Element method registered among the Screen ones.
    EXPECT_EQ(rows(*root, {"Screen::", "Element::"}), want);
}

namespace {

// (field, settable) of each declared field that has a read handler; the others have none.
std::vector<std::pair<std::string, bool>> handlers(const rune::NativeType& type) {
    std::vector<std::pair<std::string, bool>> out;
    // Follows the declared order. A declared name for which `field` returns null is left out,
    // which is how a field without handlers drops out of the result. One that can be set but not
    // read is kept with a suffix on its name, so it can't match a plain expected name and shows up
    // in the failure. The `else` branch can still use `field`, as a variable declared in an `if`
    // condition lives through its `else`.
    for (const std::string& name : type.field_names)
        if (const rune::NativeField* field = type.field(name); field && field->fn(rune::FieldProtocol::Get))
            out.emplace_back(name, field->fn(rune::FieldProtocol::Set) != nullptr);
        else if (field)
            out.emplace_back(name + " without a read handler", field->fn(rune::FieldProtocol::Set) != nullptr);
    return out;
}

}  // namespace

TEST(UiRegistration, PanelAndWidgetFields) {
    const auto panel = scripting::host_type<engine::world::Panel>();
    const auto widget = scripting::host_type<engine::world::Widget>();
    // Both descriptions are dereferenced below, so the test stops if either type has none.
    ASSERT_TRUE(panel && widget);
    // The full declared list, handlers or not. `widgets` and `focus` are here but absent from the
    // next check, which says that they are declared without a handler for reading or setting.
    EXPECT_EQ(panel->field_names,
              (std::vector<std::string>{"title", "open", "docked", "fill", "modal", "widgets", "focus"}));
    EXPECT_EQ(handlers(*panel), (std::vector<std::pair<std::string, bool>>{
                                    {"title", true}, {"open", true}, {"docked", true}, {"fill", true}, {"modal", true}}));
    // This literal list also anchors the handler check below, which takes its names from
    // `field_names` and could not notice a missing or renamed field by itself.
    EXPECT_EQ(widget->field_names,
              (std::vector<std::string>{"text", "visible", "enabled", "pinned", "top", "boxed", "small", "heading",
                                        "tab", "selected", "markdown", "summary", "busy", "icon", "inline", "on",
                                        "when_clicked", "menu", "chosen", "when_chosen", "when_submitted", "kind"}));
    std::vector<std::pair<std::string, bool>> want;
    // Builds the expected pairs by rule: `kind` has no handlers and is skipped, `chosen` can be
    // read but not set, and the other fields allow both. So `text` gives (`text`, true) and
    // `chosen` gives (`chosen`, false). A new widget field is expected to be settable unless it is
    // named here.
    for (const std::string& name : widget->field_names)
        if (name != "kind") want.emplace_back(name, name != "chosen");
    EXPECT_EQ(handlers(*widget), want);
}

TEST(UiRegistration, FieldsAndTheirHandlers) {
    using engine::world::Element;
    using engine::world::Screen;
    const auto screen = scripting::host_type<Screen>();
    const auto element = scripting::host_type<Element>();
    ASSERT_TRUE(screen && element);
    // `sheet`, `dir` and `covers` close the list and have no handlers, so the pairs checked
    // further down stop at `when_escape`.
    EXPECT_EQ(screen->field_names,
              (std::vector<std::string>{"name", "open", "inspect", "layout_issues", "root", "safe_top", "safe_right",
                                        "safe_bottom", "safe_left", "when_escape", "sheet", "dir", "covers"}));
    // The fields from `children` to the end are declared without handlers. A script reaches the
    // children through methods such as `add` and `find`, and the drawing through `fill_rect` and
    // `clear_drawing`.
    EXPECT_EQ(element->field_names,
              (std::vector<std::string>{"tag", "id", "class", "text", "label", "placeholder", "view_box", "role",
                                        "style", "visible", "enabled", "checked", "src", "when_clicked",
                                        "when_submitted", "x", "y", "width", "height", "scroll_y", "content_height",
                                        "hovered", "pressed", "focused", "children", "drawing", "uid", "image",
                                        "want_focus"}));
    // A script can open a screen, switch `inspect` and set `when_escape`. The name, the root
    // element, the layout issues and the four safe edges can only be read, so giving one of them a
    // set handler fails here.
    EXPECT_EQ(handlers(*screen), (std::vector<std::pair<std::string, bool>>{
                                     {"name", false}, {"open", true}, {"inspect", true}, {"layout_issues", false},
                                     {"root", false}, {"safe_top", false}, {"safe_right", false},
                                     {"safe_bottom", false}, {"safe_left", false}, {"when_escape", true}}));
    // Position, size, `content_height` and the hover, press and focus states are read-only, while
    // `scroll_y` can be set. `tag` is fixed once the element exists, though `id` and `class` can
    // change. Focus is given with the `focus` method, since `focused` has no set handler.
    EXPECT_EQ(handlers(*element),
              (std::vector<std::pair<std::string, bool>>{
                  {"tag", false},         {"id", true},           {"class", true},         {"text", true},
                  {"label", true},        {"placeholder", true},  {"view_box", true},      {"role", true},
                  {"style", true},        {"visible", true},      {"enabled", true},       {"checked", true},
                  {"src", true},          {"when_clicked", true}, {"when_submitted", true}, {"x", false},
                  {"y", false},           {"width", false},       {"height", false},       {"scroll_y", true},
                  {"content_height", false}, {"hovered", false},  {"pressed", false},      {"focused", false}}));
}
