#pragma once
// The code checker: whether a piece of Rune code compiles against every native module of the
// app, without running it, as a list of errors with their lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "rune/value.h"

namespace scripting {

struct CheckIssue {
    int64_t line = 0;  // 0 when the error has no location
    std::string message;
};

// Empty when the code compiles (warnings or not). The code is always named "mod.rn" and is
// compiled alone: no module of the mods folder is loaded for it.
std::vector<CheckIssue> check_mod_code(std::string_view code);

// An array of #{ line, message }; fails only when the values can't be allocated.
base::Result<rune::Value> check_result_value(const std::vector<CheckIssue>& issues);

}  // namespace scripting
