#pragma once
// A script object from (key, value) pairs given in order; a later pair with a key already
// present replaces the earlier value.
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "rune/value.h"

namespace modui::app_api {

using ObjectPairs = std::vector<std::pair<std::string, rune::Value>>;

// Fails only when the script heap cannot allocate.
base::Result<rune::Value> object_from_pairs(ObjectPairs pairs);

}  // namespace modui::app_api
