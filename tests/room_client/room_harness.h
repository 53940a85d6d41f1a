#pragma once
// A room client under test: a clock the test moves by hand, and the events the client gave,
// collected while waiting for the ones a test expects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "room_client/room_client.h"
#include "room_server.h"

// Starts at the real time of its making and moves only when told.
class ManualClock {
public:
    room_client::Clock::time_point now() const { return start_ + std::chrono::nanoseconds(offset_.load()); }
    void advance(std::chrono::milliseconds by) { offset_ += std::chrono::nanoseconds(by).count(); }
    room_client::ConnectionSettings settings() {
        room_client::ConnectionSettings settings;
        settings.clock = [this] { return now(); };
        return settings;
    }

private:
    room_client::Clock::time_point start_ = room_client::Clock::now();
    std::atomic<int64_t> offset_{0};
};

class EventLog {
public:
    explicit EventLog(room_client::RoomClient& client) : client_(client) {}

    // Polls until an event matches, for at most `limit`; the matching event, or none. The
    // events before it count as seen.
    template <typename Variant>
    std::optional<Variant> wait_for(std::function<bool(const Variant&)> match = {},
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            while (seen_ < events_.size()) {
                const auto* variant = std::get_if<Variant>(&events_[seen_++].value);
                if (variant && (!match || match(*variant))) return *variant;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (auto& event : client_.poll_event()) events_.push_back(std::move(event));
        }
    }
    // Everything that arrived within `window`, from the next unseen event on.
    std::vector<room_client::RoomEvent> settle(std::chrono::milliseconds window = std::chrono::milliseconds(150)) {
        std::this_thread::sleep_for(window);
        for (auto& event : client_.poll_event()) events_.push_back(std::move(event));
        std::vector<room_client::RoomEvent> fresh(events_.begin() + static_cast<long>(seen_), events_.end());
        seen_ = events_.size();
        return fresh;
    }

private:
    room_client::RoomClient& client_;
    std::vector<room_client::RoomEvent> events_;
    size_t seen_ = 0;
};

// A `joined` frame for room `room` at (run, seq).
inline std::string joined_frame(const std::string& room, uint64_t run, uint64_t seq, bool observer = false) {
    return R"({"t":"joined","room":{"experience":"@a/b","id":")" + room +
           R"(","name":"Hall","capacity":8,"members":[]},"at":{"run":)" + std::to_string(run) + R"(,"seq":)" +
           std::to_string(seq) + R"(},"resumed":false,"observer":)" + (observer ? "true" : "false") + "}";
}

// The server's standing answer: a `joined` at (1, 0) for every join, nothing else.
inline std::vector<std::string> confirm_joins(const std::string& received) {
    if (!received.starts_with(R"({"t":"join","room":")")) return {};
    const size_t start = received.find(R"("room":")") + 8;
    return {joined_frame(received.substr(start, received.find('"', start) - start), 1, 0)};
}

// The message texts the server received that start with `prefix`.
inline std::vector<std::string> received_with(RoomServer& server, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& text : server.messages())
        if (text.starts_with(prefix)) out.push_back(text);
    return out;
}
