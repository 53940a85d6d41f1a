#pragma once
// How long the calling thread has waited for a processor so far (Linux's scheduler statistics),
// so that a time bound can leave out what a busy machine added to it; 0 where they are missing.
#include <chrono>
#include <fstream>

inline std::chrono::nanoseconds time_queued_for_a_processor() {
    std::ifstream stats("/proc/thread-self/schedstat");
    long long running = 0, queued = 0;
    if (!(stats >> running >> queued)) return {};
    return std::chrono::nanoseconds(queued);
}
