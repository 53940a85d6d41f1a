#pragma once
// The frames of the room WebSocket: one JSON object per text message, its member `t` naming
// the kind. The client writes four kinds compactly with their members in a fixed order; it
// reads six, strictly, with `t` anywhere among the members (or first in the array form).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "protocol/json.h"
#include "room_client/json_value.h"
#include "room_client/records.h"

namespace room_client {

struct PendingFrame;

struct ClientFrame {
    struct Join {
        std::string room;
        std::optional<Position> since;
        std::optional<uint64_t> client;
        bool watch = false;
    };
    struct Leave {
        std::string room;
    };
    struct Send {
        std::string room;
        std::string kind;
        JsonValue data;
        std::optional<uint64_t> id;
    };
    struct Fast {
        std::string room;
        std::string kind;
        JsonValue data;
    };
    std::variant<Join, Leave, Send, Fast> value;
};

struct ServerFrame {
    struct Joined {
        Room room;
        Position at;
        bool resumed = false;
        std::optional<JsonValue> state;
        bool observer = false;
        bool operator==(const Joined&) const = default;
    };
    struct Message {
        std::string room;
        uint64_t seq = 0;
        std::optional<std::string> from;
        std::string kind;
        JsonValue data;
        bool operator==(const Message&) const = default;
    };
    struct Fast {
        std::string room;
        std::optional<std::string> from;
        std::string kind;
        JsonValue data;
        bool operator==(const Fast&) const = default;
    };
    struct Left {
        std::string room;
        std::string reason;
        bool operator==(const Left&) const = default;
    };
    struct Ack {
        std::string room;
        uint64_t id = 0;
        bool operator==(const Ack&) const = default;
    };
    struct Error {
        std::optional<std::string> room;
        std::string error;
        bool operator==(const Error&) const = default;
    };
    std::variant<Joined, Message, Fast, Left, Ack, Error> value;
    bool operator==(const ServerFrame&) const = default;
};

// Appends the compact text of `frame` to `out`; writing cannot fail.
void write_client_frame(std::string& out, const ClientFrame& frame);
// The `send` frame of a queued reliable message, written from the queue without a copy.
void write_send_frame(std::string& out, std::string_view room, const PendingFrame& frame);

// One frame from the reader, in two passes: the first reads the whole value and finds the
// kind (its errors end in " at line {} column {}" of `text`, the reader's input), the second
// reads the held members with the kind's types (its errors have no place).
base::Result<ServerFrame> read_server_frame(protocol::json::Reader& reader, std::string_view text);
// The text of one WebSocket text message: one frame followed only by white space.
base::Result<ServerFrame> parse_server_frame(std::string_view text);

}  // namespace room_client
