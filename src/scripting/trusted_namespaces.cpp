/*
 * Keeps the namespace list that the server sets, and falls back to an environment variable until
 * then. Both sources pass through parse_namespace_list, so names come out trimmed, lowercased and
 * without duplicates, after a built-in first entry.
 */
#include "scripting/trusted_namespaces.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "base/text.h"

namespace scripting {

namespace {

struct ServerList {
    std::shared_mutex lock;
    std::optional<std::vector<std::string>> names;  // absent until the server's first list
};

ServerList& server_list() {
    static ServerList list;
    return list;
}

std::vector<std::string> environment_list() {
    const char* value = std::getenv("MORVIC_TRUSTED_NAMESPACES");
    std::vector<std::string> items;
    if (value && base::is_valid_utf8(value))
        for (std::string_view item : base::split(value, ',')) items.emplace_back(item);
    return parse_namespace_list(items);
}

}  // namespace

std::vector<std::string> parse_namespace_list(std::span<const std::string> list) {
    std::vector<std::string> names{"morvic"};
    for (const std::string& item : list) {
        if (!base::is_valid_utf8(item)) continue;
        std::string_view name = base::trim_unicode(item);
        // "@@Foo" loses two characters; for "@" alone the search returns npos, which min cuts to
        // the size, leaving an empty name that is dropped below.
        name.remove_prefix(std::min(name.find_first_not_of('@'), name.size()));
        std::string lowered = base::to_lower_ascii(name);
        if (!lowered.empty() && std::ranges::find(names, lowered) == names.end()) names.push_back(std::move(lowered));
    }
    return names;
}

std::vector<std::string> trusted_namespaces() {
    {
        ServerList& list = server_list();
        std::shared_lock reading(list.lock);
        if (list.names) return *list.names;
    }
    return environment_list();
}

void set_trusted_namespaces(std::span<const std::string> list) {
    // Parsed before locking, so readers wait only for the move. An empty list still counts as set
    // and ends the fallback.
    std::vector<std::string> names = parse_namespace_list(list);
    ServerList& stored = server_list();
    std::unique_lock writing(stored.lock);
    stored.names = std::move(names);
}

// Being set is enough, even to an empty value.
bool workspace_mode() { return std::getenv("MORVIC_WORKSPACE_MODE") != nullptr; }

}  // namespace scripting
