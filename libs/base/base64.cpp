#include "base/base64.h"

#include <array>

#include <fmt/format.h>

namespace base {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char invalid = 0xFF;

constexpr std::array<unsigned char, 256> make_table() {
    std::array<unsigned char, 256> table{};
    table.fill(invalid);
    for (unsigned char i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
constexpr auto table = make_table();

std::unexpected<std::string> invalid_symbol(size_t offset, unsigned char byte) {
    return fail(fmt::format("Invalid symbol {}, offset {}.", byte, offset));
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (const size_t rest = bytes.size() - i; rest > 0) {
        const uint32_t n = (p[i] << 16) | (rest == 2 ? p[i + 1] << 8 : 0);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The error order matters to callers that show the message: a stray final byte is named
// before the length is refused, every full group is checked before the last one, and
// padding is judged only once every symbol of the last group was seen.
Result<std::string> base64_decode(std::string_view text) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const size_t length = text.size();
    const size_t rem = length % 4;
    if (rem == 1 && in[length - 1] != '=' && table[in[length - 1]] == invalid)
        return invalid_symbol(length - 1, in[length - 1]);

    // Every complete group but the last; the last (or the partial one) may hold padding.
    size_t body = length - rem;
    if (rem == 0 && body >= 4) body -= 4;

    std::string out;
    out.reserve(length / 4 * 3 + 3);
    for (size_t i = 0; i < body; i += 4) {
        uint32_t n = 0;
        for (size_t k = 0; k < 4; ++k) {
            const unsigned char v = table[in[i + k]];
            if (v == invalid) return invalid_symbol(i + k, in[i + k]);
            n = (n << 6) | v;
        }
        out += static_cast<char>(n >> 16);
        out += static_cast<char>((n >> 8) & 0xFF);
        out += static_cast<char>(n & 0xFF);
    }

    unsigned char morsels[4] = {};
    size_t symbols = 0, padding = 0, first_padding = 0;
    unsigned char last_symbol = 0;
    for (size_t k = 0; body + k < length; ++k) {
        const unsigned char b = in[body + k];
        if (b == '=') {
            if (k < 2) return invalid_symbol(body + k, b);
            if (padding == 0) first_padding = k;
            ++padding;
            continue;
        }
        if (padding > 0) return invalid_symbol(body + first_padding, '=');
        const unsigned char v = table[b];
        if (v == invalid) return invalid_symbol(body + k, b);
        last_symbol = b;
        morsels[symbols++] = v;
    }
    if (length > 0 && symbols < 2) return fail(fmt::format("Invalid input length: {}", body + symbols));
    if ((padding + symbols) % 4 != 0) return fail("Invalid padding");

    const uint32_t n = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
                       (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
    const size_t tail_bytes = symbols * 6 / 8;
    const uint32_t unused = tail_bytes == 0 ? ~uint32_t{0} : (~uint32_t{0} >> (tail_bytes * 8));
    if (symbols > 0 && (n & unused) != 0)
        return fail(fmt::format("Invalid last symbol {}, offset {}.", last_symbol, body + symbols - 1));
    for (size_t k = 0; k < tail_bytes; ++k) out += static_cast<char>((n >> (24 - 8 * k)) & 0xFF);
    return out;
}

}  // namespace base
