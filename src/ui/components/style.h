#pragma once
// The computed style of one node of a mod screen and the readers of declaration values.
// Nothing here reports an error: an unknown property is ignored and a value that does not
// read leaves its property as it was (a few keyword properties always assign).
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/gui/style.h"

namespace ui::components {

struct Size {
    enum class Kind : std::uint8_t { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;
    static constexpr Size automatic() { return {}; }
    static constexpr Size px(float v) { return {Kind::Px, v}; }
    static constexpr Size percent(float v) { return {Kind::Percent, v}; }
    bool operator==(const Size&) const = default;
};

using Color = ui::gui::Color32;  // premultiplied, the GUI toolkit's form
using Sides = std::array<Size, 4>;  // top, right, bottom, left

enum class Align : std::uint8_t { Stretch, Start, Center, End };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class TextAlign : std::uint8_t { Left, Center, Right };

// Custom properties by name (with the leading "--"). Screens define a dozen or so and every
// node inherits its parent's, mostly unchanged: copies share one flat list until one of them
// sets a property.
class VarMap {
public:
    const std::string* find(std::string_view name) const;
    void set(std::string_view name, std::string value);
    size_t size() const { return entries_ ? entries_->size() : 0; }
    // The same properties with the same values, in the same order.
    bool operator==(const VarMap& other) const;

private:
    using Entries = std::vector<std::pair<std::string, std::string>>;
    std::shared_ptr<Entries> entries_;
};

struct ComputedStyle {
    Size width, height, min_width, min_height, max_width, max_height;
    Size flex_basis;
    Sides padding{Size::px(0), Size::px(0), Size::px(0), Size::px(0)};
    Sides margin{Size::px(0), Size::px(0), Size::px(0), Size::px(0)};
    Sides inset{};
    std::optional<float> aspect_ratio;
    float row_gap = 0, column_gap = 0;
    float flex_grow = 0, flex_shrink = 1;
    bool row = false;
    bool wrap = false;
    Justify justify_content = Justify::Start;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    bool absolute = false;
    bool display = true;
    bool visible = true;         // inherited
    bool pointer_events = true;  // inherited
    bool clip = false;
    bool scroll = false;
    Color background{};
    Color color{255, 255, 255, 255};  // inherited
    float border_width = 0;
    Color border_color{};
    float border_radius = 0;
    float outline_width = 0;
    Color outline_color{};
    float outline_offset = 0;
    float opacity = 1;
    float font_size = 16;      // inherited
    float line_height = 1.25f;  // inherited, a multiple of font_size
    bool mono = false;          // inherited
    TextAlign text_align = TextAlign::Left;  // inherited
    bool cover = false;
    VarMap vars;  // inherited (copied)
    bool operator==(const ComputedStyle&) const = default;
};

ComputedStyle initial_style();
// A child's starting style: the inherited fields and variables of the parent, the rest initial.
ComputedStyle inherited_style(const ComputedStyle& parent);

}  // namespace ui::components

namespace ui::components::css {

using ui::components::Align;
using ui::components::Color;
using ui::components::ComputedStyle;
using ui::components::Sides;
using ui::components::Size;

struct Border {
    float width = 0;
    std::optional<Color> color;
};

// One declaration; `value` arrives trimmed with var() already substituted. The name is
// compared byte for byte. Lengths in em use the style's own font size, rem the given base.
void apply_declaration(ComputedStyle& style, std::string_view name, std::string_view value, float rem_base);

std::optional<Size> parse_size(std::string_view value, float em_base, float rem_base);
std::optional<float> parse_length(std::string_view value, float em_base, float rem_base);
// A length for properties that take nothing else: a percentage resolves against 0.
std::optional<float> parse_length_only(std::string_view value, float em_base, float rem_base);
std::vector<Size> parse_size_list(std::string_view value, float em_base, float rem_base);
// The box rule for one to four values.
std::optional<Sides> expand_sides(const std::vector<Size>& sizes);
Border parse_border(std::string_view value, float em_base, float rem_base);
std::optional<Align> parse_align(std::string_view lower_value);

// The one colour reader: "#" with 3, 4, 6 or 8 digits, rgb() and rgba(), and a few names.
std::optional<Color> parse_color(std::string_view value);
// Two hexadecimal digits.
std::optional<std::uint8_t> parse_hex_byte(std::string_view digits);
// v * alpha / 255 rounded to the nearest integer for each colour channel.
Color premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

}  // namespace ui::components::css
