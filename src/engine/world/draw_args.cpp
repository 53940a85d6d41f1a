/*
 * Turns script values into the numbers, positions and colours that shapes are drawn with. A value
 * is first told apart by kind (actor, string or list); lists then go through list_items and
 * draw_numbers, and their length picks the meaning. An unsuitable value yields nothing from the
 * inner readers, which the two parse functions turn into an error text for the script. Numbers are
 * passed on as given, without clamping.
 */
#include "engine/world/draw_args.h"

#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/world/actor.h"
#include "engine/world/light.h"
#include "engine/world/native_handles.h"
#include "engine/world/objects.h"
#include "rune/chars.h"
#include "rune/value_helpers.h"

namespace engine::world {
namespace {

constexpr const char* kPositionError = "a position is (x, y) in pixels, an actor, or (x, y, z) in the world";
constexpr const char* kColourError =
    "a colour is a name like \"red\", \"#ff8800\", or (r, g, b) / (r, g, b, a) from 0 to 1";

// Names must be lower case here, since they are compared with lowered text. There is no alpha: a
// named colour is opaque.
struct NamedColour {
    std::string_view name;
    float r, g, b;
};
// The error message lists them in this order.
constexpr std::array<NamedColour, 13> kNamedColours{{
    {"white", 1.0f, 1.0f, 1.0f},
    {"black", 0.0f, 0.0f, 0.0f},
    {"gray", 0.5f, 0.5f, 0.5f},
    {"grey", 0.5f, 0.5f, 0.5f},
    {"red", 0.9f, 0.2f, 0.2f},
    {"green", 0.3f, 0.8f, 0.3f},
    {"blue", 0.25f, 0.45f, 0.95f},
    {"yellow", 1.0f, 0.85f, 0.2f},
    {"orange", 1.0f, 0.55f, 0.15f},
    {"purple", 0.6f, 0.35f, 0.85f},
    {"pink", 1.0f, 0.5f, 0.7f},
    {"cyan", 0.3f, 0.85f, 0.9f},
    {"brown", 0.55f, 0.35f, 0.2f},
}};

// The elements of a tuple or vector, none for unit; nothing for any other value or for a
// list that a script holds for writing.
std::optional<std::span<const rune::Value>> list_items(const rune::Value& value) {
    // Unit is what a script writes as (), so it is an empty list and not an error. The span is a
    // view of the value's elements, so use it before the value can change.
    if (value.tag() == rune::Tag::Unit) return std::span<const rune::Value>{};
    auto items = value.is(rune::Kind::Vec) ? rune::read_items(value) : rune::read_tuple(value);
    if (!items) return std::nullopt;
    return *items;
}

// The numbers of a list of 0 to N elements; nothing for a longer list, so a huge list given
// where a point or colour belongs costs no conversion.
template <size_t N>
std::optional<std::vector<float>> short_numbers(const rune::Value& value) {
    // Only the upper bound is checked; the callers pick the exact lengths they accept.
    const auto items = list_items(value);
    if (!items || items->size() > N) return std::nullopt;
    return draw_numbers(value);
}

// Trimmed and lower-cased by code point; U+0130 lowers to "i" and a combining dot, as the
// full mapping has it.
std::string lowered_colour_text(std::string_view text) {
    // Lowering makes both names and hex digits case-insensitive, so " Red " finds "red". The loop
    // has no step of its own because decode_utf8 moves `pos` on.
    const std::string_view trimmed = base::trim_unicode(text);
    std::string out;
    out.reserve(trimmed.size());
    for (size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = base::decode_utf8(trimmed, pos);
        if (c == U'\u0130') {
            out += "i\u0307";
            continue;
        }
        base::append_utf8(out, rune::to_lower(c));
    }
    return out;
}

// Hexadecimal digits, of which the first may be replaced by one plus sign.
std::optional<uint32_t> hex_number(std::string_view digits) {
    // from_chars accepts no plus sign, so one is taken off by hand; a second one makes the parse
    // fail.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n, 16);
    // The end check refuses trailing characters: "ff88zz" would otherwise pass as ff88. Overflow
    // cannot occur with the 6 or 8 characters that colour_from_text passes.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    // from_chars also takes upper-case digits; the text is lower-cased before it gets here.
    return n;
}

// Dividing by 255, not 256, makes 255 exactly 1.
float byte_fraction(uint32_t byte) { return static_cast<float>(byte) / 255.0f; }

std::string unknown_colour(std::string_view lowered) {
    std::string names;
    for (const NamedColour& colour : kNamedColours) {
        names += colour.name;
        names += ", ";
    }
    // The list already ends in ", ", so the hex example follows it without a separator.
    return fmt::format("no colour called {}: try {}\"#ff8800\" or (1.0, 0.5, 0.0)", lowered, names);
}

// Tries the names, then the hex forms. "#ff8800" gives r 255/255 = 1, g 136/255 = about 0.53, b 0
// and alpha 1; "#ff880080" adds alpha 128/255 = about 0.5.
base::Result<DrawColour> colour_from_text(std::string_view text) {
    const std::string lowered = lowered_colour_text(text);
    for (const NamedColour& colour : kNamedColours)
        if (colour.name == lowered) return DrawColour{colour.r, colour.g, colour.b, 1.0f};
    // Sizes include the "#": 7 for six digits, 9 for eight. Other lengths, such as "#fff", and bad
    // digits fall through to the error.
    if (lowered.starts_with('#') && (lowered.size() == 7 || lowered.size() == 9)) {
        if (const auto n = hex_number(std::string_view(lowered).substr(1))) {
            if (lowered.size() == 7)
                return DrawColour{byte_fraction((*n >> 16) & 255), byte_fraction((*n >> 8) & 255),
                                  byte_fraction(*n & 255), 1.0f};
            return DrawColour{byte_fraction(*n >> 24), byte_fraction((*n >> 16) & 255),
                              byte_fraction((*n >> 8) & 255), byte_fraction(*n & 255)};
        }
    }
    return base::fail(unknown_colour(lowered));
}

}  // namespace

std::optional<float> draw_number(const rune::Value& value) { return light::number_to_f32(value); }

// All or nothing: (1, 2) gives two floats, (1, "a") gives nothing, and unit gives an empty vector.
std::optional<std::vector<float>> draw_numbers(const rune::Value& value) {
    const auto items = list_items(value);
    if (!items) return std::nullopt;
    std::vector<float> numbers;
    numbers.reserve(items->size());
    for (const rune::Value& item : *items) {
        const auto number = draw_number(item);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

// An actor or three numbers make a world point, two numbers a screen point; any other length is an
// error.
base::Result<DrawPosition> parse_draw_position(const rune::Value& value) {
    if (rune::is_native<Actor>(value)) {
        const auto held = read_object<Actor>(value);
        if (!held) return base::fail(kPositionError);
        const Actor& actor = **held;
        // With y 2, top 1.5 and scale 2 this is 2 + 3 + 0.1 = 5.1. The sum is done in double and
        // narrowed only for the result.
        const double y = actor.y + actor.top * actor.scale + 0.1;
        return DrawPosition{DrawPosition::Kind::World, static_cast<float>(actor.x), static_cast<float>(y),
                            static_cast<float>(actor.z)};
    }
    const auto numbers = short_numbers<3>(value);
    if (numbers && numbers->size() == 2)
        return DrawPosition{DrawPosition::Kind::Screen, (*numbers)[0], (*numbers)[1], 0.0f};
    if (numbers && numbers->size() == 3)
        return DrawPosition{DrawPosition::Kind::World, (*numbers)[0], (*numbers)[1], (*numbers)[2]};
    return base::fail(kPositionError);
}

// Strings go to the name and hex reader, lists are read by length: three numbers get alpha 1, four
// bring their own. A component such as 2.0 passes through unchanged.
base::Result<DrawColour> parse_colour(const rune::Value& value) {
    if (value.is(rune::Kind::String)) {
        const auto text = rune::read_text(value);
        if (!text) return base::fail(kColourError);
        return colour_from_text(*text);
    }
    const auto numbers = short_numbers<4>(value);
    if (numbers && numbers->size() == 3) return DrawColour{(*numbers)[0], (*numbers)[1], (*numbers)[2], 1.0f};
    if (numbers && numbers->size() == 4) return DrawColour{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
    return base::fail(kColourError);
}

}  // namespace engine::world
