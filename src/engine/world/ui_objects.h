#pragma once
// The tool panels of built-in mods with their widgets, and the records of mod screens:
// `Screen`, its tree of `Element`s and their drawing commands. All are shared script objects;
// the World's lists, parents, panels and scripts all hold handles to the same record.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/world/style_rules.h"
#include "rune/memory.h"
#include "rune/native.h"
#include "rune/value.h"

namespace engine::world {

// What a widget is, with what that kind carries. The alternatives' order gives the numbers
// that the renderer dispatches on (`widget_kind_number`); a kind and its payload never change
// once the widget is made.
namespace widget_kind {
struct Label {};
struct Button {};
struct TextBox {
    std::string hint;
};
struct TextArea {
    std::string hint;
};
struct ModelPicker {};
struct Card {
    std::string description;
};
struct Checkbox {};
struct Tile {
    std::string details;
    std::optional<std::filesystem::path> image;  // a file under the mods folder, or "cloud:..."
};
struct ChoiceButton {
    std::vector<std::string> choices;
};
struct Code {
    std::string lang;
};
struct Image {
    std::optional<std::filesystem::path> path;
};
struct Separator {};
}  // namespace widget_kind
using WidgetKind = std::variant<widget_kind::Label, widget_kind::Button, widget_kind::TextBox, widget_kind::TextArea,
                                widget_kind::ModelPicker, widget_kind::Card, widget_kind::Checkbox, widget_kind::Tile,
                                widget_kind::ChoiceButton, widget_kind::Code, widget_kind::Image,
                                widget_kind::Separator>;

// 0 label, 1 button, 2 text box, 3 text area, 4 model picker, 5 card, 6 checkbox, 7 tile,
// 8 choice button, 9 code, 10 image, 11 separator.
inline int64_t widget_kind_number(const WidgetKind& kind) { return static_cast<int64_t>(kind.index()); }

// One widget of a tool panel, or a corner button of the game view. A callback field counts as
// set when it holds anything but unit; nothing checks that it holds a function.
struct Widget {
    std::string text;  // caption, label, content or current choice, after the kind
    bool visible = true;
    bool enabled = true;
    bool pinned = false;  // survives `Panel::clear`; drawn in the bottom bar unless `top`
    bool top = false;     // survives `Panel::clear`; drawn in the top bar
    bool boxed = false;
    bool small = false;
    bool heading = false;
    bool tab = false;
    bool selected = false;
    bool markdown = false;
    std::string summary;  // when set, `text` is shown folded under it
    bool busy = false;
    std::string icon;
    bool in_line = false;  // the script field `inline`
    bool on = false;       // a ticked checkbox; a corner button drawn pressed in
    rune::Value when_clicked;
    rune::Value menu;
    std::string chosen;  // the menu entry picked last; only the renderer writes it
    rune::Value when_chosen;
    rune::Value when_submitted;
    WidgetKind kind;
};

// A widget of that kind and text with every other field at its start value.
Widget make_widget(WidgetKind kind, std::string text);

// A built-in mod's tool panel: a titled list of widgets drawn each frame by the GUI. An open
// panel is shown as the modal if `modal`, else as a fill page if `fill`, else docked if
// `docked`, else as a window.
struct Panel {
    std::string title;
    bool open = false;
    bool docked = true;
    bool fill = false;
    bool modal = false;
    // Only the Panel methods change the list: the adding ones append, `clear` removes.
    std::vector<rune::Shared<Widget>> widgets;
    // A pending request to give the typing cursor to the widget at that position; every
    // drawing of the panel takes it out.
    std::optional<std::size_t> focus;
};

// A point of an element's own drawing coordinates: x to the right, y downwards.
struct DrawPoint {
    float x = 0, y = 0;
    bool operator==(const DrawPoint&) const = default;
};

// What an element draws, in the order pushed. Colours stay the text the script gave; the
// painter resolves them every frame.
namespace draw_command {
struct Rect {
    std::string color;
    DrawPoint at, size;
    float radius = 0;
    bool operator==(const Rect&) const = default;
};
struct Circle {
    std::string color;
    DrawPoint at;
    float r = 0;
    bool operator==(const Circle&) const = default;
};
struct Ring {
    std::string color;
    DrawPoint at;
    float r = 0, width = 0;
    bool operator==(const Ring&) const = default;
};
struct Line {
    std::string color;
    DrawPoint a, b;
    float width = 0;
    bool operator==(const Line&) const = default;
};
struct Polygon {
    std::vector<DrawPoint> points;
    std::string color;
    bool operator==(const Polygon&) const = default;
};
struct Text {
    std::string text, color;
    DrawPoint at;
    float size = 0;
    bool operator==(const Text&) const = default;
};
}  // namespace draw_command
using DrawCommand = std::variant<draw_command::Rect, draw_command::Circle, draw_command::Ring, draw_command::Line,
                                 draw_command::Polygon, draw_command::Text>;

// The bytes an element's `footprint` counts: the handle to it in its parent's children and, in
// every frame's snapshot, its node and that node's index in its parent node's children. A
// screen's root, which its screen holds instead and which is no node's child, counts the same.
uint64_t element_footprint();

// Every element of every screen and mod takes its uid from here, the first one 1.
inline std::atomic<uint64_t> next_element_uid{1};

// One node of a screen's tree. Only new elements are ever appended to `children`, so each has
// at most one parent and the structure stays a tree.
struct Element {
    std::string tag;
    std::string id;
    std::string class_list;  // the script field `class`: words separated by Unicode white space
    std::string text;
    std::string label;
    std::string placeholder;
    double view_box = 0;
    std::string role;
    std::string style;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::string src;
    rune::Value when_clicked;
    rune::Value when_submitted;
    double x = 0, y = 0, width = 0, height = 0;
    double scroll_y = 0;
    double content_height = 0;
    bool hovered = false, pressed = false, focused = false;
    std::vector<rune::Shared<Element>> children;
    std::vector<DrawCommand> drawing;
    rune::memory::Charge drawing_charge;  // the drawing and its copy each frame, in the mod's budget
    // What it costs beside its own record (which the heap counts, as it does every script
    // object) and its texts, in the budget of the mod whose script made it: a screen of millions
    // of elements stops its mod, not the app (element_footprint).
    rune::memory::Charge footprint = rune::memory::Charge::counted(element_footprint());
    rune::memory::Charge texts_charge;  // its texts and their copy each frame (count_texts)
    uint64_t uid = 0;
    std::optional<std::filesystem::path> image;
    bool want_focus = false;

    Element() = default;
    Element(const Element&) = default;
    Element(Element&&) noexcept = default;
    Element& operator=(const Element&) = default;
    Element& operator=(Element&&) noexcept = default;
    // Releases a tree of any depth without recursing once per level.
    ~Element();
};

// A new record with both texts, every other field at its start value and the next uid.
Element new_element(std::string tag, std::string text);

// The bytes of an element's texts: tag, id, class, text, label, placeholder, role, style, src.
uint64_t text_bytes(const Element& element);
// Counts the element's texts, twice (in it and in every frame's snapshot), in the running
// mod's budget after they changed: the budget's message when the growth does not fit.
base::Status count_texts(Element& element);

// Whether the player can click the element: a button, a toggle, or one with a click callback.
bool is_clickable(const Element& element);

// Depth first, each element before its children: the first element of `list` or below it
// whose id is `id`. Elements held for writing at the moment are passed over with their subtree.
std::optional<rune::Shared<Element>> find_by_id(std::span<const rune::Shared<Element>> list, std::string_view id);
// The ids of the elements in `list` and under them, in find_by_id's order, each once.
std::vector<std::string> ids_in(std::span<const rune::Shared<Element>> list);

// Whether `value` is the element of this `children` entry (the same uid).
bool remove_child(const rune::Shared<Element>& entry, const rune::Value& value);

// The words of a `class` text: its runs of characters that are not Unicode White_Space.
std::vector<std::string_view> class_words(std::string_view text);
// Whether one of the class words is `word`; an empty word or one with white space never is.
bool class_list_contains(std::string_view class_list, std::string_view word);
// Adding keeps the spacing of the existing words; removing rewrites the words single-spaced.
void edit_class(Element& element, std::string_view word, bool add);

struct Screen {
    std::string name;
    bool open = false;
    bool inspect = false;
    std::vector<std::string> layout_issues;
    rune::Value root;  // its root Element, or unit when none could be made
    double safe_top = 0, safe_right = 0, safe_bottom = 0, safe_left = 0;
    rune::Value when_escape;
    std::vector<css::CssRule> sheet;  // later rules win over earlier ones of equal specificity
    // The sheet's rules, twice (here and in the style cache's copy of them while the screen is
    // shown), in the budget of the mod whose calls added them (modui::add_stylesheet).
    rune::memory::Charge sheet_charge;
    std::filesystem::path dir;         // where `load`, `style` and markup pictures are found
    bool covers = false;               // set by the screen pipeline: the game view is hidden
};

}  // namespace engine::world
