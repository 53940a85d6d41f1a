#include "base/base64.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// 32 symbols to 24 bytes at a time (the nibble-table check and shuffle packing of the
// well-known vector decoders). Stops before a block holding anything but the 64 symbols, and
// keeps 16 symbols of margin so each 32-byte store stays inside the buffer; the scalar loop
// goes on from the returned offset and names the offending symbol.
__attribute__((target("avx2"))) size_t decode_blocks_avx2(const unsigned char* in, size_t body, char* out) {
    // A symbol is valid when the bits of its low nibble's class and its high nibble's class
    // have nothing in common; '+' and '/' share a high nibble and are told apart by equality.
    const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a symbol of each high nibble to get its value ('/' uses slot 1).
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                              -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask_2f = _mm256_set1_epi8(0x2F);
    const __m256i pair_weights = _mm256_set1_epi32(0x01400140);  // s0 * 64 + s1, s2 * 64 + s3
    const __m256i quad_weights = _mm256_set1_epi32(0x00011000);  // the two halves into 24 bits
    const __m256i byte_order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                                4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    size_t i = 0;
    for (; i + 48 <= body; i += 32, out += 24) {
        __m256i symbols = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(symbols, 4), mask_2f);
        const __m256i lo_nibbles = _mm256_and_si256(symbols, mask_2f);
        const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
        const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
        if (!_mm256_testz_si256(lo, hi)) break;
        const __m256i is_slash = _mm256_cmpeq_epi8(symbols, mask_2f);
        const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(is_slash, hi_nibbles));
        __m256i values = _mm256_add_epi8(symbols, roll);
        values = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pair_weights), quad_weights);
        values = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(values, byte_order), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), values);
    }
    return i;
}
#endif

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

    // The body is decoded straight into the buffer; the last group appends at most three bytes.
    std::string out;
    size_t bad = std::string::npos;  // offset of the body's first invalid symbol
    out.resize_and_overwrite(body / 4 * 3 + 3, [&](char* dest, size_t) {
        size_t i = 0;
#if defined(__x86_64__)
        static const bool has_avx2 = __builtin_cpu_supports("avx2");
        if (has_avx2) i = decode_blocks_avx2(in, body, dest);
#endif
        for (; i < body; i += 4) {
            const unsigned char a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
            if ((a | b | c | d) & 0x80) {  // only the invalid mark has the high bit
                for (size_t k = 0; k < 4; ++k)
                    if (table[in[i + k]] == invalid) {
                        bad = i + k;
                        break;
                    }
                return i / 4 * 3;
            }
            const uint32_t n = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
            char* group = dest + i / 4 * 3;
            group[0] = static_cast<char>(n >> 16);
            group[1] = static_cast<char>((n >> 8) & 0xFF);
            group[2] = static_cast<char>(n & 0xFF);
        }
        return body / 4 * 3;
    });
    if (bad != std::string::npos) return invalid_symbol(bad, in[bad]);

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
