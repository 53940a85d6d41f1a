/*
 * Reads an invite code and an optional server out of a join link, and keeps accepted links in a
 * first-in, first-out queue. Text enters the queue only through the parser, so a link taken out
 * has a code of at least four characters. One mutex guards the queue, so links can be added and
 * taken on different threads.
 */
#include "cloud/join_link.h"

#include <fmt/format.h>

#include <deque>
#include <mutex>

#include "base/text.h"
#include "base/url.h"
#include "protocol/invite.h"

namespace cloud {
namespace {

struct PendingLinks {
    std::mutex mutex;
    std::deque<JoinLink> links;
};

PendingLinks& pending() {
    // Created on the first call and shared by all later ones; the language makes that first call
    // thread-safe.
    static PendingLinks queue;
    return queue;
}

}  // namespace

std::optional<JoinLink> parse_join_link(std::string_view text) {
    std::optional<base::Url> url = base::parse_url(base::trim_unicode(text));
    if (!url) return std::nullopt;
    const bool web = url->scheme == "http" || url->scheme == "https";
    if (!web && url->scheme != "morvic") return std::nullopt;

    const auto query = base::parse_form_query(url->query.value_or(""));
    // The first parameter with the name decides: if its value is blank the answer is none, even
    // when a later duplicate has text.
    auto query_value = [&](std::string_view name) -> std::optional<std::string> {
        for (const auto& [key, value] : query) {
            if (key != name) continue;
            const std::string_view trimmed = base::trim_unicode(value);
            if (trimmed.empty()) return std::nullopt;
            return std::string(trimmed);
        }
        return std::nullopt;
    };

    std::optional<std::string> server = query_value("server");
    // Only a web link can fall back to its own host. In a morvic link the host is the word "join",
    // not a server.
    if (!server && web && url->host && !url->host->empty()) {
        server = fmt::format("{}://{}", url->scheme, *url->host);
        if (url->port) *server += fmt::format(":{}", *url->port);
    }

    std::optional<std::string> code;
    if (url->scheme == "morvic" && url->host && base::equals_ignore_ascii_case(*url->host, "join")) {
        std::string_view path = url->path;
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        code = path.empty() ? query_value("code") : std::optional<std::string>(path);
    } else {
        const auto segments = url->path_segments();
        if (segments.empty() || !base::equals_ignore_ascii_case(segments[0], "join")) return std::nullopt;
        code = segments.size() == 1 ? query_value("code") : std::optional<std::string>(segments[1]);
    }
    if (!code) return std::nullopt;
    std::string invite = protocol::parse_invite_code(*code);
    // Measured on the parsed code, not on the text as it stood in the link.
    if (invite.size() < 4) return std::nullopt;
    return JoinLink{std::move(invite), std::move(server)};
}

bool set_pending_join_link(std::string_view text) {
    std::optional<JoinLink> link = parse_join_link(text);
    if (!link) return false;
    PendingLinks& queue = pending();
    // Taken after parsing, so the lock is held only for the push.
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
