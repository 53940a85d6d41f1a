#pragma once
// What inspectors show of a script value: a shallow view naming its kind and giving
// access to its parts (new handles, never copies), and a one-line text that never looks
// deeper than one level.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rune/value.h"

namespace rune {

struct ValueView {
    enum class Kind : uint8_t { Object, List, Tuple, Int, Float, Bool, Text, Unit, Other };
    Kind kind = Kind::Unit;
    std::vector<std::pair<std::string, Value>> fields;  // Object: sorted by name bytes
    std::vector<Value> items;                           // List, Tuple
    int64_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string text;  // Text: the string; Other: the type name
};

// How much of a string its label shows; a longer one ends in "…" inside the quotes.
inline constexpr size_t kLabelTextBytes = 1000;

ValueView value_view(const Value& value);
std::string value_label(const Value& value);

}  // namespace rune
