#pragma once
// The `ai` script module, the only road from mods to the assistant: asking, the model and
// state, the remaining credit and saved conversations. Every function is reserved to the
// built-in @morvic mods.
#include "base/result.h"
#include "rune/module.h"

namespace ai {

base::Result<rune::Module> register_ai_module();

}  // namespace ai
