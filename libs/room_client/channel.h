#pragma once
// An unbounded first-in first-out queue between threads: any number of senders, one
// receiver. Once every sender is gone the queue is closed; once the receiver is gone, sends
// are dropped silently. Senders may weigh their items, so that a producer can see how much
// the receiver has not taken yet and hold back, and may change an item that still waits.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace room_client {

enum class NoItem { empty, closed };

// What waits for the receiver: how many items, and their weights added up; and how many it
// has taken so far.
struct Backlog {
    size_t items = 0;
    size_t weight = 0;
    uint64_t taken = 0;
};

template <typename T>
class Sender;
template <typename T>
class Receiver;

template <typename T>
class ChannelState {
    friend class Sender<T>;
    friend class Receiver<T>;

    std::mutex mutex;
    std::deque<T> items;
    std::deque<size_t> weights;  // one per item
    size_t weight = 0;
    uint64_t taken = 0;  // the number of the item at the front: items are numbered in send order from 0
    size_t senders = 1;
    bool receiving = true;
    std::function<void()> wake;
};

template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    Sender(const Sender& other) : state_(other.state_) {
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(const Sender&) = delete;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        --state_->senders;
    }

    // False when the receiver is gone and `item` was dropped.
    bool send(T item, size_t weight = 0) { return send_numbered(std::move(item), weight).has_value(); }

    // As `send`, giving the item's number (see Backlog::taken); none when it was dropped.
    std::optional<uint64_t> send_numbered(T item, size_t weight = 0) {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiving) return std::nullopt;
        const uint64_t number = state_->taken + state_->items.size();
        state_->items.push_back(std::move(item));
        state_->weights.push_back(weight);
        state_->weight += weight;
        if (state_->wake) state_->wake();
        return number;
    }

    // Calls `change` on the item numbered `number` where it waits and gives it `weight`; false,
    // without calling it, once the receiver has taken that item or is gone.
    template <typename Change>
    bool amend(uint64_t number, size_t weight, Change&& change) {
        std::lock_guard lock(state_->mutex);
        if (!state_->receiving || number < state_->taken || number - state_->taken >= state_->items.size())
            return false;
        const size_t index = static_cast<size_t>(number - state_->taken);
        std::forward<Change>(change)(state_->items[index]);
        state_->weight = state_->weight - state_->weights[index] + weight;
        state_->weights[index] = weight;
        return true;
    }

    Backlog backlog() const {
        std::lock_guard lock(state_->mutex);
        return {state_->items.size(), state_->weight, state_->taken};
    }

private:
    std::shared_ptr<ChannelState<T>> state_;
};

template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        release();
        state_ = std::move(other.state_);
        return *this;
    }
    ~Receiver() { release(); }

    // Called on the sender's thread after every send, so that a receiver waiting for other
    // things too can look at once; an empty function removes it.
    void set_wake(std::function<void()> wake) {
        std::lock_guard lock(state_->mutex);
        state_->wake = std::move(wake);
    }

    // Never waits: the oldest item, or why there is none.
    std::expected<T, NoItem> try_receive() {
        std::lock_guard lock(state_->mutex);
        if (state_->items.empty())
            return std::unexpected(state_->senders == 0 ? NoItem::closed : NoItem::empty);
        T item = std::move(state_->items.front());
        state_->items.pop_front();
        ++state_->taken;
        state_->weight -= state_->weights.front();
        state_->weights.pop_front();
        return item;
    }

    // Never waits: every item waiting now, oldest first; allocates nothing when none is.
    std::vector<T> take_all() {
        std::lock_guard lock(state_->mutex);
        std::vector<T> out;
        if (state_->items.empty()) return out;
        out.reserve(state_->items.size());
        for (T& item : state_->items) out.push_back(std::move(item));
        state_->taken += state_->items.size();
        state_->items.clear();
        state_->weights.clear();
        state_->weight = 0;
        return out;
    }

private:
    void release() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiving = false;
        state_->wake = nullptr;
        state_->items.clear();
        state_->weights.clear();
        state_->weight = 0;
    }

    std::shared_ptr<ChannelState<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto state = std::make_shared<ChannelState<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace room_client
