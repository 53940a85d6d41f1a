/*
 * Turns the raw host of a special URL into its normal written form, or refuses it.
 * parse_special_host sends bracketed text through parse_ipv6 and serialise_ipv6. Other hosts are
 * percent-decoded, brought to lower-case ASCII and checked for forbidden bytes; then the last
 * label decides whether the host must parse as an IPv4 address or is a domain. Addresses are
 * written anew from their numbers, so different spellings of one address give the same text.
 */
#include "base/url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <vector>

#include "base/hex.h"
#include "base/text.h"

namespace base {
namespace {

using Pieces = std::array<uint16_t, 8>;

// Takes an int so that parse_ipv6 can pass the -1 that marks the end of its input.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The forbidden domain code points that can be ASCII (C0 controls, space, DEL and the
// delimiters a host cannot hold).
bool is_forbidden_domain_byte(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

// h16 pieces with at most one "::", and an IPv4 tail in the last 32 bits.
std::optional<Pieces> parse_ipv6(std::string_view in) {
    // Starts as zeros because the slots covered by "::" aren't written. piece is the next slot to
    // fill, and compress is the slot right after the "::".
    Pieces address{};
    size_t piece = 0, p = 0;
    std::optional<size_t> compress;
    const auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
    if (at(p) == ':') {
        // A leading colon is only valid as the first half of "::".
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return std::nullopt;
        // The colon after a piece is consumed together with that piece, so one found here
        // completes a "::". A second "::" is refused because the lengths of the two runs couldn't
        // be told apart.
        if (at(p) == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && hex_digit_value(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + unsigned(hex_digit_value(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            // dec-octet "." dec-octet "." dec-octet "." dec-octet, no leading zeros
            if (length == 0 || piece > 6) return std::nullopt;
            // The digits just read as hex are really the first octet, so step back and read them
            // again as decimal.
            p -= length;
            int numbers_seen = 0;
            while (at(p) != -1) {
                if (numbers_seen > 0) {
                    if (at(p) != '.' || numbers_seen >= 4) return std::nullopt;
                    ++p;
                }
                if (!is_digit(at(p))) return std::nullopt;
                int octet = -1;
                while (is_digit(at(p))) {
                    const int digit = at(p) - '0';
                    // A digit after a leading zero is refused, while "0" alone passes.
                    if (octet == 0) return std::nullopt;
                    octet = octet < 0 ? digit : octet * 10 + digit;
                    if (octet > 255) return std::nullopt;
                    ++p;
                }
                // Two octets share a piece, high byte first: 192 and then 168 give 192 * 256 +
                // 168, which is 0xC0A8.
                address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + octet);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end has no piece after it.
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece++] = static_cast<uint16_t>(value);
    }
    if (compress) {
        // Moves the pieces after "::" to the end; the zeros between are the compressed run.
        size_t swaps = piece - *compress;
        for (size_t last = 7; last != 0 && swaps > 0; --last, --swaps) std::swap(address[last], address[*compress + swaps - 1]);
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// Lower-case hex pieces, the first longest run of two or more zero pieces written "::".
std::string serialise_ipv6(const Pieces& address) {
    // Starting from length 1 lets only runs of two or more win, and the strict comparison keeps
    // the first of equal runs. A best_start of 8 means there is none.
    size_t best_start = 8, best_length = 1;
    for (size_t i = 0; i < 8;) {
        size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) best_start = i, best_length = j - i;
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // The piece before the run has already written one ":", so only a run at the very
            // start needs both.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        out += fmt::format("{:x}", address[i]);
        if (i != 7) out += ':';
    }
    return out + "]";
}

// "0x" hexadecimal, a leading "0" octal, else decimal; values past 2^32 are clamped, which
// every caller refuses.
std::optional<uint64_t> parse_ipv4_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // "127", "0177" and "0x7f" all give 127. A bare "0x" has no digits left to read and gives 0.
    unsigned radix = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    uint64_t value = 0;
    for (const char c : text) {
        const int digit = hex_digit_value(c);
        if (digit < 0 || unsigned(digit) >= radix) return std::nullopt;
        // The clamp lies above the largest limit parse_ipv4 tests against, 2^32, so a clamped
        // number still fails there, and value * radix can't overflow 64 bits.
        value = std::min<uint64_t>(value * radix + unsigned(digit), uint64_t(1) << 33);
    }
    return value;
}

std::vector<std::string_view> ipv4_parts(std::string_view host) {
    std::vector<std::string_view> parts = split(host, '.');
    // One trailing dot is allowed, so "1.2.3.4." has four parts.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    return parts;
}

// A host whose last label is a number is an IPv4 address or nothing.
bool ends_in_number(std::string_view host) {
    const auto parts = ipv4_parts(host);
    const std::string_view last = parts.back();
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), [](char c) { return is_digit(static_cast<unsigned char>(c)); })) return true;
    return parse_ipv4_number(last).has_value();
}

// One to four numbers; the last fills the bytes that the others leave.
std::optional<uint32_t> parse_ipv4(std::string_view host) {
    const auto parts = ipv4_parts(host);
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // With two numbers the last may fill three bytes, so its limit is 1 << 24. "127.1" then gives
    // 1 + (127 << 24), which is 127.0.0.1.
    if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(address);
}

// UTS #46 non-transitional processing, as browsers do; ASCII names are only lowered.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
    if (std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return to_lower_ascii(domain);
    if (!is_valid_utf8(domain)) return std::nullopt;
    char* ascii = nullptr;
    if (idn2_to_ascii_8z(domain.c_str(), &ascii, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) return std::nullopt;
    // libidn2 allocates the result, so idn2_free has to release it; the lowered copy is made
    // before that happens.
    const std::unique_ptr<char, void (*)(void*)> owned(ascii, &idn2_free);
    return to_lower_ascii(ascii);
}

}  // namespace

std::optional<ParsedHost> parse_special_host(std::string_view raw) {
    if (raw.starts_with('[')) {
        if (!raw.ends_with(']') || raw.size() < 2) return std::nullopt;
        const auto address = parse_ipv6(raw.substr(1, raw.size() - 2));
        if (!address) return std::nullopt;
        return ParsedHost{serialise_ipv6(*address), Url::HostKind::ipv6};
    }
    // Decoding comes before the checks so that they see escaped delimiters: "a%2Fb" becomes "a/b"
    // and is refused for its slash.
    const auto ascii = domain_to_ascii(percent_decode(raw));
    if (!ascii || ascii->empty()) return std::nullopt;
    if (std::any_of(ascii->begin(), ascii->end(), [](char c) { return is_forbidden_domain_byte(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    if (!ends_in_number(*ascii)) return ParsedHost{*ascii, Url::HostKind::domain};
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return ParsedHost{fmt::format("{}.{}.{}.{}", *address >> 24, (*address >> 16) & 255, (*address >> 8) & 255, *address & 255),
                      Url::HostKind::ipv4};
}

}  // namespace base
