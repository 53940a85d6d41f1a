#pragma once
// The state and loop of one room connection thread: at most one WebSocket to the server,
// open only while a room is joined or watched, reopened with a growing back-off, every room
// joined again from its last position, reliable messages kept until acknowledged, and the
// server's frames turned into events.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "room_client/commands.h"
#include "room_client/events.h"
#include "room_client/frames.h"
#include "room_client/joined_rooms.h"
#include "room_client/latest_state.h"
#include "room_client/link.h"
#include "room_client/pending.h"
#include "room_client/settings.h"

namespace room_client {

inline constexpr std::chrono::milliseconds pass_length{20};
inline constexpr std::chrono::milliseconds first_backoff{500};
inline constexpr std::chrono::milliseconds longest_backoff{10'000};
inline constexpr std::chrono::milliseconds retry_after_loss{200};
inline constexpr std::chrono::seconds ping_interval{20};

// A random number below 2^53, drawn once per connection: the top 53 bits of a randomly keyed
// SipHash-1-3 of the time in nanoseconds since 1970.
uint64_t draw_client_id();

class RoomConnection {
public:
    RoomConnection(CommandReceiver commands, CommandSender command_sender, EventSender events, std::string server,
                   std::string token, std::string experience, ConnectionSettings settings = {});
    ~RoomConnection();
    RoomConnection(const RoomConnection&) = delete;
    RoomConnection& operator=(const RoomConnection&) = delete;

    // Until a Stop, or until every command sender is gone.
    void run();
    void handle_command(RoomCommand command);
    void send_frame(const ClientFrame& frame);
    void connection_lost(std::string text);
    std::vector<JoinedRoom> joined_snapshot() const { return room_client::joined_snapshot(joined_rooms_); }

private:
    enum class State { offline, opening, connected };

    Clock::time_point now() const { return settings_.clock(); }
    // `weight`: the size of the frame the event was read from, or of the data read from it where
    // that takes more.
    void emit(RoomEvent event, size_t weight = 0) { events_.send(std::move(event), weight); }
    bool app_keeps_up() const;
    // False when the loop is to end.
    bool take_commands();
    bool stop_requested(RoomCommand& command) const;
    void start_attempt();
    void attempt_failed(std::string text);
    void opened();
    void send_text(std::string text, bool join);
    void join(const std::string& room, bool watch);
    void leave(const std::string& room);
    void reconnect();
    // False once the app has enough waiting that reading is to pause.
    bool read_frame(std::string_view text);
    void read_server_frame(ServerFrame frame, size_t bytes);
    // Whether a join or watch of `room` was asked for and is not over.
    bool asked_for(const std::string& room) const { return joined_rooms_.contains(room); }
    // Whether the server may still speak of `room`: asked for, or left and its `left` not come.
    bool known(const std::string& room) const { return asked_for(room) || leaving_.contains(room); }
    void on_joined(ServerFrame::Joined joined, size_t bytes);
    template <typename Body>
    void start_helper(Body body);
    void end();

    CommandReceiver commands_;
    CommandSender command_sender_;
    EventSender events_;
    LatestState latest_;
    std::string server_;
    std::string token_;
    std::string experience_;
    ConnectionSettings settings_;

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::shared_ptr<Link> link_;
    State state_ = State::offline;
    std::deque<RoomCommand> held_;  // taken while a connection was opening, applied after
    bool ending_ = false;

    Clock::time_point next_attempt_;
    std::chrono::milliseconds backoff_ = first_backoff;
    Clock::time_point last_ping_;
    JoinedRooms joined_rooms_;
    std::unordered_set<std::string> watching_;
    std::unordered_set<std::string> leaving_;  // left on this connection, the server's `left` not read yet
    PendingRooms pending_;
    uint64_t client_id_;
    bool online_ = false;
    bool reading_paused_ = false;
};

// The body of the thread "rooms".
void connection_thread(CommandReceiver commands, CommandSender command_sender, EventSender events, std::string server,
                       std::string token, std::string experience, ConnectionSettings settings);

}  // namespace room_client
