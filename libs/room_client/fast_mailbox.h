#pragma once
// The fast messages a connection has read and the app has not taken yet. Fast data is a
// sender's latest state, so only the newest message of each room, sender and kind waits, and
// the app takes the newest first; past a bound the oldest waiting ones go. Shared by the
// connection thread, which puts, and the app's thread, which takes.
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "room_client/frames.h"

namespace room_client {

inline constexpr size_t max_waiting_fast = 256;
inline constexpr size_t max_waiting_fast_bytes = 16u << 20;

class FastMailbox {
public:
    // `bytes` is the size of the frame `fast` was read from. The newest message always stays.
    void put(ServerFrame::Fast fast, size_t bytes);
    std::optional<ServerFrame::Fast> take_newest();

private:
    using Key = std::tuple<std::string, std::optional<std::string>, std::string>;  // room, sender, kind
    struct Waiting {
        ServerFrame::Fast fast;
        size_t bytes;
    };
    Waiting remove(std::list<Waiting>::iterator waiting);

    std::mutex mutex_;
    std::list<Waiting> waiting_;  // oldest first
    std::map<Key, std::list<Waiting>::iterator, std::less<>> by_key_;
    size_t bytes_ = 0;
};

}  // namespace room_client
