#pragma once
// Lowercase hexadecimal text of bytes, high nibble first, and the value of one digit.
#include <string>
#include <string_view>

namespace base {

std::string to_hex(std::string_view bytes);
// 0 to 15 for a digit of either case, -1 for any other byte.
int hex_digit_value(char c);

}  // namespace base
