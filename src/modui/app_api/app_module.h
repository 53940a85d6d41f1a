#pragma once
// The `app` script module: how the built-in @morvic mods see and steer the shell, the local
// experiences, the account and the cloud lists. No function acts itself: each reads a mirror
// or leaves a request in the World for the state's owner to take at its next turn.
#include "base/result.h"
#include "rune/module.h"

namespace modui::app_api {

// The 48 functions in their fixed order, each through the common adapter (engine/world/api/native_fn.h).
base::Result<rune::Module> register_app_module();

}  // namespace modui::app_api
