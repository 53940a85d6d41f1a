#pragma once
// The words around a native's refused argument. The conversion helpers know only the argument's
// position ("Bad argument #0"); the VM, which knows the native it called, adds the function,
// the argument's name and, for a value of the wrong kind, both kinds as the reference words
// them: "Bad argument #0 to `range` (`lo` takes a float, not an integer)". The error's own
// message, which a script's `catch` sees, stays as the engine words it.
#include "rune/error.h"
#include "rune/native_entry.h"

namespace rune {

// Rewrites the chain's first entry when it is a bare "Bad argument #k" for one of `args`.
void name_bad_argument(VmError& error, const NativeEntry& entry, const Value* args, uint32_t argc);

}  // namespace rune
