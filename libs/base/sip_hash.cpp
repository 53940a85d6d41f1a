/*
 * Hashes bytes with two 64-bit keys by feeding little-endian words into a four-word state.
 * SipState mixes the keys in at the start, compress absorbs one word per round, and sip_hash13
 * adds the tail and folds the state into one number.
 */
#include "base/sip_hash.h"

#include <bit>

namespace base {

namespace {

struct SipState {
    SipState(std::uint64_t key0, std::uint64_t key1)
        : v0(0x736f6d6570736575ULL ^ key0), v1(0x646f72616e646f6dULL ^ key1),
          v2(0x6c7967656e657261ULL ^ key0), v3(0x7465646279746573ULL ^ key1) {}

    std::uint64_t v0, v1, v2, v3;

    void round() {
        // The comma operators run left to right, so each step uses the value just computed.
        v0 += v1, v1 = std::rotl(v1, 13), v1 ^= v0, v0 = std::rotl(v0, 32);
        v2 += v3, v3 = std::rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = std::rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = std::rotl(v1, 17), v1 ^= v2, v2 = std::rotl(v2, 32);
    }
    void compress(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// Eight bytes read as a little-endian word, whatever the machine's byte order.
std::uint64_t little_endian_word(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t(bytes[i]) << (8 * i);
    return word;
}

}  // namespace

std::uint64_t sip_hash13(std::string_view bytes, std::uint64_t key0, std::uint64_t key1) {
    SipState s(key0, key1);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // At most seven bytes remain after the whole words, which leaves the top byte of the last word
    // free for the length.
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) s.compress(little_endian_word(data + at, 8));
    // The last word holds the remaining bytes and, in its top byte, the length modulo 256.
    s.compress(little_endian_word(data + whole, bytes.size() - whole) | (std::uint64_t(bytes.size()) << 56));
    s.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace base
