/*
 * Puts screens, elements and drawing within reach of mod scripts. A script gets a screen from
 * `ui::screen`, then grows a tree of elements under its root; the methods here that make a child
 * go through `push_child`, which counts the child's texts before attaching it. Shapes and words go
 * through `draw`, which reserves budget before it stores the command on the element.
 * `register_ui_types` puts the types, fields and methods on a root module, while
 * `register_ui_module` returns the `ui` functions. `ui::screen` looks up the Screen and Element
 * types when it is called, so both must be registered by then.
 */
#include "modui/ui_module.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/world/api/native_fn.h"
#include "engine/world/screens.h"
#include "engine/world/script_access.h"
#include "rune/types.h"
#include "rune/value_helpers.h"
#include "modui/panel_script.h"
#include "modui/screen_files.h"
#include "modui/script_fields.h"

// A drawing point is a tuple of exactly two floats; integers are refused, as for any float
// argument.
template <>
struct rune::bind::From<engine::world::DrawPoint> {
    // Converts argument `k`, which is passed along so that a failure can say which argument was
    // wrong. `out` is written at the end, after the checks have passed, so a refused value leaves
    // it as it was.
    static bool convert(Vm& vm, const Value& v, uint32_t k, engine::world::DrawPoint& out) {
        auto items = rune::read_tuple(v);
        if (!items) return vm.fail_argument(k, std::move(items.error()));
        // The size is checked before the items are indexed below. A tuple of three is reported as
        // "a tuple of 3" against the expected "(f64, f64)".
        if (items->size() != 2)
            return vm.fail_argument(k, err::expected_type("(f64, f64)", fmt::format("a tuple of {}", items->size())));
        // Both items are checked before either is read, since `as_f64` needs the F64 tag. `(10.0,
        // 2.5)` passes, while `(10, 2.5)` is refused at its first item with that item's type name.
        for (const Value& item : *items)
            if (item.tag() != Tag::F64) return vm.fail_argument(k, err::expected_type(types::F64.name, item.type_name()));
        // Scripts hold 64-bit floats and a DrawPoint holds 32-bit ones, so very fine fractions are
        // rounded here.
        out = {static_cast<float>((*items)[0].as_f64()), static_cast<float>((*items)[1].as_f64())};
        return true;
    }
};
// Lets a native function take a DrawPoint as a parameter of its own, by the same conversion as
// above, so the two can't disagree about what a point is.
template <>
struct rune::bind::Param<engine::world::DrawPoint> {
    // Holds the converted point between `load` and `get`. It starts zeroed, and `get` hands out a
    // copy of it.
    engine::world::DrawPoint value{};
    bool load(Vm& vm, Value& v, uint32_t k) { return From<engine::world::DrawPoint>::convert(vm, v, k, value); }
    engine::world::DrawPoint get() { return value; }
};

namespace modui {
namespace {

using engine::world::DrawCommand;
using engine::world::DrawPoint;
using engine::world::Element;
using engine::world::api::native;
using engine::world::api::NativeFn;
using engine::world::Screen;
using rune::Value;
namespace dc = engine::world::draw_command;

// Appends a new element to `parent` and returns its handle.
base::Result<rune::Shared<Element>> push_child(rune::Vm& vm, Element& parent, Element child) {
    // Counting comes before the child is attached, so one whose texts don't fit returns the error
    // here and `parent` keeps the children it had. The fields that hold text must therefore be
    // filled in before this call.
    TRY_VOID(engine::world::count_texts(child));
    // The element is wrapped in a script handle of the registered Element type. A failure here
    // also returns before `parent` is touched.
    auto shared = TRY(engine::world::new_native(vm.context().native_type<Element>(), std::move(child)));
    // The parent's entry and the returned handle are the same element, so what the script later
    // sets through the handle shows in the tree.
    parent.children.push_back(shared);
    return shared;
}

// A builder method: a child with this tag; `text_builder`'s also takes its argument into one field.
NativeFn builder(std::string name, std::string tag, std::vector<std::string> docs) {
    // `tag` is captured by copy because the function runs long after `builder` has returned.
    return native(std::move(name), {"self"}, std::move(docs), [tag](rune::Vm& vm, Element& self) {
        return push_child(vm, self, engine::world::new_element(tag, ""));
    });
}
// `arg` is the parameter's name in the script and `into` is the member that receives it, which
// need not be the text: `input` fills `placeholder` and `canvas` fills `label`.
NativeFn text_builder(std::string name, std::string tag, std::string arg, std::string Element::*into,
                      std::vector<std::string> docs) {
    return native(std::move(name), {"self", std::move(arg)}, std::move(docs),
                  [tag, into](rune::Vm& vm, Element& self, std::string value) {
                      // The element is made with empty text and the chosen member is filled next,
                      // before `push_child`, so that the new words are included in the count.
                      Element child = engine::world::new_element(tag, "");
                      child.*into = std::move(value);
                      return push_child(vm, self, std::move(child));
                  });
}

// The search starts from the children, so `self` is not itself a candidate. A caller that wants it
// considered has to compare its id first, as the screen's `get` does.
std::optional<rune::Shared<Element>> find_in(const Element& self, std::string_view id) {
    return engine::world::find_by_id(self.children, id);
}

// The second line of a failed get: the ids there are to ask for instead.
std::string ids_line(std::span<const rune::Shared<Element>> elements) {
    const std::vector<std::string> ids = engine::world::ids_in(elements);
    if (ids.empty()) return "\nNo element there has an id.";
    std::string line = "\nThe ids there: ";
    for (std::size_t i = 0; i < ids.size(); ++i) line += fmt::format("{}\"{}\"", i == 0 ? "" : ", ", ids[i]);
    return line + ".";
}

// What is drawn stays until cleared and is copied every frame, so it counts in the budget: a
// canvas filled every frame and never cleared stops its mod instead of the app.
base::Status draw(Element& self, DrawCommand command) {
    // The fixed size of the command is the base, and the two checks below add what a text or a
    // polygon keeps outside it. A five-letter text adds 5 bytes, and a triangle adds three
    // DrawPoints.
    uint64_t held = sizeof(DrawCommand);  // with the text or points it holds
    if (const auto* text = std::get_if<dc::Text>(&command)) held += text->text.size();
    if (const auto* polygon = std::get_if<dc::Polygon>(&command)) held += polygon->points.size() * sizeof(DrawPoint);
    // Twice the held size is reserved, and before the command is stored: when the budget refuses,
    // `TRY` returns the error and nothing is added. The new charge is merged into the element's
    // own, so one charge stands for the whole drawing.
    self.drawing_charge.absorb(TRY(rune::memory::Charge::reserve(2 * held)));
    self.drawing.push_back(std::move(command));
    return {};
}

// The commands and their charge are dropped together. Clearing the list alone would leave the
// element charged for shapes it no longer holds, and a canvas redrawn each frame would still run
// out.
void clear_drawing(Element& self) {
    self.drawing.clear();
    self.drawing_charge = {};
}

// The table of Screen methods. An entry gives the script name, the parameter names starting with
// `self`, the doc lines and the code to run; the names have to match the lambda's script
// parameters in order, `vm` not being one of them.
std::vector<NativeFn> screen_methods() {
    return {
        native("style", {"self", "path"},
               {" Adds the stylesheet in this CSS file (in the mod's folder); later ones win."},
               [](Screen& self, std::string_view path) { return style_screen(self, path); }),
        native("css", {"self", "text"}, {" Adds CSS written in the script."},
               [](Screen& self, std::string_view text) { return css_screen(self, text); }),
        native("load", {"self", "path"},
               {" Builds the screen from a `.ui` file in the mod's folder (replacing what's in it);",
                " its `<style>` blocks are added to the screen's CSS."},
               [](rune::Vm& vm, Screen& self, std::string_view path) {
                   // Loading creates elements, so it needs the registered Element type, which is
                   // fetched from the running machine.
                   return load_screen(self, path, vm.context().native_type<Element>());
               }),
        native("get", {"self", "id"}, {" The element with this id (an error if there isn't one)."},
               [](const Screen& self, std::string id) -> base::Result<Value> {
                   // `root` is kept as a plain script value, so it is first turned into an Element
                   // handle and then opened for reading. Either step can yield nothing, and the
                   // lines below check for that before using it.
                   const auto root = rune::Shared<Element>::from(self.root);
                   const auto element = root ? root->try_read() : std::nullopt;
                   // The root is compared here because `find_in` looks at children. The stored
                   // value itself is returned, so the script gets a handle to the real root.
                   if (element && (*element)->id == id) return self.root;
                   if (element)
                       if (auto found = find_in(**element, id)) return found->value();
                   // A span of one over the local `root`, or an empty one when there is no root.
                   // Starting the listing at the root lets its own id be offered too, since `get`
                   // accepts it. The span points into `root`, so it must not outlive this call.
                   const std::span<const rune::Shared<Element>> all =
                       root ? std::span<const rune::Shared<Element>>(&*root, 1) : std::span<const rune::Shared<Element>>();
                   return base::fail(fmt::format("screen {} has no element with id \"{}\"{}", self.name, id, ids_line(all)));
               }),
        native("find", {"self", "id"}, {" The element with this id, or none."},
               [](const Screen& self, std::string id) -> std::optional<rune::Shared<Element>> {
                   const auto root = rune::Shared<Element>::from(self.root);
                   const auto element = root ? root->try_read() : std::nullopt;
                   // Here a missing or unreadable root gives none, where `get` makes it an error.
                   if (!element) return std::nullopt;
                   return find_in(**element, id);
               }),
    };
}

// The table of Element methods. Those that make a child return its handle so that calls can be
// nested, and the drawing ones build a command and leave the budget to `draw`.
std::vector<NativeFn> element_methods() {
    return {
        native("add", {"self", "tag", "text"},
               {" Adds a `tag` element saying `text` (any tag: it's styled by its name)."},
               [](rune::Vm& vm, Element& self, std::string tag, std::string text) {
                   // The tag is lowercased so that `Button` and `button` make the same kind of
                   // element, matching the lowercase tags the builders use.
                   return push_child(vm, self, engine::world::new_element(base::to_lower(tag), std::move(text)));
               }),
        builder("row", "row", {" Children side by side."}),
        builder("column", "column", {" Children one under another."}),
        builder("stack", "stack", {" Children on top of each other, each filling it (a picture with words over it)."}),
        builder("card", "card", {" A panel with a background: a player's details, a dialog's body."}),
        text_builder("text", "text", "text", &Element::text,
                     {" Adds a line of text inside it and returns the new element."}),
        text_builder("heading", "heading", "text", &Element::text,
                     {" A heading (screen readers list them, to jump between)."}),
        text_builder("button", "button", "text", &Element::text,
                     {" Adds a button labelled `text` inside it and returns it; set its `when_clicked`."}),
        native("icon_button", {"self", "label"},
               {" An icon-only button with an accessible action name and hover tooltip.",
                " Draw directly into it in a 32×32 view box; art scales with its CSS size."},
               [](rune::Vm& vm, Element& self, std::string label) -> base::Result<rune::Shared<Element>> {
                   // A label of nothing but spaces counts as empty. The check runs before an
                   // element is made, so a refused call leaves the parent unchanged.
                   if (base::trim_unicode(label).empty()) return base::fail("icon_button needs an action name");
                   // The tag is still `button`, so stylesheet rules for buttons reach it as well;
                   // the class below is what sets it apart.
                   Element child = engine::world::new_element("button", "");
                   child.class_list = "icon-button";
                   child.label = std::move(label);
                   // The side of the square that the art is drawn in, as the doc lines above
                   // promise; both have to change together. A script can still set `view_box` on
                   // the returned element.
                   child.view_box = 32;
                   return push_child(vm, self, std::move(child));
               }),
        text_builder("toggle", "toggle", "text", &Element::text,
                     {" An on/off switch labelled `text`; `checked` is whether it's on."}),
        text_builder("input", "input", "placeholder", &Element::placeholder,
                     {" A single-line text field; `text` holds the current value, `placeholder` is the hint."}),
        text_builder("chip", "chip", "text", &Element::text,
                     {" A small rounded tag (a status, a filter); clickable once `when_clicked` is set."}),
        native("image", {"self", "src"}, {" A picture from the mod's folder."},
               [](rune::Vm& vm, Element& self, std::string src) {
                   Element child = engine::world::new_element("image", "");
                   // The lambda returns the folder by value, so `folder` is a copy that stays
                   // valid once `with_world` has finished.
                   const std::filesystem::path folder =
                       engine::world::with_world([](const engine::world::World& world) { return world.folders.running_mod; });
                   // The picture is resolved before `src` is moved on the next line; swapped
                   // round, it would be resolved from a moved-from string.
                   child.image = resolve_image_src(folder, src);
                   child.src = std::move(src);
                   return push_child(vm, self, std::move(child));
               }),
        text_builder("canvas", "canvas", "label", &Element::label,
                     {" Somewhere to draw (dice, cards, a minimap): its `fill_rect`, `circle`... draw in its",
                      " own coordinates. `label` is what a screen reader says for it."}),
        builder("spacer", "spacer", {" Takes up the room left over, pushing what follows to the end."}),
        native("get", {"self", "id"}, {" The element with this id, inside this one (an error if there isn't one)."},
               [](const Element& self, std::string id) -> base::Result<rune::Shared<Element>> {
                   // Unlike the screen's `get`, an element doesn't match its own id, and the error
                   // lists what is under it.
                   if (auto found = find_in(self, id)) return std::move(*found);
                   return base::fail(fmt::format("there's no element with id \"{}\" here{}", id, ids_line(self.children)));
               }),
        native("find", {"self", "id"}, {" The element with this id inside this one, or none."},
               [](const Element& self, std::string id) { return find_in(self, id); }),
        native("clear", {"self"}, {" Removes the children and drawing."},
               [](Element& self) {
                   // The element keeps its own text, classes and handlers; its children and its
                   // drawing go, the latter with its charge.
                   self.children.clear();
                   clear_drawing(self);
               }),
        native("remove", {"self", "child"}, {" Removes `child` (a handle from this element)."},
               [](Element& self, const Value& child) {
                   // `child` is taken as a plain value and left to `remove_child` to match.
                   // Entries that match are erased, and when none does the call quietly changes
                   // nothing.
                   std::erase_if(self.children, [&](const auto& entry) { return engine::world::remove_child(entry, child); });
               }),
        native("add_class", {"self", "class"}, {" Adds a class, so that the stylesheet's `.class` rules apply to it."},
               [](Element& self, std::string_view word) { engine::world::edit_class(self, word, true); }),
        native("remove_class", {"self", "class"}, {" Removes a class."},
               [](Element& self, std::string_view word) { engine::world::edit_class(self, word, false); }),
        native("set_class", {"self", "class", "on"}, {" Adds the class when `on`, removes it otherwise."},
               [](Element& self, std::string_view word, bool on) { engine::world::edit_class(self, word, on); }),
        native("has_class", {"self", "class"}, {" True when it has the class."},
               [](const Element& self, std::string_view word) {
                   return engine::world::class_list_contains(self.class_list, word);
               }),
        native("focus", {"self"}, {" Gives it the keyboard focus (so Enter presses it)."},
               [](Element& self) { self.want_focus = true; }),
        native("fill_rect", {"self", "at", "size", "color"},
               {" Draws a filled rectangle on it: `at` its top-left `(x, y)` and `size` `(w, h)` in px, `color`",
                " a CSS color such as \"#ff8800\"; it stays until `clear_drawing()`."},
               [](Element& self, DrawPoint at, DrawPoint size, std::string color) {
                   // A plain rectangle is a rounded one with radius 0, so both methods share one
                   // command.
                   return draw(self, dc::Rect{std::move(color), at, size, 0});
               }),
        native("round_rect", {"self", "at", "size", "radius", "color"},
               {" As `fill_rect`, with corners rounded by `radius` px."},
               [](Element& self, DrawPoint at, DrawPoint size, float radius, std::string color) {
                   return draw(self, dc::Rect{std::move(color), at, size, radius});
               }),
        native("circle", {"self", "at", "r", "color"}, {" Draws a filled circle of radius `r` px centred on `at`."},
               [](Element& self, DrawPoint at, float r, std::string color) {
                   return draw(self, dc::Circle{std::move(color), at, r});
               }),
        native("ring", {"self", "at", "r", "width", "color"},
               {" Draws a circle's outline of radius `r` px, `width` px thick, centred on `at`."},
               [](Element& self, DrawPoint at, float r, float width, std::string color) {
                   // The radius comes before the width, and both are floats, so the compiler won't
                   // notice if they are swapped. The same goes for the two points of `line` below.
                   return draw(self, dc::Ring{std::move(color), at, r, width});
               }),
        native("line", {"self", "a", "b", "width", "color"}, {" Draws a line from `a` to `b`, `width` px thick."},
               [](Element& self, DrawPoint a, DrawPoint b, float width, std::string color) {
                   return draw(self, dc::Line{std::move(color), a, b, width});
               }),
        native("polygon", {"self", "points", "color"}, {" A convex polygon through `points` ([(x, y), ...])."},
               [](Element& self, std::vector<DrawPoint> points, std::string color) {
                   // The points are moved into the command, and `draw` counts them from there.
                   return draw(self, dc::Polygon{std::move(points), std::move(color)});
               }),
        native("draw_text", {"self", "at", "text", "size", "color"}, {" Words centred on `at`, `size` px tall."},
               [](Element& self, DrawPoint at, std::string text, float size, std::string color) {
                   // The words come before the colour in this command. Both are strings, so the
                   // order has to be kept by hand.
                   return draw(self, dc::Text{std::move(text), std::move(color), at, size});
               }),
        native("clear_drawing", {"self"}, {" Removes what's been drawn (to draw it afresh)."},
               [](Element& self) { clear_drawing(self); }),
    };
}

}  // namespace

// Builds the `ui` module and returns it for the caller to install; if a function can't be added,
// the error is returned instead of a half-filled module.
base::Result<rune::Module> register_ui_module() {
    rune::Module module("ui");
    const NativeFn functions[] = {
        panel_function(),
        screen_button_function(),
        native("screen", {"name"},
               {" `ui::screen(name)`: the running mod's screen called `name`, made (closed) the first time."},
               [](rune::Vm& vm, std::string_view name) {
                   // Both types are looked up before entering `with_world`, then passed on, as a
                   // screen made on first use needs a root element as well.
                   const auto screen_type = vm.context().native_type<Screen>();
                   const auto element_type = vm.context().native_type<Element>();
                   return engine::world::with_world([&](engine::world::World& world) {
                       return engine::world::screen_for_running_mod(world, name, screen_type, element_type);
                   });
               }),
    };
    TRY_VOID(engine::world::api::add_functions(module, functions));
    return module;
}

// The flag is true for what a script sets, such as `open` and `when_escape`, and false for what it
// is told, such as `root` and the safe insets.
base::Status register_screen_fields(rune::TypeBuilder<Screen>& type) {
    field(type, "name", &Screen::name, false);
    field(type, "open", &Screen::open, true);
    field(type, "inspect", &Screen::inspect, true);
    field(type, "root", &Screen::root, false);
    field(type, "safe_top", &Screen::safe_top, false);
    field(type, "safe_right", &Screen::safe_right, false);
    field(type, "safe_bottom", &Screen::safe_bottom, false);
    field(type, "safe_left", &Screen::safe_left, false);
    field(type, "when_escape", &Screen::when_escape, true);
    // The names are written out by hand, so a new field has to be added here too. `layout_issues`
    // gets its getter in `register_element_methods`; `sheet`, `dir` and `covers` are listed
    // without an accessor or a meaning in this file.
    type.fields({"name", "open", "inspect", "layout_issues", "root", "safe_top", "safe_right", "safe_bottom",
                 "safe_left", "when_escape", "sheet", "dir", "covers"});
    type.meanings({
        {"name", "The name given to `ui::screen`."},
        {"open", "True while it shows over the game view (false at first)."},
        {"inspect", "True to see how it was laid out: every element's outline and, for an element with an id or "
                    "a clickable one, its name and size; problems go into `layout_issues`."},
        {"layout_issues", "While `inspect` is on, the problems of the last layout: an element that reaches "
                          "outside the game view (\"#bar extends outside the viewport\") and two clickable ones "
                          "that overlap (\"#a overlaps #b\"); an element is named by its id, or by its tag and "
                          "place (\"text[3]\"). Empty while `inspect` is off."},
        {"root", "Its outermost element (tag \"screen\"), which `load` fills."},
        {"safe_top", "Points at the top of the game view that the system covers (a notch), 0 on a desktop."},
        {"safe_right", "The same on the right."},
        {"safe_bottom", "The same at the bottom."},
        {"safe_left", "The same on the left."},
        {"when_escape", "What runs when Escape is pressed while it is the topmost open screen that has one, `()` for "
                        "nothing."},
    });
    return {};
}

// A text field whose new text counts in the budget; one that does not fit leaves the old text.
void text_field(rune::TypeBuilder<Element>& type, std::string_view name, std::string Element::*member) {
    // The getter returns a copy, so changing the string in the script doesn't alter the element;
    // it has to be assigned back, which goes through the counting setter.
    type.getter(name, [member](const Element& self) { return self.*member; });
    type.setter(name, [member](Element& self, std::string value) {
        // After the swap the element holds the new text and `value` the old one, so the count is
        // made on the element as it would become. If "Hello" replaces "Hi" and doesn't fit, the
        // second swap puts "Hi" back and the error goes to the script.
        std::swap(self.*member, value);
        base::Status counted = engine::world::count_texts(self);
        if (!counted) std::swap(self.*member, value);
        return counted;
    });
}

// Members that hold text go through `text_field`, so that assigning them is counted; `tag` is the
// exception, with its flag false. The script name `class` stands for the member `class_list`.
base::Status register_element_fields(rune::TypeBuilder<Element>& type) {
    field(type, "tag", &Element::tag, false);
    text_field(type, "id", &Element::id);
    text_field(type, "class", &Element::class_list);
    text_field(type, "text", &Element::text);
    text_field(type, "label", &Element::label);
    text_field(type, "placeholder", &Element::placeholder);
    field(type, "view_box", &Element::view_box, true);
    text_field(type, "role", &Element::role);
    text_field(type, "style", &Element::style);
    field(type, "visible", &Element::visible, true);
    field(type, "enabled", &Element::enabled, true);
    field(type, "checked", &Element::checked, true);
    text_field(type, "src", &Element::src);
    field(type, "when_clicked", &Element::when_clicked, true);
    field(type, "when_submitted", &Element::when_submitted, true);
    field(type, "x", &Element::x, false);
    field(type, "y", &Element::y, false);
    field(type, "width", &Element::width, false);
    field(type, "height", &Element::height, false);
    field(type, "scroll_y", &Element::scroll_y, true);
    field(type, "content_height", &Element::content_height, false);
    field(type, "hovered", &Element::hovered, false);
    field(type, "pressed", &Element::pressed, false);
    field(type, "focused", &Element::focused, false);
    type.meanings({
        {"tag", "What kind of element it is (\"button\", \"text\", ...), the name tag rules match."},
        {"id", "What `get`, `find` and `#id` rules look for (\"\" when none)."},
        {"class", "Its classes, separated by spaces, for `.class` rules."},
        {"text", "The words it shows; an input's typed text."},
        {"label", "What a screen reader says for it."},
        {"placeholder", "The hint an empty input shows."},
        {"view_box", "The side of the square in which a canvas or icon button draws (0.0 when unset)."},
        {"role", "What a screen reader calls it (\"image\", \"heading\", ...)."},
        {"style", "Its own declarations, as in a `style` attribute."},
        {"visible", "False hides it."},
        {"enabled", "False shows it disabled (`:disabled`) and it takes no clicks."},
        {"checked", "Whether a toggle or chip is on; a click on a toggle flips it."},
        {"src", "The picture file of an image, as written."},
        {"when_clicked", "What runs when it is clicked or tapped, `()` for nothing."},
        {"when_submitted", "What runs when Enter is pressed in it, `()` for nothing."},
        {"x", "The left edge of its box after the last layout, in points from the game view's left edge."},
        {"y", "The top edge of its box after the last layout, in points from the game view's top edge."},
        {"width", "Its box's width after the last layout, in points."},
        {"height", "Its box's height after the last layout, in points."},
        {"scroll_y", "How far its content is scrolled up, in points, for an element that scrolls."},
        {"content_height", "How tall its content is, in points, for an element that scrolls."},
        {"hovered", "True while the pointer is over it."},
        {"pressed", "True while it is being pressed."},
        {"focused", "True while it has the keyboard focus."},
    });
    // As with Screen, this list is kept by hand. The last five names, from `children` on, have no
    // accessor or meaning here; scripts reach some of them through methods, such as `focus` for
    // `want_focus`.
    type.fields({"tag", "id", "class", "text", "label", "placeholder", "view_box", "role", "style", "visible",
                 "enabled", "checked", "src", "when_clicked", "when_submitted", "x", "y", "width", "height",
                 "scroll_y", "content_height", "hovered", "pressed", "focused", "children", "drawing", "uid",
                 "image", "want_focus"});
    return {};
}

// Stops at the first failure. The panel's methods come last, when the Panel, Screen and Element
// types have been registered.
base::Status register_ui_types(rune::Module& root) {
    TRY_VOID(register_panel_type(root));
    TRY_VOID(register_element_methods(root));
    return register_panel_methods(root);
}

// Despite the name, this registers the Screen and Element types with their fields as well as their
// methods. Fields go first, and the methods are then attached through the type's info.
base::Status register_element_methods(rune::Module& root) {
    auto screen = root.type<Screen>("Screen");
    TRY_VOID(register_screen_fields(screen));
    // Added apart from the other fields as a getter with no setter. It returns a copy, so a script
    // can't edit the list that the layout fills.
    screen.getter("layout_issues", [](const Screen& self) { return self.layout_issues; });
    auto element = root.type<Element>("Element");
    TRY_VOID(register_element_fields(element));
    // Checks the module's own status after both types are described, so an error recorded there is
    // returned before methods are added.
    TRY_VOID(root.status());
    TRY_VOID(engine::world::api::add_methods(root, screen.info(), screen_methods()));
    return engine::world::api::add_methods(root, element.info(), element_methods());
}

}  // namespace modui
