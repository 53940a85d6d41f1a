#pragma once
// Random version-4 UUIDs (RFC 9562) from the system random source.
#include <string>

namespace base {

// 36 characters, hyphenated, lowercase: "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string random_uuid_v4();

}  // namespace base
