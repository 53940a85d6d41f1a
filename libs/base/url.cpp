/*
 * Takes an absolute URL apart into a Url, and decodes percent escapes and form queries. parse_url
 * works on a cleaned copy of its input and shortens one view of it step by step: scheme, then
 * fragment and query from the back, then user info, port and host, and last the path. A non-empty
 * host of a special scheme goes to parse_special_host, and a path after an authority to
 * normalise_path. A bad scheme, port or special host makes the whole parse return nullopt, never a
 * half-filled Url.
 */
#include "base/url.h"

#include <algorithm>
#include <charconv>

#include "base/hex.h"
#include "base/text.h"
#include "base/url_host.h"

namespace base {
namespace {

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Escaped dots count too, in either letter case, so "%2E." is a double dot just like "..".
bool is_dot_segment(std::string_view s, bool double_dot) {
    const std::string lowered = to_lower_ascii(s);
    return double_dot ? (lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e")
                      : (lowered == "." || lowered == "%2e");
}

std::string normalise_path(std::string_view path, bool special) {
    std::vector<std::string_view> segments;
    std::string unified(path);
    // Browsers read a backslash as a slash in special URLs. The segments below are views into this
    // copy, so it has to live until the result is built.
    if (special) std::replace(unified.begin(), unified.end(), '\\', '/');
    std::string_view rest(unified);
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const auto parts = split(rest, '/');
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        if (is_dot_segment(parts[i], true)) {
            // At the root there is nothing to remove, so "/../a" becomes "/a".
            if (!segments.empty()) segments.pop_back();
            // The empty segment keeps the trailing slash when the path ends in a dot segment:
            // "/a/b/.." becomes "/a/".
            if (last) segments.push_back("");
        } else if (is_dot_segment(parts[i], false)) {
            if (last) segments.push_back("");
        } else {
            segments.push_back(parts[i]);
        }
    }
    std::string out;
    for (std::string_view s : segments) {
        out += '/';
        out += s;
    }
    if (out.empty() && special) out.push_back('/');
    return out;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands. Decoded bytes aren't
        // looked at again, so "%2541" gives "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string percent_encode_segment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that the shift below gives an index from 0 to 15 for bytes from 0x80 up as
        // well: 0xC3 becomes "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                c == '-' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::vector<std::string_view> Url::path_segments() const {
    // The segments are views into path and hold only while this Url lives unchanged. "/" gives one
    // empty segment, and a trailing slash adds an empty one at the end.
    if (path.empty() || path.front() != '/') return {};
    return split(std::string_view(path).substr(1), '/');
}

std::optional<Url> parse_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    // rest is a view into this copy until the function returns, so the parts are stored in url as
    // strings of their own.
    std::string text;
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') text += c;
    std::string_view rest(text);

    Url url;
    // A scheme is a letter followed by letters, digits, "+", "-" or ".", up to a ":". Relative
    // references such as "a/b" fail these checks.
    if (rest.empty() || !is_alpha(rest[0])) return std::nullopt;
    size_t colon = 0;
    while (colon < rest.size() && (is_alpha(rest[colon]) || is_digit(rest[colon]) || rest[colon] == '+' ||
                                   rest[colon] == '-' || rest[colon] == '.'))
        ++colon;
    if (colon >= rest.size() || rest[colon] != ':') return std::nullopt;
    url.scheme = to_lower_ascii(rest.substr(0, colon));
    rest.remove_prefix(colon + 1);
    const bool special = is_special(url.scheme);

    // The fragment is cut first because it may hold a "?" itself: "#a?b" has no query. A bare "#"
    // or "?" gives an empty string, which differs from nullopt for none at all.
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
        url.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos) {
        url.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }

    const auto is_slash = [&](char c) { return c == '/' || (special && c == '\\'); };
    // Special schemes have an authority even without the slashes, so "http:example.com" still gets
    // a host. Other schemes without "//" keep the rest as written, as in "mailto:a@b".
    const bool has_authority = special || (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/');
    if (!has_authority) {
        url.path = std::string(rest);
        return url;
    }
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // The last "@" ends the user info, whose first ":" ends the user name.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        const size_t colon_in_userinfo = userinfo.find(':');
        url.username = std::string(userinfo.substr(0, colon_in_userinfo));
        if (colon_in_userinfo != std::string_view::npos) url.password = std::string(userinfo.substr(colon_in_userinfo + 1));
        authority.remove_prefix(at + 1);
    }

    std::string_view host = authority;
    // A colon inside brackets belongs to an IPv6 address. In "[::1]" the last ":" comes before the
    // "]", so there is no port; in "[::1]:8080" it comes after and starts one.
    const size_t bracket = authority.rfind(']');
    const size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && (bracket == std::string_view::npos || port_colon > bracket)) {
        host = authority.substr(0, port_colon);
        const std::string_view port_text = authority.substr(port_colon + 1);
        // An empty port, as in "host:", counts as none.
        if (!port_text.empty()) {
            unsigned value = 0;
            auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
            // from_chars takes no sign for an unsigned value and reports overflow, and p must
            // reach the end of the text, so "-1", "80a" and "70000" are all refused.
            if (ec != std::errc{} || p != port_text.data() + port_text.size() || value > 65535) return std::nullopt;
            // A scheme without a default compares as different from any number, so its port is
            // kept.
            if (value != default_port(url.scheme)) url.port = static_cast<uint16_t>(value);
        }
    }
    if (special && url.scheme == "file" && host.empty()) {
        url.host = "";
    } else if (special) {
        auto parsed = parse_special_host(host);
        if (!parsed) return std::nullopt;
        url.host = std::move(parsed->text);
        url.host_kind = parsed->kind;
    } else {
        // host_kind stays at its initial value, opaque, because the domain and address rules apply
        // to special schemes only.
        url.host = std::string(host);
    }
    url.path = normalise_path(rest, special);
    return url;
}

std::vector<std::pair<std::string, std::string>> parse_form_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::string_view part : split(query, '&')) {
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        // Without "=" the whole part is the name and the value is empty; further "=" signs stay in
        // the value.
        std::string name(part.substr(0, eq)), value(eq == std::string_view::npos ? "" : part.substr(eq + 1));
        std::replace(name.begin(), name.end(), '+', ' ');
        std::replace(value.begin(), value.end(), '+', ' ');
        // The plus signs are replaced before decoding so that an escaped one survives: "1+2%2B3"
        // gives "1 2+3".
        pairs.emplace_back(percent_decode(name), percent_decode(value));
    }
    return pairs;
}

}  // namespace base
