#pragma once
// The optional per-thread memory limit on script values, beside the instruction budget.
// Every heap object is counted when it is made and when it is freed (its own size, through
// Heap's allocation functions), and while a limit is set, so are the buffers its strings,
// vectors and maps hold, re-measured wherever they can grow. Going over the limit never
// fails an allocation: it marks a breach that stops the running script with an error at
// its next check (a taken jump, a call, the return of a native function, the end of the
// run). kUnlimited, the default, measures no buffers and checks nothing.
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace rune {
struct VmError;
}

namespace rune::memory {

constexpr int64_t kUnlimited = INT64_MAX;

namespace detail {
extern constinit thread_local int64_t used;   // net bytes made since the innermost Scope began
extern constinit thread_local int64_t limit;
// What the next check of a limited run must do first, one bit each, so the check reads one byte.
inline constexpr uint8_t kBreached = 1;    // over the limit since the last reported breach
inline constexpr uint8_t kCollectDue = 2;  // a cycle collector pass is due (collector.h)
extern constinit thread_local uint8_t stops;
}  // namespace detail

inline bool limited() { return detail::limit != kUnlimited; }
inline int64_t used() { return detail::used; }
inline bool breached() { return (detail::stops & detail::kBreached) != 0; }
// Whether a limited run's next check has anything to do: a breach to report or a pass to run.
inline bool stopping() { return detail::stops != 0; }
inline void charge(int64_t bytes) {
    detail::used += bytes;
    // Only growth breaches: frees after a reported breach must not report it again.
    if (bytes > 0 && detail::used > detail::limit) [[unlikely]] detail::stops |= detail::kBreached;
}
// Whether `bytes` more would stay within the limit: checked before a script-sized request
// (a capacity, a resize) so that a huge one fails as a breach instead of being attempted.
inline bool fits(uint64_t bytes) {
    return !limited() || bytes <= static_cast<uint64_t>(detail::limit - detail::used);
}
// The breach error ("Out of memory: …"); clears the breach, since it is now reported.
VmError take_breach();

// Memory a host makes for the running script beside its values (pixels, decoded samples, parsed
// trees) counts against the same limit. A Charge reserves it while a limit is set, failing with
// the limit's message when it does not fit, and gives it back when it goes; outside a limited
// run it is free. A copy counts nothing: only the first holder gives the bytes back.
class Charge {
public:
    Charge() = default;
    // The limit's message ("Out of memory: …") when `bytes` more do not fit.
    static std::expected<Charge, std::string> reserve(uint64_t bytes);
    // For what cannot fail where it is made: counted even past the limit, whose breach then
    // stops the running script at its next check, as a script value's would.
    static Charge counted(uint64_t bytes) noexcept {
        Charge out;
        if (!limited()) return out;
        charge(static_cast<int64_t>(bytes));
        out.bytes_ = bytes;
        return out;
    }
    Charge(const Charge&) noexcept {}
    Charge& operator=(const Charge& other) noexcept {
        if (this != &other) release();
        return *this;
    }
    Charge(Charge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    Charge& operator=(Charge&& other) noexcept {
        if (this != &other) {
            release();
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~Charge() { release(); }
    uint64_t bytes() const { return bytes_; }
    // Takes over what `other` holds, to give both back together.
    void absorb(Charge&& other) noexcept { bytes_ += std::exchange(other.bytes_, 0); }
    // Gives back what it holds beyond `bytes`.
    void shrink_to(uint64_t bytes) noexcept {
        if (bytes >= bytes_) return;
        if (limited()) charge(-static_cast<int64_t>(bytes_ - bytes));
        bytes_ = bytes;
    }

private:
    void release() noexcept {
        if (bytes_ != 0 && limited()) charge(-static_cast<int64_t>(bytes_));
        bytes_ = 0;
    }
    uint64_t bytes_ = 0;
};

// The message of a breach of the current limit, for a native refusal that is not a value's.
std::string limit_message();

// Readies the thread's list of deferred frees (Heap::destroy), whose end of thread the C
// library must register, allocating: left to the thread's first nested free, that could be the
// release of the value that exhausted memory, and the library aborts the process when the
// registration fails. Each VM calls it as it is made.
void ready_thread();

// Sets a limit in bytes for a scope, counting from `already_used` (what a host's earlier
// scopes for the same scripts kept alive), and restores the previous one on exit; what the
// scope added or freed counts towards the enclosing scope.
class Scope {
public:
    explicit Scope(int64_t bytes, int64_t already_used = 0);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int64_t previous_limit_;
    int64_t previous_used_;
    bool previous_breached_;
    int64_t start_;
};

}  // namespace rune::memory
