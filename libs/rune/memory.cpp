#include "rune/memory.h"

#include <cstdlib>

#include <fmt/format.h>

#include "rune/error.h"
#include "rune/value.h"

namespace rune::memory {

constinit thread_local int64_t detail::used = 0;
constinit thread_local int64_t detail::limit = kUnlimited;
constinit thread_local uint8_t detail::stops = 0;

std::string limit_message() {
    return fmt::format("Out of memory: script values exceeded the limit of `{}` bytes", detail::limit);
}

VmError take_breach() {
    detail::stops &= ~detail::kBreached;
    return VmError{ErrorKind::OutOfMemory, limit_message(), {}, {}};
}

std::expected<Charge, std::string> Charge::reserve(uint64_t bytes) {
    Charge out;
    if (!limited()) return out;
    if (detail::used > detail::limit || !fits(bytes)) return std::unexpected(limit_message());
    charge(static_cast<int64_t>(bytes));
    out.bytes_ = bytes;
    return out;
}

Scope::Scope(int64_t bytes, int64_t already_used)
    : previous_limit_(detail::limit),
      previous_used_(detail::used),
      previous_breached_(breached()),
      start_(already_used) {
    detail::limit = bytes;
    detail::used = already_used;
    detail::stops &= ~detail::kBreached;
}

Scope::~Scope() {
    int64_t kept = detail::used - start_;
    detail::limit = previous_limit_;
    detail::used = previous_used_;
    detail::stops = previous_breached_ ? (detail::stops | detail::kBreached) : (detail::stops & ~detail::kBreached);
    charge(kept);
}

}  // namespace rune::memory

namespace rune {

namespace {

// What a thread keeps between frees is plain data: containers are also freed while the thread's
// own thread-locals are destroyed (a context held by one), after which a vector would be
// written when already freed. One guard, made on the first keeping, gives it all back at the
// thread's end, and from then on nothing more is kept.
// 0: nothing kept yet; 1: kept, given back at the thread's end; 2: the thread is ending.
constinit thread_local uint8_t keep_state = 0;

// Objects whose count fell to zero while another was being destroyed wait here, so that a long
// chain is freed in a loop, not by a recursion as deep as the chain. Its room is kept for the
// next free.
constinit thread_local Heap** pending = nullptr;
constinit thread_local uint32_t pending_count = 0;
constinit thread_local uint32_t pending_room = 0;
constinit thread_local bool freeing = false;

void release_pending_room() {
    std::free(pending);
    pending = nullptr;
    pending_room = 0;
}

struct ThreadEnd {
    ~ThreadEnd() {
        keep_state = 2;
        release_pending_room();
    }
};

__attribute__((noinline)) bool start_keeping() {
    if (keep_state == 2) return false;
    thread_local ThreadEnd end;
    (void)end;
    keep_state = 1;
    return true;
}

// False when there is no room to be had; the caller then frees the object at once.
__attribute__((noinline)) bool grow_pending() {
    if (keep_state == 0) start_keeping();
    const uint32_t room = pending_room == 0 ? 64 : pending_room * 2;
    if (room < pending_room) return false;
    auto* grown = static_cast<Heap**>(std::realloc(pending, room * sizeof(Heap*)));
    if (!grown) return false;
    pending = grown;
    pending_room = room;
    return true;
}

}  // namespace

void Heap::destroy(Heap* p) noexcept {
    if (freeing) {
        if (pending_count < pending_room || grow_pending()) {
            pending[pending_count++] = p;
            return;
        }
        free_object(p);  // no room: this one by recursion
        return;
    }
    freeing = true;
    free_object(p);
    while (pending_count > 0) free_object(pending[--pending_count]);
    freeing = false;
    if (keep_state == 2) release_pending_room();
}

void memory::ready_thread() {
    if (keep_state == 0) start_keeping();
}

}  // namespace rune
