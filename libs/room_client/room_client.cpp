/*
 * Runs the room connection on a thread of its own and talks to it through two channels: calls on
 * the handle become commands on one, and events come back on the other. connect makes both
 * channels and moves the thread's ends into its body. The destructor sends Stop and then joins, so
 * destroying a handle lasts until the thread has ended.
 */
#include "room_client/room_client.h"

#include <pthread.h>

#include <system_error>

#include "room_client/connection.h"

namespace room_client {

RoomClient RoomClient::connect(std::string server, std::string token, std::string experience,
                               ConnectionSettings settings, ThreadStarter start) {
    auto [command_sender, command_receiver] = make_channel<RoomCommand>();
    auto [event_sender, event_receiver] = make_channel<RoomEvent>();
    // The handle gets a copy of the sender, because the original moves into the body: the thread
    // needs one to queue commands to itself.
    RoomClient client(CommandSender(command_sender), std::move(event_receiver));
    // The body moves its captures out when it runs, so it can run only once.
    std::move_only_function<void()> body = [commands = std::move(command_receiver), own = std::move(command_sender),
                                  events = std::move(event_sender), server = std::move(server),
                                  token = std::move(token), experience = std::move(experience),
                                  settings = std::move(settings)]() mutable {
        pthread_setname_np(pthread_self(), "rooms");
        connection_thread(std::move(commands), std::move(own), std::move(events), std::move(server), std::move(token),
                          std::move(experience), std::move(settings));
    };
    // Only a refused thread is absorbed here; any other exception leaves connect.
    try {
        client.thread_ = start ? start(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error&) {
        client.thread_.reset();
    }
    return client;
}

RoomClient::~RoomClient() {
    // A moved-from handle has no sender, and its thread belongs to the new handle, which must be
    // the one to stop it.
    if (!commands_) return;
    // Stop has to be queued before the join, which would otherwise wait for a thread that was
    // never told to end.
    commands_->send({RoomCommand::Stop{}});
    if (thread_ && thread_->joinable()) thread_->join();
}

// This and the commands below use commands_ unchecked, so they need a handle that has not been
// moved from.
void RoomClient::list() { commands_->send({RoomCommand::List{}}); }
void RoomClient::create(const std::string& name, uint16_t capacity) {
    commands_->send({RoomCommand::Create{name, capacity}});
}
void RoomClient::join(const std::string& room) { commands_->send({RoomCommand::Join{room}}); }
void RoomClient::watch(const std::string& room) { commands_->send({RoomCommand::Watch{room}}); }
void RoomClient::leave(const std::string& room) { commands_->send({RoomCommand::Leave{room}}); }
void RoomClient::close(const std::string& room) { commands_->send({RoomCommand::Close{room}}); }
void RoomClient::send(const std::string& room, const std::string& kind, JsonValue data) {
    commands_->send({RoomCommand::Send{room, kind, std::move(data), false}});
}
// Differs from send only in the last field; both share one queue.
void RoomClient::send_fast(const std::string& room, const std::string& kind, JsonValue data) {
    commands_->send({RoomCommand::Send{room, kind, std::move(data), true}});
}
void RoomClient::reconnect() { commands_->send({RoomCommand::Reconnect{}}); }
void RoomClient::set_token(const std::string& token) { commands_->send({RoomCommand::SetToken{token}}); }
std::vector<RoomEvent> RoomClient::poll_event() { return drain_events(events_); }

// Takes from the same queue as poll_event, so an event returned by one is not seen by the other.
std::optional<RoomEvent> RoomClient::take_event() {
    auto event = events_.try_receive();
    if (!event) return std::nullopt;
    return std::move(*event);
}

}  // namespace room_client
