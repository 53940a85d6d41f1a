#pragma once
// The code checker's script contexts: two per thread, each built on the thread's first check
// that needs it and kept for the thread's life, so a check costs one compilation. A context
// that fails to build stays unavailable on that thread; it is never retried.
#include "scripting/context.h"

namespace scripting {

// Built as the mod runner builds its context; null when unavailable.
ScriptContext plain_check_context();
// The same with the `test` module; null when unavailable.
ScriptContext test_check_context();

}  // namespace scripting
