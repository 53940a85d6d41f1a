#pragma once
// While one of these lives, the process's address space is capped at what it maps now and
// `room` bytes more, so that allocations past that fail as on a machine out of memory; the
// limit before it comes back when it goes.
#include <sys/resource.h>

#include <cstddef>
#include <fstream>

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
