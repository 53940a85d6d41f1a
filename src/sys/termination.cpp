/*
 * Signals reach a watch thread through a semaphore. Its first wake-up calls `ask_to_quit`; its
 * second wait has a deadline. If another signal ends that wait, or it runs out with
 * termination_answered() not yet called, the process ends; otherwise the thread waits without
 * limit for one more signal.
 */
#include "sys/termination.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sys/named_thread.h"

namespace sys {
namespace {

// The handler may only post the semaphore and note the signal: both are async-signal-safe.
sem_t received;
volatile std::sig_atomic_t last_signal = SIGTERM;
std::atomic<bool> answered{false};

void on_signal(int number) {
    last_signal = number;
    sem_post(&received);
}

[[noreturn]] void end_as_the_signal() {
    const int number = last_signal;
    // With on_signal still installed, the kill below would only post the semaphore again.
    std::signal(number, SIG_DFL);
    ::kill(::getpid(), number);
    std::_Exit(128 + number);  // only when the default action did not end the process
}

void wait_for_signal() {
    while (sem_wait(&received) != 0 && errno == EINTR) {
    }
}

// Whether a signal came before `patience` ran out.
bool signal_within(std::chrono::milliseconds patience) {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // The nanosecond field must stay under one second, so the sum is split: 700,000,000 ns plus a
    // patience of 5500 ms is 6,200,000,000 ns, which adds 6 s and leaves 200,000,000 ns.
    const auto total_ns = until.tv_nsec + std::chrono::nanoseconds(patience).count();
    until.tv_sec += static_cast<time_t>(total_ns / 1'000'000'000);
    until.tv_nsec = static_cast<long>(total_ns % 1'000'000'000);
    for (;;) {
        if (sem_timedwait(&received, &until) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

base::Status watch_termination(std::function<void()> ask_to_quit, std::chrono::milliseconds patience) {
    static bool installed = false;
    if (installed) return {};
    // The semaphore must be ready before the handlers that post it are installed.
    if (sem_init(&received, 0, 0) != 0) return base::fail(std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT})
        if (sigaction(number, &action, nullptr) != 0) return base::fail(std::strerror(errno));
    installed = true;
    return start_named_thread("termination", [ask_to_quit = std::move(ask_to_quit), patience] {
        wait_for_signal();
        ask_to_quit();
        if (signal_within(patience) || !answered.load()) end_as_the_signal();
        wait_for_signal();
        end_as_the_signal();
    });
}

void termination_answered() { answered.store(true); }

}  // namespace sys
