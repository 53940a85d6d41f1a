#pragma once
// The named shader values that an actor or an instance set feeds its own shader. An entry
// keeps the place at which its name was first set; setting the name again changes only its
// value and kind. Names compare byte for byte, so "Tint" and "tint" are two entries.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rune/value.h"

namespace engine::world {

// What one entry writes: up to four floats for a float..vec4, or a flat list whose length is
// a multiple of four for a `vec4 name[N]`. The draw writes the floats alone; the kind only
// records which setter made them.
struct UniformValue {
    enum class Kind : uint8_t { Floats, Vec4Array };
    Kind kind = Kind::Floats;
    std::vector<float> floats;
};

class Uniforms {
public:
    struct Entry {
        std::string name;
        UniformValue value;
    };

    // Replaces the value of the entry with this exact name, else appends one.
    void set(std::string_view name, UniformValue value);
    // The first four elements at most, converted, as a Floats value.
    void set_floats(std::string_view name, std::span<const rune::Value> values);
    // Every element converted and padded with zeros to a multiple of four, as a Vec4Array.
    void set_array(std::string_view name, std::span<const rune::Value> values);

    const std::vector<Entry>& entries() const { return entries_; }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<Entry> entries_;
};

// A list element as a 32-bit float: floats and integers convert, an unsigned integer above
// the signed range and every other kind of value give 0.0.
float uniform_element(const rune::Value& value);

}  // namespace engine::world
