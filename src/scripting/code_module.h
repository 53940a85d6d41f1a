#pragma once
// The `code` script module: text tools for code that an assistant or a player proposes. It is
// open to every mod, and its functions are registered by name alone.
#include "rune/module.h"

namespace scripting {

rune::Module code_module();

}  // namespace scripting
