#include "cloud/api/server_url.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/url.h"

namespace cloud::api {
namespace {

// The loopback host name exactly ("localhost." is another name), 127.0.0.0/8, and ::1.
bool is_this_device(const base::Url& url) {
    switch (url.host_kind) {
        case base::Url::HostKind::domain: return url.host == "localhost";
        case base::Url::HostKind::ipv4: return url.host->starts_with("127.");
        case base::Url::HostKind::ipv6: return url.host == "[::1]";
        case base::Url::HostKind::opaque: return false;
    }
    return false;
}

// The parser takes a host name of any length; one that no name server could hold (labels of
// at most 63 bytes, 253 in all) is no server address.
bool is_resolvable_name(const base::Url& url) {
    if (url.host_kind != base::Url::HostKind::domain) return true;
    const std::string_view name = *url.host;
    if (name.size() > 253) return false;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        if (dot - start > 63) return false;
        start = dot + 1;
    }
    return true;
}

// A plain HTTP server elsewhere would see the token in the clear.
bool is_plain_origin(const base::Url& url) {
    const bool scheme_allowed = url.scheme == "https" || (url.scheme == "http" && is_this_device(url));
    return scheme_allowed && url.path == "/" && !url.query && !url.fragment && url.username.empty() &&
           url.password.empty();
}

}  // namespace

base::Result<CloudClient> normalize_server_url(std::string_view server, std::optional<std::string> token) {
    const std::optional<base::Url> url = base::parse_url(server);
    if (!url || !is_resolvable_name(*url)) return base::fail("Enter a full server URL");
    if (!is_plain_origin(*url))
        return base::fail("Use an HTTPS server origin, or HTTP on this device or (in development builds) your local network");
    std::string origin = fmt::format("{}://{}", url->scheme, *url->host);
    // The parser has already dropped the scheme's default port.
    if (url->port) origin += fmt::format(":{}", *url->port);
    return CloudClient{std::move(origin), std::move(token)};
}

std::string server_page_base(std::string_view server) {
    auto client = normalize_server_url(server, std::nullopt);
    return client ? std::move(client->server) : std::string();
}

}  // namespace cloud::api
