#pragma once
// Channels between threads whose receiver never blocks (the GUI and the World tick poll once a
// frame): an unbounded one for any number of senders, and a one-shot one for a worker's single
// answer.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sys {

// An unbounded channel: any number of senders, one receiver. A send after the receiver is gone
// is dropped, and the sender learns so.
template <typename T>
class ChannelState {
public:
    void push(T value) {
        std::lock_guard lock(lock_);
        queue_.push_back(std::move(value));
    }
    std::optional<T> pop() {
        std::lock_guard lock(lock_);
        if (queue_.empty()) return std::nullopt;
        T value = std::move(queue_.front());
        queue_.pop_front();
        return value;
    }

private:
    std::mutex lock_;
    std::deque<T> queue_;
};

template <typename T>
class Sender {
public:
    explicit Sender(std::weak_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    // False when the receiver is gone.
    bool send(T value) const {
        auto state = state_.lock();
        if (!state) return false;
        state->push(std::move(value));
        return true;
    }

private:
    std::weak_ptr<ChannelState<T>> state_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    std::optional<T> try_receive() { return state_->pop(); }

private:
    std::shared_ptr<ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

// A channel that carries at most one message from a worker thread to the UI thread. The
// worker owns the only sender; when the sender goes away without sending (the worker's work
// ended abnormally) the receiver sees the channel closed.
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

}  // namespace sys
