/*
 * Converts script values to 32-bit floats and stores them under shader value names. Both list
 * setters build a finished value first and pass it to set, which alone changes the entry list.
 */
#include "engine/world/uniforms.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace engine::world {

float uniform_element(const rune::Value& value) {
    switch (value.tag()) {
        case rune::Tag::F64: return float(value.as_f64());
        case rune::Tag::I64: return float(double(value.as_i64()));
        case rune::Tag::U64:
            if (value.as_u64() > uint64_t(std::numeric_limits<int64_t>::max())) return 0.0f;
            return float(double(value.as_u64()));
        default: return 0.0f;
    }
}

// set(name, value): the first entry whose name matches byte for byte takes the value in place.
void Uniforms::set(std::string_view name, UniformValue value) {
    for (Entry& entry : entries_)
        if (entry.name == name) {
            entry.value = std::move(value);
            return;
        }
    // The name is copied into the entry, so the caller's view need not outlive the call.
    entries_.push_back({std::string(name), std::move(value)});
}

void Uniforms::set_floats(std::string_view name, std::span<const rune::Value> values) {
    UniformValue value{UniformValue::Kind::Floats, {}};
    // A short list is not padded here: two elements store two floats, and an empty list still
    // makes an entry.
    const std::size_t count = std::min<std::size_t>(values.size(), 4);
    for (std::size_t i = 0; i < count; ++i) value.floats.push_back(uniform_element(values[i]));
    set(name, std::move(value));
}

void Uniforms::set_array(std::string_view name, std::span<const rune::Value> values) {
    UniformValue value{UniformValue::Kind::Vec4Array, {}};
    // Rounds up to whole vec4s: 5 elements give (5 + 3) / 4 * 4 = 8 floats, while an empty list
    // stays empty.
    value.floats.reserve((values.size() + 3) / 4 * 4);
    for (const rune::Value& element : values) value.floats.push_back(uniform_element(element));
    value.floats.resize((values.size() + 3) / 4 * 4, 0.0f);
    set(name, std::move(value));
}

}  // namespace engine::world
