#pragma once
// Whether a mod's GLSL stage compiles through the renderer's shader pipeline, paired with the
// default shader of the other stage.
#include <optional>
#include <string_view>

#include "base/result.h"
#include "scripting/code_checker.h"

namespace scripting {

// Nothing when the program compiles, else the compile error with the line that follows its
// first "line " (0 when none). Fails for a stage other than "vert", "vertex", "frag" and
// "fragment".
base::Result<std::optional<CheckIssue>> check_shader(std::string_view stage, std::string_view source);

}  // namespace scripting
