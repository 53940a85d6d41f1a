/*
 * Hands the app all waiting events by emptying the channel's receiver.
 */
#include "room_client/events.h"

namespace room_client {

std::vector<RoomEvent> drain_events(EventReceiver& events) { return events.take_all(); }

}  // namespace room_client
