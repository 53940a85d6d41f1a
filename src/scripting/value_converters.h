#pragma once
// Handing lists and objects to scripts from native code.
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rune/value.h"

namespace scripting {

// A script object with each value under its key, in order (a repeated key keeps the later
// value); fails only when the object can't be allocated, with the allocator's description.
base::Result<rune::Value> object_from_pairs(std::vector<std::pair<std::string, rune::Value>> pairs);

// Script lists in the given order; the unit value when the list can't be allocated.
rune::Value strings_to_value(std::vector<std::string> strings);
rune::Value list_to_value(std::vector<rune::Value> values);

}  // namespace scripting
