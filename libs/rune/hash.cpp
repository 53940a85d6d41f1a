/*
 * Turns names and paths into the 64-bit hashes used as keys for items. An identifier is hashed
 * byte by byte and then mixed. A path starts from a fixed seed and folds in one component hash at
 * a time, so the order of components matters. The list form, the text form and the append form all
 * apply the same step, and must go on doing so for one path to have one hash.
 */
#include "rune/hash.h"
#include "rune/hash_append.h"

#include <fmt/format.h>

namespace rune {
namespace {

// FNV-1a keeps identifier hashing branch-free and fast; the final mix spreads the bits so
// that the XOR combinations below stay well distributed.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr Hash kIdentSalt = 0x2fac10b63a6cc57cull;
constexpr Hash kPathSeed = 0x9e3779b97f4a7c15ull;
constexpr Hash kInstanceSalt = 0x5ea77ffbcdf5f302ull;

}  // namespace

Hash hash_ident(std::string_view name) {
    uint64_t h = kFnvOffset;
    for (unsigned char c : name) {
        h ^= c;
        h *= kFnvPrime;
    }
    return hash_mix(h) ^ kIdentSalt;
}

Hash hash_path(std::span<const std::string_view> components) {
    Hash h = kPathSeed;
    for (std::string_view c : components) h = hash_path_append(h, hash_ident(c));
    return h;
}

Hash hash_path_append(Hash path_hash, Hash segment_hash) { return hash_mix(path_hash ^ segment_hash) + kPathSeed; }

Hash hash_path(std::initializer_list<std::string_view> components) {
    return hash_path(std::span<const std::string_view>(components.begin(), components.size()));
}

// For "::std::vec" the leading separator goes, then "std" and "vec" are folded in turn. An empty
// path gives the bare seed, as an empty component list does.
Hash hash_path_text(std::string_view path) {
    if (path.starts_with("::")) path.remove_prefix(2);
    Hash h = kPathSeed;
    if (path.empty()) return h;
    while (true) {
        size_t sep = path.find("::");
        h = hash_mix(h ^ hash_ident(path.substr(0, sep))) + kPathSeed;
        if (sep == std::string_view::npos) break;
        path.remove_prefix(sep + 2);
    }
    return h;
}

Hash hash_instance_fn(Hash type_hash, Hash name_hash) {
    return kInstanceSalt ^ type_hash ^ name_hash;
}

std::string hash_text(Hash hash) { return fmt::format("0x{:x}", hash); }

}  // namespace rune

namespace rune {
// Mixing after each type makes their order count; with no types the name's hash comes back
// unchanged.
Hash hash_with_params(Hash name_hash, std::initializer_list<Hash> type_hashes) {
    Hash h = name_hash;
    for (Hash t : type_hashes) h = hash_mix(h ^ t) ^ 0x7b1d58ab3cc9e1f3ull;
    return h;
}
}  // namespace rune
