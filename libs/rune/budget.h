#pragma once
// The per-thread instruction budget. Every executed instruction takes one unit; when none
// is left the running execution stops with "limited" and can be resumed after the host sets
// a new budget. Nested runs (native functions calling back into scripts) draw on the same
// counter. kUnlimited switches counting off entirely.
#include <cstdint>

namespace rune::budget {

constexpr int64_t kUnlimited = INT64_MAX;

namespace detail {
extern thread_local int64_t counter;
}

inline int64_t get() { return detail::counter; }
inline void set(int64_t instructions) { detail::counter = instructions; }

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
