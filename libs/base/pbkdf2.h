#pragma once
// PBKDF2-HMAC-SHA256 (RFC 8018) through OpenSSL, a slow salted check value of a short secret,
// and the constant-time comparison such values need.
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The 32-byte derived key of `secret` under `salt` after `iterations` rounds, as 64
// lowercase hex digits.
std::string pbkdf2_sha256_hex(std::string_view secret, std::string_view salt, std::uint32_t iterations);

// Whether two texts are equal, taking the same time wherever they first differ (for check
// values that an attacker may probe).
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace base
