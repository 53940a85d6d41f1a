#pragma once
// Which part of the latest version the next upload raises.
#include <cstdint>

namespace cloud {

enum class VersionBump : uint8_t { Major, Minor, Patch };

}  // namespace cloud
