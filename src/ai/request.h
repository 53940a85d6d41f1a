#pragma once
// Chat requests: each on a detached thread "ai" that sends one POST, reads the streamed answer
// and reports it as ReplyEvents over the request's channel. The thread never touches the
// Reply or the World; the World tick drains the channel on the main thread.
#include <chrono>
#include <vector>

#include "ai/config.h"
#include "ai/wire.h"
#include "base/result.h"
#include "engine/world/objects.h"
#include "rune/vm.h"

namespace ai {

// Inside a script call with the World lent: the new Reply, registered in the World's pending
// replies, or "couldn't start the request: {}".
base::Result<rune::Value> start_request(rune::Vm& vm, std::vector<ChatMessage> messages);

// The body of the "ai" thread; everything it uses is its own.
void run_request(const AiConfig& config, const std::vector<ChatMessage>& messages,
                 const engine::world::CancelFlag& cancel, const ReplySender& events);

// The longest silence a request waits through (180 s), for tests that cannot wait that long.
void set_read_limit_for_tests(std::chrono::seconds limit);

}  // namespace ai
