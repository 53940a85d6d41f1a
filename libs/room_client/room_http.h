#pragma once
// The three room requests that go over HTTP instead of the room WebSocket: listing the
// experience's rooms, creating one and closing one. Each runs on a short thread of its own
// with a fresh connection, bounded as a whole, and reports one event.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/perform.h"
#include "room_client/commands.h"
#include "room_client/events.h"
#include "room_client/records.h"

namespace room_client {

inline constexpr std::chrono::milliseconds request_limit{15'000};  // the whole exchange
inline constexpr size_t max_room_body_bytes = 10u << 20;

// What one room request got: an answer of any status, or no answer.
using RoomAnswer = std::expected<http::Response, http::Failure>;

base::Result<std::vector<Room>> list_rooms(const std::string& server, const std::string& token,
                                           const std::string& experience,
                                           std::chrono::milliseconds limit = request_limit);
base::Result<Room> create_room(const std::string& server, const std::string& token, const std::string& experience,
                               const std::string& name, uint16_t capacity,
                               std::chrono::milliseconds limit = request_limit);
// The text of a request that got no answer, or an answer of 400 or above: the transport's
// reason, or the server's `error`, or the body itself. The status never shows.
std::string http_error_text(const RoomAnswer& answer);

// Thread bodies: each sends its event (and, after a create, the join of the new room), which
// a closed channel drops.
void list_rooms_thread(EventSender events, std::string server, std::string token, std::string experience,
                       std::chrono::milliseconds limit);
void create_room_thread(EventSender events, CommandSender commands, std::string server, std::string token,
                        std::string experience, std::string name, uint16_t capacity, std::chrono::milliseconds limit);
void close_room(EventSender events, std::string server, std::string token, std::string room,
                std::chrono::milliseconds limit);

// "Bearer {}" for a token that is a valid header value, else the failure text: a control
// character would end the header and begin another.
base::Result<std::string> bearer(std::string_view token);

}  // namespace room_client
