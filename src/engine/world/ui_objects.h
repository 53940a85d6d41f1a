#pragma once
// The widgets of built-in tool panels, and the records of mod screens: `Screen`, its tree of
// `Element`s and their drawing commands. Screens and elements are shared script objects; the
// World's list, parents and scripts all hold handles to the same record.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rune/native.h"
#include "rune/value.h"
#include "ui/components/css.h"

namespace engine::world {

struct World;

// The numbers are the ones scripts use for a widget's kind.
enum class WidgetKind : int64_t {
    Label = 0,
    Button = 1,
    TextBox = 2,
    TextArea = 3,
    ModelPicker = 4,
    Card = 5,
    Checkbox = 6,
    Tile = 7,
    Choice = 8,
    Code = 9,
    Image = 10,
    Separator = 11,
};

struct Widget {
    static const rune::TypeInfo type;
    WidgetKind kind = WidgetKind::Label;
    std::string text{};  // a choice button's current choice
    std::vector<std::string> choices{};
    rune::Value when_clicked{};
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

// Depth first, each element before its children: the first element of `list` or below it
// whose id is `id`. Elements held for writing at the moment are passed over with their subtree.
std::optional<rune::Shared<Element>> find_by_id(std::span<const rune::Shared<Element>> list, std::string_view id);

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
    std::filesystem::path dir;         // where `load`, `style` and markup pictures are found
    bool covers = false;               // set by the screen pipeline: the game view is hidden

    // Offers Escape to the open screens from the topmost down: the first with a `when_escape`
    // has it queued for its mod, and then the key is taken.
    static bool escape_callback(World& world);
};

}  // namespace engine::world
