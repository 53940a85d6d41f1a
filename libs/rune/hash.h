#pragma once
// 64-bit hashes name every item, type and method. Messages print them as `0x` plus lower-case
// hex without leading zeros, which the host searches for to turn a hash back into a name.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace rune {

using Hash = uint64_t;

// Spreads every bit of `x` over all of them (MurmurHash3's finaliser), so that values that differ
// only in a few bits, high or low, give hashes that differ throughout.
inline uint64_t hash_mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return x;
}

// Hash of one identifier (a path component or a method name).
Hash hash_ident(std::string_view name);

// Hash of an item path such as {"std", "string", "String"} or {"tests", "jumps"}.
Hash hash_path(std::span<const std::string_view> components);
Hash hash_path(std::initializer_list<std::string_view> components);
// The same from a "::"-separated text ("std::vec::Vec"); a leading "::" is ignored.
Hash hash_path_text(std::string_view path);

// A type's hash is the hash of its item path.
inline Hash hash_type(std::string_view path) { return hash_path_text(path); }

// Hash of the instance function `name_hash` on the type `type_hash`.
Hash hash_instance_fn(Hash type_hash, Hash name_hash);

// "0x1a2b": the form used inside messages.
std::string hash_text(Hash hash);

}  // namespace rune

namespace rune {
// Hash of a name with turbofish type parameters, such as `parse::<i64>` or `collect::<Vec>`.
Hash hash_with_params(Hash name_hash, std::initializer_list<Hash> type_hashes);
}  // namespace rune
