#pragma once
// While one of these lives, the process's address space is capped at what it maps now and
// `room` bytes more, so that allocations past that fail as on a machine out of memory; the
// limit before it comes back when it goes.
#include <sys/resource.h>

#include <cstddef>
#include <fstream>

// AddressSanitizer maps terabytes of shadow memory before a program's first allocation, and its
// allocator ends the program where the system refuses memory, so no cap on the address space
// holds in a sanitized build: children start there without one, and a test of what a cap does
// skips.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceCapsHold = false;
#else
inline constexpr bool kAddressSpaceCapsHold = true;
#endif
#define SKIP_UNLESS_ADDRESS_SPACE_CAPS_HOLD()                                                            \
    if (!kAddressSpaceCapsHold)                                                                          \
    GTEST_SKIP() << "AddressSanitizer keeps its shadow memory in the address space, which no cap leaves " \
                    "room for"

class AddressSpaceCap {
public:
    explicit AddressSpaceCap(size_t room) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        getrlimit(RLIMIT_AS, &before_);
        const rlimit capped{static_cast<rlim_t>(pages) * 4096 + room, before_.rlim_max};
        set_ = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() {
        if (set_) setrlimit(RLIMIT_AS, &before_);
    }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
    bool set() const { return set_; }

private:
    rlimit before_{};
    bool set_ = false;
};
