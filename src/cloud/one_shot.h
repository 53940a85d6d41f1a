#pragma once
// A channel that carries at most one message from a worker thread to the UI thread. The
// worker owns the only sender; when the sender goes away without sending (the worker's work
// ended abnormally) the receiver sees the channel closed. The receiver never waits.
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace cloud {

template <typename T>
struct OneShotSlot {
    std::mutex mutex;
    std::optional<T> message;
    bool closed = false;
};

template <typename T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<OneShotSlot<T>> slot) : slot_(std::move(slot)) {}
    OneShotSender(OneShotSender&&) noexcept = default;
    OneShotSender& operator=(OneShotSender&&) = delete;
    ~OneShotSender() {
        if (!slot_) return;
        const std::scoped_lock lock(slot_->mutex);
        slot_->closed = true;
    }

    // A receiver already gone makes the message go nowhere.
    void send(T message) {
        const std::scoped_lock lock(slot_->mutex);
        if (!slot_->closed) slot_->message = std::move(message);
        slot_->closed = true;
    }

private:
    std::shared_ptr<OneShotSlot<T>> slot_;
};

template <typename T>
class OneShotReceiver {
public:
    enum class State { Waiting, Arrived, Closed };
    struct Received {
        State state = State::Waiting;
        std::optional<T> message;  // only with Arrived
    };

    explicit OneShotReceiver(std::shared_ptr<OneShotSlot<T>> slot) : slot_(std::move(slot)) {}
    OneShotReceiver(OneShotReceiver&&) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;
    ~OneShotReceiver() {
        if (!slot_) return;
        // The sender's later send finds the channel closed and drops its message.
        const std::scoped_lock lock(slot_->mutex);
        slot_->closed = true;
    }

    Received try_receive() {
        const std::scoped_lock lock(slot_->mutex);
        if (slot_->message) return {State::Arrived, std::exchange(slot_->message, std::nullopt)};
        return {slot_->closed ? State::Closed : State::Waiting, std::nullopt};
    }

private:
    std::shared_ptr<OneShotSlot<T>> slot_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> open_one_shot() {
    auto slot = std::make_shared<OneShotSlot<T>>();
    return {OneShotSender<T>(slot), OneShotReceiver<T>(slot)};
}

}  // namespace cloud
