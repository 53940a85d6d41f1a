#pragma once
#include <charconv>
#include <optional>
#include <string_view>

namespace rune::stdlib {

// The integer a whole text spells: one optional sign, then decimal digits, in range of T.
template <class T>
std::optional<T> parse_int_text(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;  // from_chars would take the second sign
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace rune::stdlib
