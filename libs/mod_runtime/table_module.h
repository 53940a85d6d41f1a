#pragma once
// The `table` script module: protocol, compatible, new, seat_of, all_ready, reset_ready,
// join, leave and apply, over table objects the mod keeps in its state.
#include "base/result.h"
#include "rune/context.h"

namespace mod_runtime {

base::Status install_table_module(rune::ContextBuilder& context);

}  // namespace mod_runtime
