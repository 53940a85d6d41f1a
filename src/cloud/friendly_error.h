#pragma once
// The sentence a user sees for a failed cloud job's raw error text.
#include <string>

namespace cloud {

// Connection failures, time-outs, unreadable answers and asset downloads become sentences of
// their own; every other text (such as "Session expired. Sign in again.") stays as it is.
std::string friendly_network_error(std::string message);

}  // namespace cloud
