#pragma once
// Display (`{}`, templates) and Debug (`{:?}`, dbg!) text of values, and format specs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rune/value.h"

namespace rune {

class Vm;

// The largest width or precision a spec may ask for: enough for any layout, small enough
// that one placeholder cannot build a string of gigabytes.
constexpr uint32_t kMaxFormatCount = 65535;

struct FormatSpec {
    enum class Align : uint8_t { Default, Left, Center, Right };
    enum class Type : uint8_t { Display, Debug, LowerHex, UpperHex, Binary, Pointer };
    char32_t fill = ' ';
    Align align = Align::Default;
    bool plus = false;
    bool alternate = false;
    bool zero = false;
    uint32_t width = 0;
    std::optional<uint32_t> precision;
    Type type = Type::Display;
};

// Shortest round-trip float texts: Display keeps decimals for decimal exponents between
// -5 and 16, Debug (nested values, dbg!) for magnitudes between 1e-4 and 1e16.
std::string float_display(double f);
std::string float_debug(double f);

// These fail (raising on the VM) for values without Display, or in Debug only through
// nothing at all: Debug has a fallback for every value.
bool display(Vm& vm, const Value& v, std::string& out);
void debug(const Value& v, std::string& out, bool bare_float_as_display = false);
// A spec's width or precision past kMaxFormatCount fails with format_count_error's text.
bool format_value(Vm& vm, const Value& v, const FormatSpec& spec, std::string& out);
std::string format_count_error(std::string_view what, std::string_view count);

}  // namespace rune
