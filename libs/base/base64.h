#pragma once
// Base64 of RFC 4648: standard alphabet, '=' padding required, canonical decoding only.
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

std::string base64_encode(std::string_view bytes);

// Fails with "Invalid symbol {}, offset {}." (byte value, offset), "Invalid input length: {}",
// "Invalid last symbol {}, offset {}." (non-zero unused bits) or "Invalid padding".
Result<std::string> base64_decode(std::string_view text);

}  // namespace base
