/*
 * Checks names, ids, digests and package paths by plain byte comparisons, without locale
 * functions. Small tests in the unnamed namespace feed the public ones: an id or dependency name
 * is cut at its first slash and each half tested, while a path goes through a byte filter and then
 * segment by segment. No state is kept, so the functions can be called in any order.
 */
#include "protocol/names.h"

#include <array>

#include <fmt/format.h>

namespace protocol {
namespace {

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool is_package_name_char(char c) { return is_name_char(c) || c == '_'; }

// Looser than is_valid_name: besides '_' it allows hyphens at either end or doubled, so "-a"
// passes here and fails there.
bool is_package_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!is_package_name_char(c)) return false;
    return true;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_device_name(std::string_view stem) {
    // Also keeps the copy below within up[4].
    if (stem.size() != 3 && stem.size() != 4) return false;
    char up[4];
    for (size_t i = 0; i < stem.size(); ++i) up[i] = upper(stem[i]);
    const std::string_view s(up, stem.size());
    if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL") return true;
    // "com1" is raised to "COM1" and matches; "com0" does not, and "com10" is already out by its
    // length.
    return s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' && s[3] <= '9';
}

// The empty test comes first because front() and back() on an empty view are undefined. The device
// check sees the text before the first dot, so "nul.tar.rn" is tested as "nul" and refused.
bool is_unsafe_segment(std::string_view segment) {
    if (segment.empty() || segment.front() == '.' || segment.back() == '.' || segment.back() == ' ') return true;
    return is_device_name(segment.substr(0, segment.find('.')));
}

}  // namespace

bool is_valid_name(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!is_name_char(c)) return false;
    return name.front() != '-' && name.back() != '-' && name.find("--") == std::string_view::npos;
}

// The list needs an exact match, so "admin" is reserved and "admin2" is not, while the first test
// takes any name with that prefix. Only lower case is compared, which suits names that already
// passed is_valid_name.
bool is_reserved_name(std::string_view name) {
    static constexpr std::array<std::string_view, 9> reserved{"root",    "admin",    "staff",    "system",       "support",
                                                              "official", "security", "moderator", "administrator"};
    if (name.starts_with("morvic")) return true;
    for (std::string_view r : reserved)
        if (name == r) return true;
    return false;
}

bool is_valid_experience_id(std::string_view id) {
    if (!id.starts_with('@')) return false;
    const size_t slash = id.find('/');
    if (slash == std::string_view::npos) return false;
    // For "@ab/cd" the slash is at 3, giving "ab" and "cd". The '@' test puts the slash at 1 or
    // later, so slash - 1 cannot wrap, and a second slash fails in is_package_name.
    return is_valid_name(id.substr(1, slash - 1)) && is_package_name(id.substr(slash + 1));
}

bool has_unsafe_path_segment(std::string_view path) {
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        // In the last round slash is npos and substr clamps the huge count to the end. For "a/"
        // start becomes 2, the length, so the last segment is empty and the path is refused.
        if (is_unsafe_segment(path.substr(start, slash - start))) return true;
        if (slash == std::string_view::npos) return false;
        start = slash + 1;
    }
}

bool is_safe_package_path(std::string_view path) {
    if (path.empty() || path.size() > 240) return false;
    for (char ch : path) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '\\': case ':': case '"': case '*': case '<': case '>': case '?': case '|': return false;
            default: break;
        }
    }
    return !has_unsafe_path_segment(path);
}

bool is_hex_digest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

bool is_lower_hex_digest(std::string_view text) {
    if (!is_hex_digest(text)) return false;
    for (char c : text)
        if (c >= 'A' && c <= 'F') return false;
    return true;
}

base::Result<std::string_view> parse_dependency_name(std::string_view name) {
    const size_t slash = name.find('/');
    if (!name.starts_with('@') || slash == std::string_view::npos)
        return base::fail("dependency names use @namespace/name");
    if (!is_valid_name(name.substr(1, slash - 1)) || !is_package_name(name.substr(slash + 1)))
        return base::fail(fmt::format("invalid dependency name: {}", name));
    return name.substr(1);
}

}  // namespace protocol
