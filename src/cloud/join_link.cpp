#include "cloud/join_link.h"

#include <deque>
#include <mutex>

namespace cloud {
namespace {

struct PendingLinks {
    std::mutex mutex;
    std::deque<JoinLink> links;
};

PendingLinks& pending() {
    static PendingLinks queue;
    return queue;
}

}  // namespace

std::optional<JoinLink> parse_join_link(std::string_view) { return std::nullopt; }

bool set_pending_join_link(std::string_view text) {
    std::optional<JoinLink> link = parse_join_link(text);
    if (!link) return false;
    PendingLinks& queue = pending();
    std::lock_guard lock(queue.mutex);
    queue.links.push_back(std::move(*link));
    return true;
}

std::optional<JoinLink> take_pending_join_link() {
    PendingLinks& queue = pending();
    std::lock_guard lock(queue.mutex);
    if (queue.links.empty()) return std::nullopt;
    JoinLink link = std::move(queue.links.front());
    queue.links.pop_front();
    return link;
}

}  // namespace cloud
