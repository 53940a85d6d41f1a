#pragma once
// Group invite codes as people paste them, and how codes are shown; the app's own version
// and the server's default trusted namespaces.
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

inline constexpr std::string_view app_version = "0.4.0";

// The code held in a bare code, a "morvic://join/{}?server={}" link or a web link with a
// /join/ path: upper-case ASCII letters and digits, possibly empty.
std::string parse_invite_code(std::string_view text);

// An 8-character code as "ABCD-1234"; any other length normalised but ungrouped.
std::string format_invite_code(std::string_view code);

// Used when a health answer has no "trusted_namespaces" member.
std::vector<std::string> default_trusted_namespaces();

}  // namespace protocol
