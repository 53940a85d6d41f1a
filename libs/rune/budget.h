#pragma once
// The per-thread instruction budget. Every executed instruction takes one unit; when none
// is left the running execution stops with "limited" and can be resumed after the host sets
// a new budget. Nested runs (native functions calling back into scripts) draw on the same
// counter. kUnlimited switches counting off entirely.
//
// A host may also hand the thread a stop flag, which another thread (a watchdog) raises: a
// counted run then stops as if its budget had run out at its next taken jump or call after
// any native function returns, so a loop around slow native work stops too.
#include <atomic>
#include <cstdint>

namespace rune::budget {

constexpr int64_t kUnlimited = INT64_MAX;

namespace detail {
extern constinit thread_local int64_t counter;
extern constinit thread_local const std::atomic<bool>* stop;
}

inline int64_t get() { return detail::counter; }
inline void set(int64_t instructions) { detail::counter = instructions; }
__attribute__((always_inline)) inline bool stop_requested() {
    return detail::stop && detail::stop->load(std::memory_order_relaxed);
}

// Sets the stop flag for a scope and restores the previous one on exit.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>* flag) : previous_(detail::stop) { detail::stop = flag; }
    ~StopScope() { detail::stop = previous_; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Sets a budget for a scope and restores the previous one on exit.
class Scope {
public:
    explicit Scope(int64_t instructions) : previous_(get()) { set(instructions); }
    ~Scope() { set(previous_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int64_t previous_;
};

}  // namespace rune::budget
