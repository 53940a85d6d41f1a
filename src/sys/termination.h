#pragma once
// Ending the process on SIGTERM (and SIGINT) although its main thread is busy. The first
// signal asks the app to quit through `ask_to_quit`, called on a watch thread; when the main
// thread has not answered within `patience`, or when a second signal comes, the process ends
// as the signal's default action would end it.
#include <chrono>
#include <functional>

#include "base/result.h"

namespace sys {

// Installs the handlers once per process; later calls change nothing.
base::Status watch_termination(std::function<void()> ask_to_quit,
                               std::chrono::milliseconds patience = std::chrono::seconds(5));

// Called by the main thread when it has taken the quit request.
void termination_answered();

}  // namespace sys
