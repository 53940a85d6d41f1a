#pragma once
// Random version-4 UUIDs (RFC 9562) from the system random source.
#include <string>
#include <string_view>

namespace base {

// 36 characters, hyphenated, lowercase: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string random_uuid_v4();

// Whether the text is a UUID in its standard form: 8-4-4-4-12 hexadecimal digits of either
// case, joined by hyphens. Other spellings (no hyphens, braces, "urn:uuid:") are refused, so
// a text that passes holds nothing but digits, letters a to f and hyphens.
bool is_uuid(std::string_view text);

}  // namespace base
