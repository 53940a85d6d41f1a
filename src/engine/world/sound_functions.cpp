#include "engine/world/sound_functions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/audio/sound.h"
#include "engine/world/script_access.h"
#include "rune/context.h"
#include "rune/native.h"
#include "rune/value_view.h"

namespace engine::world {

std::string plain_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // d.ddde±x from the shortest round trip, laid out without the exponent.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    std::string_view text(buffer, end - buffer);
    std::string out;
    if (text.starts_with('-')) out += '-', text.remove_prefix(1);
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, point) + "." + digits.substr(point);
    }
    return out;
}

base::Result<rune::Value> tone(rune::Vm& vm, const rune::Value& notes) {
    std::string text;
    if (notes.is(rune::Kind::String)) {
        text = rune::value_view(notes).text;
    } else if (notes.tag() == rune::Tag::F64) {
        text = plain_decimal(notes.as_f64());
    } else if (notes.tag() == rune::Tag::I64) {
        text = std::to_string(notes.as_i64());
    } else if (notes.tag() == rune::Tag::U64 && notes.as_u64() <= uint64_t(INT64_MAX)) {
        text = std::to_string(notes.as_u64());
    } else {
        return base::fail("tone takes notes like \"C5 E5 G5\" or a frequency like 440");
    }
    auto type = vm.context().native_type<Sound>();
    return with_world([&](World& world) { return audio::tone_sound(world, "tone:" + text, text, std::move(type)); });
}

base::Result<rune::Value> sound(rune::Vm& vm, std::string_view name) {
    auto type = vm.context().native_type<Sound>();
    return with_world([&](World& world) {
        const auto resolved = world.resolve_asset(name, {"wav", "ogg"});
        return audio::file_sound(world, "file:" + std::string(name), resolved, std::move(type));
    });
}

}  // namespace engine::world
