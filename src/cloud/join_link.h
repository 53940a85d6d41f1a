#pragma once
// Join links ("morvic://join/{}?server={}") that arrive before the app can act on them wait
// in one process-wide queue; the GUI takes them one per frame.
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

struct JoinLink {
    std::string code;
    std::optional<std::string> server;
    bool operator==(const JoinLink&) const = default;
};

// The join link a text holds, or nothing: "morvic://join/{code}?server={}", or a web link
// whose path is /join/{code} (or /join?code=), from that link's own server unless it names one.
std::optional<JoinLink> parse_join_link(std::string_view text);

// Queues the text's link and answers true when it is one; otherwise changes nothing.
bool set_pending_join_link(std::string_view text);

// The oldest pending link, removed from the queue.
std::optional<JoinLink> take_pending_join_link();

}  // namespace cloud
