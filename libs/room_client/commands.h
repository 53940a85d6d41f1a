/*
 * Gathers every request to the connection thread in one variant type, so that a single queue
 * carries them all and keeps the order in which they were sent.
 */
#pragma once
// What the app (and a create request) asks of the room connection thread.
#include <cstdint>
#include <string>
#include <variant>

#include "room_client/channel.h"
#include "room_client/json_value.h"

namespace room_client {

struct RoomCommand {
    struct List {};
    struct Create {
        std::string name;
        uint16_t capacity = 0;
    };
    struct Join {
        std::string room;
    };
    struct Watch {
        std::string room;
    };
    struct Leave {
        std::string room;
    };
    struct Close {
        std::string room;
    };
    struct Send {
        std::string room;
        std::string kind;
        JsonValue data;
        bool fast = false;
    };
    struct Reconnect {};
    struct SetToken {
        std::string token;
    };
    struct Stop {};
    // List comes first, so a default-constructed RoomCommand holds it; the connection thread
    // builds such a value before moving the real command in.
    std::variant<List, Create, Join, Watch, Leave, Close, Send, Reconnect, SetToken, Stop> value;
};

using CommandSender = Sender<RoomCommand>;
using CommandReceiver = Receiver<RoomCommand>;

}  // namespace room_client
