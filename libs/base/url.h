#pragma once
// Absolute URLs taken apart the way browsers do (the common cases of the WHATWG URL
// standard: special schemes, user info, hosts (international names in their ASCII form, the
// IPv4 number forms, IPv6 addresses), port, dot segments, query and fragment), and the
// application/x-www-form-urlencoded query rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

struct Url {
    enum class HostKind { domain, ipv4, ipv6, opaque };

    std::string scheme;                 // lower case
    std::string username;               // as written; empty when there is none
    std::string password;               // as written; empty when there is none
    // For special schemes: a domain in lower-case ASCII, an IPv4 address in dotted decimal,
    // or an IPv6 address in its shortest form inside brackets.
    std::optional<std::string> host;
    HostKind host_kind = HostKind::opaque;
    std::optional<uint16_t> port;       // none when absent or the scheme's default
    std::string path;                   // "/a/b", or an opaque path for URLs without authority
    std::optional<std::string> query;   // without "?"
    std::optional<std::string> fragment;

    // Path segments of a hierarchical path ("/join/AB" gives "join", "AB"); none for an
    // opaque path or an empty one.
    std::vector<std::string_view> path_segments() const;
};

std::optional<Url> parse_url(std::string_view text);

// Name/value pairs of a query string, each decoded ("+" is a blank, percent escapes decoded).
std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query);

std::string percent_decode(std::string_view text);
// One path segment with every byte but ASCII letters, digits, "-", "_" and "~" escaped, so
// "/", "?", "#" and dot segments ("..") stay inside the segment.
std::string percent_encode_segment(std::string_view text);

}  // namespace base
