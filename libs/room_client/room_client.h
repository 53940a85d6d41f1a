#pragma once
// The app's handle on one mod's room connection: it only queues commands for the thread
// "rooms" and takes the events that thread and its requests produce. Nothing here waits for
// the network; dropping the handle stops the thread and waits for it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "room_client/commands.h"
#include "room_client/events.h"
#include "room_client/settings.h"

namespace room_client {

class RoomClient {
public:
    // Starts the thread with this function; tests may hand one that fails.
    using ThreadStarter = std::function<std::thread(std::move_only_function<void()>)>;

    // Never fails: when the system refuses the thread, the handle has none, serves nothing
    // and yields no event.
    static RoomClient connect(std::string server, std::string token, std::string experience,
                              ConnectionSettings settings = {}, ThreadStarter start = {});

    RoomClient(RoomClient&& other) noexcept
        : commands_(std::exchange(other.commands_, std::nullopt)), events_(std::move(other.events_)),
          thread_(std::exchange(other.thread_, std::nullopt)) {}
    RoomClient& operator=(RoomClient&&) = delete;
    ~RoomClient();

    void list();
    void create(const std::string& name, uint16_t capacity);
    void join(const std::string& room);
    void watch(const std::string& room);
    void leave(const std::string& room);
    void close(const std::string& room);
    void send(const std::string& room, const std::string& kind, JsonValue data);
    void send_fast(const std::string& room, const std::string& kind, JsonValue data);
    void reconnect();
    void set_token(const std::string& token);
    // Every event waiting now, oldest first; never waits.
    std::vector<RoomEvent> poll_event();
    // The oldest waiting event, for a caller that bounds its work; never waits. The connection
    // reads on only as fast as its events are taken.
    std::optional<RoomEvent> take_event();

private:
    RoomClient(CommandSender commands, EventReceiver events)
        : commands_(std::move(commands)), events_(std::move(events)) {}

    std::optional<CommandSender> commands_;  // empty once moved from
    EventReceiver events_;
    std::optional<std::thread> thread_;
};

}  // namespace room_client
