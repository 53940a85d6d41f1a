/*
 * Runs the room connection on one thread. Each pass takes the waiting commands, starts an attempt
 * or a ping when one is due, and then lets the io context run the link's callbacks for a short
 * while. Commands and server frames update the joined, watched, leaving and pending records, which
 * outlive a lost link: a new connection repeats the joins from them, and each confirmed join
 * repeats the room's queued frames. Room listing, creation and closing go to detached helper
 * threads that own copies of what they need.
 */
#include "room_client/connection.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <new>
#include <system_error>
#include <thread>

#include "base/sip_hash.h"
#include "room_client/room_http.h"

namespace room_client {

// Hashes the current time with SipHash-1-3 under two random keys, so that even processes started
// in the same nanosecond should draw different ids.
uint64_t draw_client_id() {
    std::array<uint64_t, 2> keys{};
    size_t filled = 0;
    // getrandom may deliver less than asked. If the first call gives 10 of the 16 bytes, the next
    // asks for 6 at offset 10; a failed call adds nothing and is repeated.
    while (filled < sizeof keys) {
        const ssize_t got = getrandom(reinterpret_cast<char*>(keys.data()) + filled, sizeof keys - filled, 0);
        if (got > 0) filled += static_cast<size_t>(got);
    }
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 counts as 0, since a negative count would turn into a huge unsigned
    // number.
    const unsigned __int128 nanoseconds =
        since_epoch.count() < 0
            ? 0
            : static_cast<unsigned __int128>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    std::array<char, 16> bytes{};
    // Lowest byte first, whatever the byte order of the machine: 0x0102 becomes 02, 01 and then
    // fourteen zeros.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(nanoseconds >> (8 * i));
    // Dropping 11 of 64 bits leaves 53, so the id is at most 9007199254740991 and survives readers
    // that hold JSON numbers as doubles.
    return base::sip_hash13({bytes.data(), bytes.size()}, keys[0], keys[1]) >> 11;
}

// Opens nothing yet: run() connects once a room is joined, and `next_attempt_` starts at now so
// that the first join does not wait. The work guard keeps run_for from returning at once while no
// link has anything pending.
RoomConnection::RoomConnection(CommandReceiver commands, CommandSender command_sender, EventSender events,
                               std::string server, std::string token, std::string experience,
                               ConnectionSettings settings)
    : commands_(std::move(commands)), command_sender_(std::move(command_sender)), events_(std::move(events)),
      server_(std::move(server)), token_(std::move(token)), experience_(std::move(experience)),
      settings_(std::move(settings)), work_(io_.get_executor()), next_attempt_(now()), last_ping_(now()),
      client_id_(draw_client_id()) {
    // A command cuts the wait of the current pass short.
    commands_.set_wake([&io = io_] { io.stop(); });
}

RoomConnection::~RoomConnection() {
    // The wake function refers to `io_`, so it has to go before the members do. set_wake takes the
    // channel's lock, so no sender can still be inside it afterwards.
    commands_.set_wake(nullptr);
    if (link_) link_->drop();
}

void RoomConnection::run() {
    while (true) {
        // Must come before the commands are taken. A command sent after the queue was found empty
        // stops the context again, run_for returns at once and the next pass takes it. Restarting
        // later would erase that stop and leave the command waiting for a whole pass.
        io_.restart();
        if (!take_commands() || ending_) break;
        if (state_ == State::offline && !joined_rooms_.empty() && now() >= next_attempt_) start_attempt();
        if (state_ == State::connected && now() - last_ping_ >= ping_interval) {
            last_ping_ = now();
            link_->ping();
        }
        // Taking events does not wake this thread, so whether the app has caught up is checked on
        // each pass.
        if (state_ == State::connected && reading_paused_ && app_keeps_up()) {
            reading_paused_ = false;
            link_->resume_reading();
        }
        try {
            io_.run_for(pass_length);
        } catch (const std::bad_alloc&) {
            // A callback that ran out of memory costs the connection, not the thread; the rooms
            // stay and are joined again on the next attempt.
            connection_lost("out of memory");
        }
    }
    end();
}

// Handles commands until the queue is empty. False tells run() to finish, after a Stop or when a
// helper thread could not be started.
bool RoomConnection::take_commands() {
    while (true) {
        RoomCommand command;
        // Commands held during an opening are older than those in the channel, so they go first.
        // With a held join of a room and a newer leave of it in the channel, the other order would
        // end with the room joined.
        if (state_ != State::opening && !held_.empty()) {
            command = std::move(held_.front());
            held_.pop_front();
        } else {
            auto taken = commands_.try_receive();
            if (!taken) return taken.error() != NoItem::closed;
            command = std::move(*taken);
        }
        if (std::holds_alternative<RoomCommand::Stop>(command.value)) {
            if (state_ == State::opening) {
                // Only a stop cuts an opening short; what waited behind the opening still applies.
                link_->drop();
                link_.reset();
                state_ = State::offline;
                while (!held_.empty() && !ending_) {
                    // The state is offline by now, so these only update the records or start
                    // helpers; no frame goes out.
                    handle_command(std::move(held_.front()));
                    held_.pop_front();
                }
            }
            return false;
        }
        if (state_ == State::opening) {
            held_.push_back(std::move(command));
            continue;
        }
        handle_command(std::move(command));
        if (ending_) return false;
    }
}

// An unusable server address or token is treated like a failed attempt, so it is reported and
// tried again with growing pauses. The callbacks capture `this`, which is why the link is dropped
// before the connection is destroyed.
void RoomConnection::start_attempt() {
    auto address = room_address(server_);
    if (!address) return attempt_failed(address.error());
    auto authorization = bearer(token_);
    if (!authorization) return attempt_failed(authorization.error());
    state_ = State::opening;
    link_ = Link::open(io_, *address, std::move(*authorization),
                       {.opened =
                            [this](std::optional<std::string> failure) {
                                if (failure)
                                    attempt_failed(std::move(*failure));
                                else
                                    opened();
                            },
                        .text = [this](std::string_view text) { return read_frame(text); },
                        .lost = [this](std::string reason) { connection_lost(std::move(reason)); },
                        .write_failed =
                            [this](bool join) {
                                // Has to run before the line below, because it sets
                                // `next_attempt_` to a later time itself.
                                connection_lost("connection lost");
                                // The join is what the server needs first: try again at once.
                                if (join) next_attempt_ = now();
                            }},
                       settings_.fail_write);
}

// Waits the current backoff and doubles it for the next failure: from 4 seconds it waits 4, then
// 8, up to `longest_backoff`. Unlike connection_lost, it emits Offline for each failure, even if
// the app was already told.
void RoomConnection::attempt_failed(std::string text) {
    link_.reset();
    state_ = State::offline;
    next_attempt_ = now() + backoff_;
    backoff_ = std::min(backoff_ * 2, longest_backoff);
    online_ = false;
    emit({RoomEvent::Offline{std::move(text)}});
}

// Both limits are needed: many tiny events reach the count first, a few huge ones the bytes.
bool RoomConnection::app_keeps_up() const {
    const Backlog waiting = events_.backlog();
    return waiting.items < max_waiting_events && waiting.weight < max_waiting_event_bytes;
}

void RoomConnection::opened() {
    state_ = State::connected;
    reading_paused_ = false;
    backoff_ = first_backoff;
    last_ping_ = now();
    if (!online_) {
        online_ = true;
        emit({RoomEvent::Online{}});
    }
    // Each join carries the last confirmed position, or none for a room not yet confirmed. Queued
    // frames are not sent here but in on_joined, once the server has confirmed the room.
    for (auto& [room, position] : joined_snapshot())
        send_frame({ClientFrame::Join{room, position, client_id_, watching_.contains(room)}});
}

void RoomConnection::connection_lost(std::string text) {
    leaving_.clear();  // a new connection does not join them, so the server will not say it left them
    if (link_) link_->drop();
    link_.reset();
    state_ = State::offline;
    next_attempt_ = now() + retry_after_loss;
    // A link lost before Online was announced is not reported, so the app gets no Offline without
    // a preceding Online from here.
    if (online_) {
        online_ = false;
        emit({RoomEvent::Offline{std::move(text)}});
    }
}

// While not connected the frame itself is discarded.
void RoomConnection::send_frame(const ClientFrame& frame) {
    const bool join = std::holds_alternative<ClientFrame::Join>(frame.value);
    if (state_ == State::connected) {
        std::string text;
        text.reserve(128);
        write_client_frame(text, frame);
        send_text(std::move(text), join);
        return;
    }
    // What must reach the server later is rebuilt from the rooms and queues; only a join
    // brings the next attempt forward.
    if (join && next_attempt_ > now()) next_attempt_ = now();
}

void RoomConnection::send_text(std::string text, bool join) { link_->send(std::move(text), join); }

// The thread is detached and may outlive the connection, so `body` must own everything it uses and
// capture no reference to this object.
template <typename Body>
void RoomConnection::start_helper(Body body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error&) {
        ending_ = true;
    }
}

void RoomConnection::handle_command(RoomCommand command) {
    struct Visit {
        RoomConnection& c;
        void operator()(RoomCommand::List&) const {
            c.start_helper([events = EventSender(c.events_), server = c.server_, token = c.token_,
                            experience = c.experience_, limit = c.settings_.request_limit]() mutable {
                list_rooms_thread(std::move(events), std::move(server), std::move(token), std::move(experience), limit);
            });
        }
        void operator()(RoomCommand::Create& create) const {
            // The helper gets a command sender because the room records belong to this thread:
            // whatever it wants done with the new room has to come back through the queue.
            c.start_helper([events = EventSender(c.events_), commands = CommandSender(c.command_sender_),
                            server = c.server_, token = c.token_, experience = c.experience_,
                            name = std::move(create.name), capacity = create.capacity,
                            limit = c.settings_.request_limit]() mutable {
                create_room_thread(std::move(events), std::move(commands), std::move(server), std::move(token),
                                   std::move(experience), std::move(name), capacity, limit);
            });
        }
        void operator()(RoomCommand::Join& join) const { c.join(join.room, false); }
        void operator()(RoomCommand::Watch& watch) const { c.join(watch.room, true); }
        void operator()(RoomCommand::Leave& leave) const { c.leave(leave.room); }
        void operator()(RoomCommand::Close& close) const {
            // Leaves first, since the line after moves the room name into the helper.
            c.leave(close.room);
            c.start_helper([events = EventSender(c.events_), server = c.server_, token = c.token_,
                            room = std::move(close.room), limit = c.settings_.request_limit]() mutable {
                close_room(std::move(events), std::move(server), std::move(token), std::move(room), limit);
            });
        }
        void operator()(RoomCommand::Send& send) const {
            const auto joined = c.joined_rooms_.find(send.room);
            // An entry without a position is a room asked for but not yet confirmed by the server.
            const bool confirmed = joined != c.joined_rooms_.end() && joined->second.has_value();
            if (send.fast) {
                if (confirmed) c.send_frame({ClientFrame::Fast{send.room, send.kind, std::move(send.data)}});
                return;
            }
            // Queued whether or not it can be sent now, and kept until an ack drops it. `kind` and
            // `data` have been moved, so the text below is written from the queued frame.
            const PendingFrame& queued = c.pending_.queue(send.room, std::move(send.kind), std::move(send.data));
            if (confirmed && c.state_ == State::connected) {
                std::string text;
                text.reserve(128);
                write_send_frame(text, send.room, queued);
                c.send_text(std::move(text), false);
            }
        }
        void operator()(RoomCommand::Reconnect&) const { c.reconnect(); }
        void operator()(RoomCommand::SetToken& set) const {
            // An unchanged token must not cost a working connection.
            if (set.token == c.token_) return;
            c.token_ = std::move(set.token);
            c.reconnect();
        }
        void operator()(RoomCommand::Stop&) const {}
    };
    std::visit(Visit{*this}, command.value);
}

void RoomConnection::join(const std::string& room, bool watch) {
    if (watch)
        watching_.insert(room);
    else
        watching_.erase(room);
    // A room asked for again keeps the position the server confirmed for it.
    const std::optional<Position> since = joined_rooms_.try_emplace(room).first->second;
    send_frame({ClientFrame::Join{room, since, client_id_, watch}});
}

// Frames still queued for the room are given up. The room is noted in `leaving_` only while
// connected, as only then can the server still answer with `left`.
void RoomConnection::leave(const std::string& room) {
    pending_.queues.erase(room);
    watching_.erase(room);
    if (!joined_rooms_.erase(room)) return;
    if (state_ == State::connected) leaving_.insert(room);
    send_frame({ClientFrame::Leave{room}});
}

// Replaces the link on purpose, so the next pass may try at once with the shortest backoff.
// `online_` stays as it was: the app hears Offline only if the new attempt fails.
void RoomConnection::reconnect() {
    leaving_.clear();
    if (link_) link_->close();
    link_.reset();
    state_ = State::offline;
    backoff_ = first_backoff;
    next_attempt_ = now();
}

// Returning false pauses reading until run() resumes it. The limits are checked after the frame is
// handled, so one frame may exceed them. A frame that cannot be parsed or does not fit in memory
// becomes an Error event and the connection goes on.
bool RoomConnection::read_frame(std::string_view text) {
    try {
        auto frame = parse_server_frame(text);
        if (frame)
            read_server_frame(std::move(*frame), text.size());
        else
            emit({RoomEvent::Error{std::nullopt, "unexpected frame: " + frame.error()}});
    } catch (const std::bad_alloc&) {
        emit({RoomEvent::Error{std::nullopt, "unexpected frame: too large for the memory left"}});
    }
    if (app_keeps_up()) return true;
    reading_paused_ = true;
    if (settings_.reading_paused) settings_.reading_paused();
    return false;
}

void RoomConnection::read_server_frame(ServerFrame frame, size_t bytes) {
    // A room's joins, messages and fast data reach the app only while it is in the room, and
    // its `left` and errors only while the server may still speak of it, so that a server
    // cannot make it keep or handle something for rooms it never asked for.
    struct Visit {
        RoomConnection& c;
        size_t bytes;
        void operator()(ServerFrame::Joined& joined) const {
            if (!c.asked_for(joined.room.id)) return;
            // Weighs the event by the larger of its frame and its parsed data, since parsed JSON
            // can take more room: 200 bytes of text holding 900 in memory count as 900.
            const size_t held = joined.state ? std::max(bytes, held_bytes(*joined.state)) : bytes;
            c.on_joined(std::move(joined), held);
        }
        void operator()(ServerFrame::Message& message) const {
            const auto entry = c.joined_rooms_.find(message.room);
            if (entry == c.joined_rooms_.end()) return;
            // The position only moves forward: at 41, a message numbered 39 leaves it at 41 and
            // one numbered 45 raises it to 45.
            if (entry->second) entry->second->seq = std::max(entry->second->seq, message.seq);
            const size_t held = std::max(bytes, held_bytes(message.data));
            c.emit({RoomEvent::Message{std::move(message.room), std::move(message.from), std::move(message.kind),
                                       std::move(message.data)}},
                   held);
        }
        void operator()(ServerFrame::Fast& fast) const {
            if (!c.asked_for(fast.room)) return;
            const size_t held = std::max(bytes, held_bytes(fast.data));
            c.latest_.put_fast(c.events_, std::move(fast), held);
        }
        void operator()(ServerFrame::Left& left) const {
            if (!c.known(left.room)) return;
            c.leaving_.erase(left.room);
            c.latest_.seal(left.room);
            c.joined_rooms_.erase(left.room);
            c.watching_.erase(left.room);
            c.pending_.queues.erase(left.room);
            // Comes last because it moves `left`, whose room name the lines above use. With the
            // room erased, a reconnect does not join it again.
            c.emit({std::move(left)}, bytes);
        }
        void operator()(ServerFrame::Ack& ack) const {
            if (auto queue = c.pending_.queues.find(ack.room); queue != c.pending_.queues.end())
                queue->second.drop_acked(ack.id);
        }
        void operator()(ServerFrame::Error& error) const {
            if (error.room && !c.known(*error.room)) return;
            // A join the server refused is not tried again.
            if (error.room)
                if (auto entry = c.joined_rooms_.find(*error.room); entry != c.joined_rooms_.end() && !entry->second)
                    c.joined_rooms_.erase(entry);
            c.emit({std::move(error)}, bytes);
        }
    };
    std::visit(Visit{*this, bytes}, frame.value);
}

void RoomConnection::on_joined(ServerFrame::Joined joined, size_t bytes) {
    // A copy, because `joined.room` is moved into the event before the name is last used.
    const std::string room = joined.room.id;
    if (auto entry = joined_rooms_.find(room); entry != joined_rooms_.end()) entry->second = joined.at;
    latest_.put_joined(events_, {std::move(joined.room), std::move(joined.state), joined.resumed, joined.observer},
                       bytes);
    const auto queue = pending_.queues.find(room);
    if (queue == pending_.queues.end() || state_ != State::connected) return;
    // Sends in queue order and removes nothing; only an ack does, so a frame lost with this
    // connection is sent again after the next join.
    for (const PendingFrame& frame : queue->second.snapshot()) {
        std::string text;
        text.reserve(128);
        write_send_frame(text, room, frame);
        send_text(std::move(text), false);
    }
}

void RoomConnection::end() {
    // From here a late command must not stop the context, or it would cut the goodbye below short.
    commands_.set_wake(nullptr);
    // Without the guard, run_for returns as soon as the closing is done, so the 250 milliseconds
    // are only an upper bound.
    work_.reset();
    io_.restart();
    // A helper thread the system refused ends the connection without a goodbye.
    if (link_ && state_ == State::connected && !ending_) {
        link_->close();
        link_.reset();
        io_.run_for(std::chrono::milliseconds(250));
        return;
    }
    if (link_) link_->drop();
    link_.reset();
    // Runs the callbacks that are ready after the drop, without waiting for more.
    io_.poll();
}

// Owns the connection for the life of the thread. When run() returns, the command receiver goes
// with it, and later sends to it return false.
void connection_thread(CommandReceiver commands, CommandSender command_sender, EventSender events, std::string server,
                       std::string token, std::string experience, ConnectionSettings settings) {
    RoomConnection connection(std::move(commands), std::move(command_sender), std::move(events), std::move(server),
                              std::move(token), std::move(experience), std::move(settings));
    connection.run();
}

}  // namespace room_client
