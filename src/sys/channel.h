#pragma once
// An unbounded channel between threads: any number of senders, one receiver that checks it
// without blocking (the GUI and the World tick poll once a frame). A send after the receiver
// is gone is dropped, and the sender learns so.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sys {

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

}  // namespace sys
