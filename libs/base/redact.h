#pragma once
// Keeping a credential out of text that a server wrote back.
#include <string>
#include <string_view>

namespace base {

// The text with every occurrence of `secret` replaced by `mark`, for a server's words that
// quote a credential back (an API key, a session token); an empty secret changes nothing.
std::string redacted(std::string_view text, std::string_view secret, std::string_view mark);

// The text with the credential shown as "[key]": how every shown or logged message marks one.
std::string without_credential(std::string_view text, std::string_view secret);

}  // namespace base
