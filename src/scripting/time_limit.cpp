#include "scripting/time_limit.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "rune/budget.h"

namespace scripting {
namespace {

using Clock = std::chrono::steady_clock;

// One thread that raises each armed call's stop flag at its deadline. The VM reads the flag
// after every native function, so a call spending its time in slow natives stops within one
// of them, not at the end of its instruction slice.
class Watchdog {
public:
    struct Alarm {
        Clock::time_point deadline;
        std::atomic<bool> raised = false;
    };
    using Handle = std::list<Alarm>::iterator;

    static Watchdog& instance() {
        static Watchdog watchdog;
        return watchdog;
    }

    Handle arm(Clock::time_point deadline) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        alarms_.emplace_front();
        alarms_.front().deadline = deadline;
        changed_.notify_one();
        return alarms_.begin();
    }

    void disarm(Handle alarm) {
        std::lock_guard lock(mutex_);
        alarms_.erase(alarm);
    }

    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
            changed_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            auto next = Clock::time_point::max();
            const auto now = Clock::now();
            for (Alarm& alarm : alarms_) {
                if (alarm.raised.load(std::memory_order_relaxed)) continue;
                if (alarm.deadline <= now) alarm.raised.store(true, std::memory_order_relaxed);
                else next = std::min(next, alarm.deadline);
            }
            if (next == Clock::time_point::max()) changed_.wait(lock);
            else changed_.wait_until(lock, next);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Alarm> alarms_;
    std::thread thread_;
    bool quit_ = false;
};

// Arms the watchdog for one call and hands its flag to the engine on this thread.
class ArmedCall {
public:
    explicit ArmedCall(Clock::time_point deadline)
        : alarm_(Watchdog::instance().arm(deadline)), stop_(&alarm_->raised) {}
    ~ArmedCall() { Watchdog::instance().disarm(alarm_); }
    ArmedCall(const ArmedCall&) = delete;
    ArmedCall& operator=(const ArmedCall&) = delete;

private:
    Watchdog::Handle alarm_;
    rune::budget::StopScope stop_;
};

TimeLimitError stopped_at(const std::optional<rune::DebugEntry>& at) {
    TimeLimitError stopped;
    if (at && at->known()) stopped = {true, at->source, at->start};
    return stopped;
}

// A call stopped inside a callback has unwound; its error's trace starts where it stood.
std::optional<rune::DebugEntry> innermost(const rune::VmError& error) {
    if (error.trace.empty() || !error.trace.front().unit) return std::nullopt;
    const rune::DebugEntry* at = error.trace.front().unit->debug_at(error.trace.front().ip);
    return at ? std::optional(*at) : std::nullopt;
}

}  // namespace

std::expected<rune::Value, CallError> run_with_time_limit(std::expected<rune::Execution, rune::VmError> call,
                                                          Clock::time_point start, Clock::duration limit) {
    if (!call) return std::unexpected(std::move(call.error()));
    rune::Execution& execution = *call;
    ArmedCall armed(start + limit);
    for (;;) {
        rune::budget::Scope slice(kSliceInstructions);
        switch (execution.resume()) {
            case rune::Status::Complete:
            case rune::Status::Yielded:
                return std::move(execution.value());
            case rune::Status::Error:
                // A callback run inside a native function cannot be suspended: reaching the
                // deadline there ends the call with the engine's "limited" error.
                if (execution.error().kind == rune::ErrorKind::Limited && Clock::now() - start >= limit)
                    return std::unexpected(stopped_at(innermost(execution.error())));
                return std::unexpected(std::move(execution.error()));
            case rune::Status::Limited:
                if (Clock::now() - start < limit) continue;
                return std::unexpected(stopped_at(execution.location()));
        }
    }
}

}  // namespace scripting
