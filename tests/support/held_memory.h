#pragma once
// Memory figures for bounds on growth that hold under AddressSanitizer too, whose quarantine
// keeps freed blocks unused, and resident, for a while on purpose.
#include <cstdlib>
#include <fstream>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <cstddef>
// The sanitizer runtime's own count; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the process holds: its resident pages, or under AddressSanitizer the heap blocks it
// was given and has not freed.
inline long held_bytes() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * 4096;
#endif
}

// Called in a child whose peak memory is measured: under AddressSanitizer it runs without the
// quarantine, so that freed blocks are used again as the plain allocator uses them.
inline void reuse_freed_blocks_in_this_child() {
#if defined(__SANITIZE_ADDRESS__)
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = given && *given ? std::string(given) + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "quarantine_size_mb=0").c_str(), 1);
#endif
}
