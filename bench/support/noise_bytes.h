#pragma once
// Bytes that neither compress nor repeat, the same every run: stand-ins for the binary assets
// of a mod.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::string noise(size_t size, uint64_t seed) {
    std::string bytes(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}
