#pragma once
// A room connection's limits and what tests may change of it, apart from the connection
// itself, so the app's handle and its tests take them without the networking headers.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace room_client {

// The largest message read from or written to the server.
inline constexpr size_t max_room_message_bytes = 16u << 20;
// The most values one answer of the server may hand a mod, nested ones included: a message's
// data, a room's state, a list of rooms with their members and names. Each becomes a script
// value on the app's frame, so that a few megabytes of tiny items cannot stall it or fill memory.
inline constexpr size_t max_answer_values = 65'536;
// The connection reads no further while this many events, or events of this many bytes (their
// frames', or their data's where that takes more), wait for the app to take them, so a server
// cannot send faster than the app takes its messages.
inline constexpr size_t max_waiting_events = 4096;
inline constexpr size_t max_waiting_event_bytes = 32u << 20;

using Clock = std::chrono::steady_clock;

// The defaults are the product's.
struct ConnectionSettings {
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    std::chrono::milliseconds request_limit{15'000};  // each room HTTP call
    // Tests only: a message this picks out fails to go out, as a write on a broken
    // connection does, instead of reaching the server.
    std::function<bool(std::string_view text)> fail_write;
    // Tests only: called on the connection's thread each time it stops reading because the app
    // has as much waiting as it may.
    std::function<void()> reading_paused;
};

}  // namespace room_client
