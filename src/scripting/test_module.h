#pragma once
// The `test` script module, which only test runs and the code checker install.
#include "rune/module.h"

namespace scripting {

rune::Module test_module();

}  // namespace scripting
