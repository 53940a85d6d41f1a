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

// The join link a text holds, or nothing. Recognising links needs the invite-code rules of
// the server records, which this build does not have yet, so no text is taken for a link.
std::optional<JoinLink> parse_join_link(std::string_view text);

// Queues the text's link and answers true when it is one; otherwise changes nothing.
bool set_pending_join_link(std::string_view text);

// The oldest pending link, removed from the queue.
std::optional<JoinLink> take_pending_join_link();

}  // namespace cloud
