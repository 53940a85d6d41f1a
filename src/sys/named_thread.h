#pragma once
// Background threads of the assistant and the tests panel: detached, named for debuggers and
// the system's thread list, and owning everything they touch, so they may outlive the window
// at exit.
#include <functional>

#include "base/result.h"

namespace sys {

// Fails with the system's reason when no thread could be started; `body` is then dropped.
base::Status start_named_thread(const char* name, std::function<void()> body);

}  // namespace sys
