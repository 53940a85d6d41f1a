#pragma once
// What the room connection and its request threads tell the app, and the drain through which
// the app takes it once per frame.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "room_client/channel.h"
#include "room_client/frames.h"
#include "room_client/json_value.h"
#include "room_client/records.h"

namespace room_client {

struct RoomEvent {
    struct Online {
        bool operator==(const Online&) const = default;
    };
    struct Offline {
        std::string text;
        bool operator==(const Offline&) const = default;
    };
    struct Rooms {
        std::vector<Room> rooms;
        bool operator==(const Rooms&) const = default;
    };
    struct Created {
        Room room;
        bool operator==(const Created&) const = default;
    };
    struct Joined {
        Room room;
        std::optional<JsonValue> state;
        bool resumed = false;
        bool observer = false;
        bool operator==(const Joined&) const = default;
    };
    // A `message` frame without its `seq`.
    struct Message {
        std::string room;
        std::optional<std::string> from;
        std::string kind;
        JsonValue data;
        bool operator==(const Message&) const = default;
    };
    // These three pass the server's frame on whole; `Left` and `Error` also carry what the
    // room requests report.
    using Fast = ServerFrame::Fast;
    using Left = ServerFrame::Left;
    using Error = ServerFrame::Error;
    std::variant<Online, Offline, Rooms, Created, Joined, Message, Fast, Left, Error> value;
    bool operator==(const RoomEvent&) const = default;
};

using EventSender = Sender<RoomEvent>;
using EventReceiver = Receiver<RoomEvent>;

// Every event waiting now, in arrival order, without waiting. An empty channel and one whose
// senders are all gone look the same: an empty list, and nothing allocated.
std::vector<RoomEvent> drain_events(EventReceiver& events);

}  // namespace room_client
