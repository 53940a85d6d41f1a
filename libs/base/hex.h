#pragma once
// Lowercase hexadecimal text of bytes, high nibble first.
#include <string>
#include <string_view>

namespace base {

std::string to_hex(std::string_view bytes);

}  // namespace base
