#pragma once
// A mutex over a value that poisons itself for good when an exception escapes while it is
// held, since the value may then be half changed. std::mutex knows nothing of this: the guard
// notices the unwinding in its destructor. Every user must handle the poisoned case, because
// lock() hands out no guard for a poisoned value.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

namespace engine::audio {

template <typename T>
class PoisonMutex {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        PoisonMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    template <typename... A>
    explicit PoisonMutex(A&&... args) : value_(std::forward<A>(args)...) {}
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    // The value under the lock, or nothing (with the lock already released) once poisoned.
    std::optional<Guard> lock() {
        Guard guard(*this);
        if (poisoned_) return std::nullopt;
        return guard;
    }
    bool poisoned() const { return poisoned_; }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_ = false;
    T value_;
};

}  // namespace engine::audio
