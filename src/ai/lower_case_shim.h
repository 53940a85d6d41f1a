#pragma once
// Stands in for base::lower_case until libs/base has it.
#include <string>
#include <string_view>

#include "base/text.h"

namespace base {
inline std::string lower_case(std::string_view text) { return to_lower(text); }
}  // namespace base
