/*
 * Reads the text of style declarations into typed fields of a ComputedStyle. apply_declaration
 * finds the branch for a property name and passes the value to a small setter, which calls a parse
 * function; these return nullopt for text they cannot read, and most setters then keep the old
 * field. Em lengths, and borders that name no colour, read font_size and color from the style
 * being filled, so those two must be settled first. The opening part builds starting styles and
 * keeps custom properties in a list that copies share.
 */
#include "ui/components/style.h"

#include <algorithm>
#include <cmath>

#include "ui/components/scan.h"

namespace ui::components {

// The returned pointer leads into the list itself, so a later set on this map can leave it
// dangling or change the value behind it.
const std::string* VarMap::find(std::string_view name) const {
    if (!entries_) return nullptr;
    for (const auto& [key, value] : *entries_)
        if (key == name) return &value;
    return nullptr;
}

// A value that is already there returns before any copy is made, so a node repeating its parent's
// value goes on sharing the list. A changed value is replaced in place and a new name goes to the
// end, so each name occurs once.
void VarMap::set(std::string_view name, std::string value) {
    if (const std::string* old = find(name); old && *old == value) return;
    // Copy on write: the list may be shared with the ancestors' and siblings' styles.
    if (!entries_) entries_ = std::make_shared<Entries>();
    else if (entries_.use_count() > 1) entries_ = std::make_shared<Entries>(*entries_);
    for (auto& [key, old] : *entries_)
        if (key == name) {
            old = std::move(value);
            return;
        }
    entries_->emplace_back(std::string(name), std::move(value));
}

// Copies that still share a list are equal by pointer, without reading a string. The size test in
// the last line keeps a null list from being dereferenced.
bool VarMap::operator==(const VarMap& other) const {
    if (entries_ == other.entries_) return true;
    if (size() != other.size()) return false;
    return size() == 0 || *entries_ == *other.entries_;
}

ComputedStyle initial_style() { return {}; }

// Fields not copied here start at their initial values, display and opacity among them.
// line_height is a multiple, so it follows the child's own font size: 1.25 means 20 at size 16 and
// 40 at size 32.
ComputedStyle inherited_style(const ComputedStyle& parent) {
    ComputedStyle s;
    s.color = parent.color;
    s.font_size = parent.font_size;
    s.line_height = parent.line_height;
    s.visible = parent.visible;
    s.mono = parent.mono;
    s.pointer_events = parent.pointer_events;
    s.text_align = parent.text_align;
    s.vars = parent.vars;
    return s;
}

}  // namespace ui::components

namespace ui::components::css {
namespace {

using ui::components::Justify;
using ui::components::TextAlign;
using ui::components::scan::parse_number;
using ui::components::scan::trim;

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(ui::components::scan::saturate_int(v, 0, 255)); }

// Takes the digits after the "#"; without alpha digits the alpha stays 255. In the short forms a
// digit d stands for dd, which is d * 17: "f008" reads as 255, 0, 0, 136, and premultiplying then
// brings the red down to 136.
std::optional<Color> parse_hex_color(std::string_view digits) {
    std::uint8_t c[4] = {0, 0, 0, 255};
    if (digits.size() == 3 || digits.size() == 4) {
        for (size_t i = 0; i < digits.size(); ++i) {
            const auto d = hex_digit(digits[i]);
            if (!d) return std::nullopt;
            c[i] = static_cast<std::uint8_t>(*d * 17);
        }
    } else if (digits.size() == 6 || digits.size() == 8) {
        for (size_t i = 0; i < digits.size() / 2; ++i) {
            const auto b = parse_hex_byte(digits.substr(2 * i, 2));
            if (!b) return std::nullopt;
            c[i] = *b;
        }
    } else {
        return std::nullopt;
    }
    return premultiply(c[0], c[1], c[2], c[3]);
}

// rgb(r g b) / rgba(r, g, b, a): components split at ",", " " and "/".
std::optional<Color> parse_rgb(std::string_view inner) {
    float v[4];
    size_t count = 0;
    size_t start = 0;
    // Runs one step past the end so that the last component, which has no separator behind it, is
    // cut off too. In "1, 2, 3" the space after each comma produces an empty piece, which is
    // skipped.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && inner[i] != ',' && inner[i] != ' ' && inner[i] != '/') continue;
        std::string_view piece = inner.substr(start, i - start);
        start = i + 1;
        if (piece.empty()) continue;
        while (!piece.empty() && piece.back() == '%') piece.remove_suffix(1);
        const auto n = parse_number(piece);
        if (!n || count == 4) return std::nullopt;
        v[count++] = *n;
    }
    if (count == 3) return Color{channel(v[0]), channel(v[1]), channel(v[2]), 255};
    if (count != 4) return std::nullopt;
    // Alpha is written from 0 to 1: rgba(255, 0, 0, 0.2) gets alpha 51, and premultiplying makes
    // the red 51 as well.
    const std::uint8_t a = channel(v[3] * 255);
    return premultiply(channel(v[0]), channel(v[1]), channel(v[2]), a);
}

// Matches lower-case names only; parse_color lowers the text first. The colours are returned
// without premultiplying, which holds because each alpha is 255, or 0 with zero channels. An entry
// with an alpha in between would have to be written premultiplied.
std::optional<Color> named_color(std::string_view name) {
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr Named names[] = {
        {"black", {0, 0, 0, 255}},       {"white", {255, 255, 255, 255}}, {"red", {255, 0, 0, 255}},
        {"green", {0, 128, 0, 255}},     {"blue", {0, 0, 255, 255}},      {"yellow", {255, 255, 0, 255}},
        {"orange", {255, 165, 0, 255}},  {"gray", {128, 128, 128, 255}},  {"grey", {128, 128, 128, 255}},
        {"transparent", {0, 0, 0, 0}},   {"none", {0, 0, 0, 0}},
    };
    for (const Named& n : names)
        if (n.name == name) return n.color;
    return std::nullopt;
}

// Sets all four sides or none: an empty list, or one of more than four sizes, keeps the old ones.
void set_sides(Sides& sides, std::string_view value, float em, float rem) {
    if (auto four = expand_sides(parse_size_list(value, em, rem))) sides = *four;
}

void set_size(Size& field, std::string_view value, float em, float rem) {
    if (auto s = parse_size(value, em, rem)) field = *s;
}

void set_length(float& field, std::string_view value, float em, float rem) {
    if (auto l = parse_length_only(value, em, rem)) field = *l;
}

void set_color(Color& field, std::string_view value) {
    if (auto c = parse_color(value)) field = *c;
}

void set_number(float& field, std::string_view value) {
    if (auto n = parse_number(trim(value))) field = *n;
}

// Writes both fields on every call, since parse_border has a result for any text. Without a colour
// of its own the border takes the text colour as it stands now, so `color` has to be applied
// earlier.
void apply_border(float& width, Color& color, const ComputedStyle& style, std::string_view value, float rem) {
    const Border b = parse_border(value, style.font_size, rem);
    width = b.width;
    color = b.color.value_or(style.color);
}

// "4px 8px" gives 4 for the row gap and 8 for the column gap; one value sets both. A percentage or
// "auto" counts as 0, and any other number of sizes changes nothing.
void apply_gap(ComputedStyle& s, std::string_view value, float rem) {
    const std::vector<Size> sizes = parse_size_list(value, s.font_size, rem);
    const auto px = [](Size v) { return v.kind == Size::Kind::Px ? v.value : 0.0f; };
    if (sizes.size() == 1) {
        s.row_gap = s.column_gap = px(sizes[0]);
    } else if (sizes.size() == 2) {
        s.row_gap = px(sizes[0]);
        s.column_gap = px(sizes[1]);
    }
}

// flex: none | auto | <grow> | <grow> <shrink> | <grow> <shrink> <basis>
void apply_flex(ComputedStyle& s, std::string_view lower, float rem) {
    const std::vector<std::string_view> tokens = ui::components::scan::split_spaces(lower);
    if (tokens.size() == 1) {
        if (tokens[0] == "none") {
            s.flex_grow = s.flex_shrink = 0;
            s.flex_basis = Size::automatic();
        } else if (tokens[0] == "auto") {
            s.flex_grow = s.flex_shrink = 1;
            s.flex_basis = Size::automatic();
        } else if (auto n = parse_number(tokens[0])) {
            // A lone number settles all three fields: "2" means grow 2, shrink 1 and a basis of 0.
            s.flex_grow = *n;
            s.flex_shrink = 1;
            s.flex_basis = Size::px(0);
        }
    } else if (tokens.size() == 2 || tokens.size() == 3) {
        // An unreadable factor falls back to its default, 0 for grow and 1 for shrink. "2 0 50%"
        // gives grow 2, shrink 0 and a basis of 50 percent.
        s.flex_grow = parse_number(tokens[0]).value_or(0);
        s.flex_shrink = parse_number(tokens[1]).value_or(1);
        if (tokens.size() == 3) s.flex_basis = parse_size(tokens[2], s.font_size, rem).value_or(Size::automatic());
    }
}

// Words may come in any order, and the last one for the axis or for wrapping wins. The style holds
// a single flag for the direction, so the "-reverse" forms choose the axis and nothing more.
void apply_flex_flow(ComputedStyle& s, std::string_view lower) {
    for (std::string_view t : ui::components::scan::split_spaces(lower)) {
        if (t == "row" || t == "row-reverse") s.row = true;
        else if (t == "column" || t == "column-reverse") s.row = false;
        else if (t == "wrap") s.wrap = true;
        else if (t == "nowrap") s.wrap = false;
    }
}

void apply_justify(ComputedStyle& s, std::string_view v) {
    if (v == "start" || v == "left" || v == "normal" || v == "flex-start") s.justify_content = Justify::Start;
    else if (v == "center") s.justify_content = Justify::Center;
    else if (v == "end" || v == "right" || v == "flex-end") s.justify_content = Justify::End;
    else if (v == "space-between") s.justify_content = Justify::SpaceBetween;
    else if (v == "space-around") s.justify_content = Justify::SpaceAround;
    else if (v == "space-evenly") s.justify_content = Justify::SpaceEvenly;
}

// Sets both flags in every case. Scrolling implies clipping, and a word other than the three
// tested, such as "hidden", clips without scrolling.
void apply_overflow(ComputedStyle& s, std::string_view v) {
    if (v == "visible") s.clip = s.scroll = false;
    else if (v == "scroll" || v == "auto") s.clip = s.scroll = true;
    else s.clip = true, s.scroll = false;
}

// The whole value is tried first because a colour such as "rgb(1, 2, 3)" holds spaces that the
// split below would cut through. After that the first word that reads as a colour wins. "none"
// reads as a transparent colour and so clears the background.
void apply_background(ComputedStyle& s, std::string_view value) {
    if (auto c = parse_color(value)) {
        s.background = *c;
        return;
    }
    for (std::string_view token : ui::components::scan::split_spaces(value))
        if (auto c = parse_color(token)) {
            s.background = *c;
            return;
        }
}

// The plain number must be tried first: it already is a multiple, whereas parse_length_only would
// take it for pixels. A length is divided by the font size to become one, so 24px at size 16 is
// stored as 1.5.
void apply_line_height(ComputedStyle& s, std::string_view value, float rem) {
    if (auto n = parse_number(trim(value))) s.line_height = *n;
    else if (auto l = parse_length_only(value, s.font_size, rem)) s.line_height = *l / s.font_size;
}

// Assigns on every call: "16/9" gives about 1.78, a single number is the ratio itself, and text
// that does not read, such as "auto", clears an earlier ratio. The finite test also catches 0/0.
void apply_aspect_ratio(ComputedStyle& s, std::string_view value) {
    std::optional<float> ratio;
    if (const size_t slash = value.find('/'); slash != std::string_view::npos) {
        const auto w = parse_number(trim(value.substr(0, slash)));
        const auto h = parse_number(trim(value.substr(slash + 1)));
        if (w && h) ratio = *w / *h;
    } else {
        ratio = parse_number(trim(value));
    }
    // A zero height would make the ratio infinite, which no box can take.
    if (ratio && !std::isfinite(*ratio)) ratio.reset();
    s.aspect_ratio = ratio;
}

}  // namespace

// A percentage keeps its number, 50 for "50%", because the extent it refers to is not known here.
// "none" gives the same Auto as "auto", so "max-width: none" returns that field to its initial
// value.
std::optional<Size> parse_size(std::string_view value, float em_base, float rem_base) {
    std::string lower_buffer;
    const std::string_view lower = ui::components::scan::lower_ascii(trim(value), lower_buffer);
    if (lower == "auto" || lower == "none") return Size::automatic();
    if (ends_with(lower, "%")) {
        const auto n = parse_number(trim(std::string_view(lower).substr(0, lower.size() - 1)));
        if (!n) return std::nullopt;
        return Size::percent(*n);
    }
    if (auto l = parse_length(lower, em_base, rem_base)) return Size::px(*l);
    return std::nullopt;
}

// length: <number>rem | <number>em | <number>px | <number>
std::optional<float> parse_length(std::string_view value, float em_base, float rem_base) {
    std::string lower_buffer;
    const std::string_view lower = ui::components::scan::lower_ascii(trim(value), lower_buffer);
    std::string_view v = lower;
    float scale = 1;
    // "rem" has to be tested before "em", since "2rem" ends with both and cutting only "em" would
    // leave "2r". With an em base of 16, "1.5em" gives 24; a bare number counts as pixels.
    if (ends_with(v, "rem")) {
        v.remove_suffix(3);
        scale = rem_base;
    } else if (ends_with(v, "em")) {
        v.remove_suffix(2);
        scale = em_base;
    } else if (ends_with(v, "px")) {
        v.remove_suffix(2);
    }
    const auto n = parse_number(trim(v));
    if (!n) return std::nullopt;
    const float length = *n * scale;
    // Even a finite number can overflow once it is multiplied by the base.
    if (!std::isfinite(length)) return std::nullopt;
    return length;
}

// Auto gives nothing, as a plain float cannot hold it; callers such as set_length then keep the
// old value.
std::optional<float> parse_length_only(std::string_view value, float em_base, float rem_base) {
    const auto s = parse_size(value, em_base, rem_base);
    if (!s || s->kind == Size::Kind::Auto) return std::nullopt;
    return s->kind == Size::Kind::Px ? s->value : 0.0f;
}

std::vector<Size> parse_size_list(std::string_view value, float em_base, float rem_base) {
    std::vector<Size> sizes;
    for (std::string_view token : ui::components::scan::split_spaces(value))
        if (auto s = parse_size(token, em_base, rem_base)) sizes.push_back(*s);
    return sizes;
}

// The result runs top, right, bottom, left, and a missing side copies the one opposite: 1 2 3
// becomes 1, 2, 3, 2.
std::optional<Sides> expand_sides(const std::vector<Size>& v) {
    switch (v.size()) {
        case 1: return Sides{v[0], v[0], v[0], v[0]};
        case 2: return Sides{v[0], v[1], v[0], v[1]};
        case 3: return Sides{v[0], v[1], v[2], v[1]};
        case 4: return Sides{v[0], v[1], v[2], v[3]};
        default: return std::nullopt;
    }
}

// border: none | 0 | <token>* where a token is a width, a colour or ignored (such as "solid")
Border parse_border(std::string_view value, float em_base, float rem_base) {
    value = trim(value);
    std::string lower_buffer;
    const std::string_view lower = ui::components::scan::lower_ascii(value, lower_buffer);
    if (lower == "none" || value == "0") return {0, std::nullopt};
    // The width starts at 1, so "solid red" gives a red border one pixel wide.
    Border border{1, std::nullopt};
    const auto take = [&](std::string_view token) {
        if (token.empty()) return;
        // A "none" within a longer value reads as Auto, which is no width, and goes on to
        // parse_color, which makes it transparent. "solid" reads as neither and changes nothing. A
        // later width or colour replaces an earlier one.
        if (const auto s = parse_size(token, em_base, rem_base); s && s->kind != Size::Kind::Auto) {
            border.width = s->kind == Size::Kind::Px ? s->value : 0.0f;
        } else if (const auto c = parse_color(token)) {
            border.color = *c;
        }
    };
    // Split at white space outside parentheses, so "rgb(1, 2, 3)" stays one token.
    int depth = 0;
    size_t start = 0;
    // In "2px solid rgb(1, 2, 3)" depth is 1 between the parentheses, so the spaces there do not
    // cut and three tokens come out. Testing for `depth <= 0` keeps the splitting going after an
    // unmatched ")". Runs of white space produce empty tokens, which take ignores.
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth <= 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
            take(value.substr(start, i - start));
            start = i + 1;
        }
    }
    take(value.substr(start));
    return border;
}

// Callers treat an unknown word differently: align-self stores the empty result, so "auto" clears
// an earlier setting, while align-items keeps its old value.
std::optional<Align> parse_align(std::string_view v) {
    if (v == "normal" || v == "stretch") return Align::Stretch;
    if (v == "start" || v == "self-start" || v == "flex-start" || v == "baseline") return Align::Start;
    if (v == "center") return Align::Center;
    if (v == "end" || v == "self-end" || v == "flex-end") return Align::End;
    return std::nullopt;
}

// The length test comes first so that both reads are in range. "1f" gives 1 * 16 + 15 = 31.
std::optional<std::uint8_t> parse_hex_byte(std::string_view digits) {
    if (digits.size() != 2) return std::nullopt;
    const auto hi = hex_digit(digits[0]), lo = hex_digit(digits[1]);
    if (!hi || !lo) return std::nullopt;
    return static_cast<std::uint8_t>(*hi * 16 + *lo);
}

Color premultiply(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 0) return {};
    if (a == 255) return {r, g, b, a};
    const auto mul = [a](std::uint8_t v) {
        // Divides by 255 with shifts alone; the 128 added above does the rounding. For v = 200 and
        // a = 128, t is 25728 and t >> 8 is 100, so the result is 25828 >> 8 = 100, where the
        // exact quotient is about 100.39.
        const unsigned t = unsigned{v} * a + 128;
        return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    };
    return {mul(r), mul(g), mul(b), a};
}

std::optional<Color> parse_color(std::string_view value) {
    std::string lower_buffer;
    const std::string_view lower = ui::components::scan::lower_ascii(trim(value), lower_buffer);
    std::string_view v = lower;
    if (v.starts_with("#")) return parse_hex_color(v.substr(1));
    if ((v.starts_with("rgb(") || v.starts_with("rgba(")) && v.ends_with(")")) {
        const size_t open = v.find('(');
        // Cuts out what lies between the parentheses: in "rgb(1 2 3)" open is 3, and 10 - 3 - 2 =
        // 5 characters remain. The prefix and suffix tests ensure that both parentheses exist, so
        // the subtraction cannot wrap around.
        return parse_rgb(v.substr(open + 1, v.size() - open - 2));
    }
    return named_color(v);
}

// Dispatches on the name's length first, so a declaration costs one switch and a few
// comparisons: this runs for every declaration of every node every frame.
void apply_declaration(ComputedStyle& s, std::string_view name, std::string_view value, float rem) {
    std::string lower_buffer;
    const std::string_view lower = ui::components::scan::lower_ascii(value, lower_buffer);
    // No branch below writes font_size, so the final size must be in the style before the first em
    // length is applied.
    const float em = s.font_size;
    // A new property belongs under the exact length of its name; under another number it would
    // never match. Shorthands and single sides write the same fields, so the later call wins:
    // "margin" after "margin-top" overwrites the top.
    switch (name.size()) {
        case 3:
            if (name == "gap") apply_gap(s, value, rem);
            else if (name == "top") set_size(s.inset[0], value, em, rem);
            break;
        case 4:
            if (name == "left") set_size(s.inset[3], value, em, rem);
            else if (name == "flex") apply_flex(s, lower, rem);
            break;
        case 5:
            if (name == "width") set_size(s.width, value, em, rem);
            else if (name == "right") set_size(s.inset[1], value, em, rem);
            else if (name == "inset") set_sides(s.inset, value, em, rem);
            else if (name == "color") set_color(s.color, value);
            break;
        case 6:
            if (name == "height") set_size(s.height, value, em, rem);
            else if (name == "bottom") set_size(s.inset[2], value, em, rem);
            else if (name == "margin") set_sides(s.margin, value, em, rem);
            else if (name == "border") apply_border(s.border_width, s.border_color, s, value, rem);
            break;
        case 7:
            if (name == "padding") set_sides(s.padding, value, em, rem);
            else if (name == "row-gap") set_length(s.row_gap, value, em, rem);
            else if (name == "display") s.display = lower != "none";
            else if (name == "opacity") {
                if (auto n = parse_number(trim(value))) s.opacity = std::clamp(*n, 0.0f, 1.0f);
            } else if (name == "outline") apply_border(s.outline_width, s.outline_color, s, value, rem);
            break;
        case 8:
            // Assigned whatever the word is, so a later "static" takes the node back out of
            // absolute placement.
            if (name == "position") s.absolute = lower == "absolute" || lower == "fixed";
            else if (name == "overflow") apply_overflow(s, lower);
            break;
        case 9:
            if (name == "min-width") set_size(s.min_width, value, em, rem);
            else if (name == "max-width") set_size(s.max_width, value, em, rem);
            else if (name == "flex-grow") set_number(s.flex_grow, value);
            else if (name == "flex-wrap") s.wrap = lower == "wrap";
            else if (name == "flex-flow") apply_flex_flow(s, lower);
            break;
        // align-self, visibility, text-align and object-fit assign for any word, falling back to
        // none, visible, left and not covering. The sizes keep their old value when the text does
        // not read.
        case 10:
            if (name == "min-height") set_size(s.min_height, value, em, rem);
            else if (name == "max-height") set_size(s.max_height, value, em, rem);
            else if (name == "flex-basis") set_size(s.flex_basis, value, em, rem);
            else if (name == "margin-top") set_size(s.margin[0], value, em, rem);
            else if (name == "column-gap") set_length(s.column_gap, value, em, rem);
            else if (name == "align-self") s.align_self = parse_align(lower);
            else if (name == "visibility") s.visible = lower != "hidden";
            else if (name == "overflow-y") apply_overflow(s, lower);
            else if (name == "background") apply_background(s, value);
            else if (name == "text-align")
                s.text_align = lower == "center" ? TextAlign::Center
                               : (lower == "right" || lower == "end") ? TextAlign::Right
                                                                       : TextAlign::Left;
            else if (name == "object-fit") s.cover = lower == "cover";
            break;
        case 11:
            if (name == "padding-top") set_size(s.padding[0], value, em, rem);
            else if (name == "margin-left") set_size(s.margin[3], value, em, rem);
            else if (name == "flex-shrink") set_number(s.flex_shrink, value);
            else if (name == "align-items") {
                if (auto a = parse_align(lower)) s.align_items = *a;
            } else if (name == "line-height") apply_line_height(s, value, rem);
            else if (name == "font-family") s.mono = lower.find("mono") != std::string_view::npos;
            break;
        case 12:
            if (name == "padding-left") set_size(s.padding[3], value, em, rem);
            else if (name == "margin-right") set_size(s.margin[1], value, em, rem);
            else if (name == "border-width") set_length(s.border_width, value, em, rem);
            else if (name == "border-color") set_color(s.border_color, value);
            else if (name == "aspect-ratio") apply_aspect_ratio(s, value);
            break;
        case 13:
            if (name == "padding-right") set_size(s.padding[1], value, em, rem);
            else if (name == "margin-bottom") set_size(s.margin[2], value, em, rem);
            else if (name == "border-radius") set_length(s.border_radius, value, em, rem);
            else if (name == "outline-width") set_length(s.outline_width, value, em, rem);
            else if (name == "outline-color") set_color(s.outline_color, value);
            break;
        case 14:
            if (name == "padding-bottom") set_size(s.padding[2], value, em, rem);
            else if (name == "flex-direction") s.row = lower.starts_with("row");
            else if (name == "pointer-events") s.pointer_events = lower != "none";
            else if (name == "outline-offset") set_length(s.outline_offset, value, em, rem);
            break;
        case 15:
            if (name == "justify-content") apply_justify(s, lower);
            break;
        case 16:
            if (name == "background-color") apply_background(s, value);
            break;
        // Custom properties are not stored here either: no branch writes vars.
        default:
            break;
    }
}

}  // namespace ui::components::css
