#include "rune/memory.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "rune/budget.h"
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

void* Heap::operator new(size_t bytes) {
    memory::charge(static_cast<int64_t>(bytes));
    return ::operator new(bytes);
}

void Heap::operator delete(void* p, size_t bytes) {
    memory::charge(-static_cast<int64_t>(bytes));
    ::operator delete(p, bytes);
}

void Heap::destroy(Heap* p) noexcept {
    thread_local std::vector<Heap*> pending;
    thread_local bool freeing = false;
    if (freeing) {
        pending.push_back(p);
        return;
    }
    freeing = true;
    delete p;
    while (!pending.empty()) {
        Heap* next = pending.back();
        pending.pop_back();
        delete next;
    }
    freeing = false;
}

void Heap::measure() {
    auto now = static_cast<uint32_t>(std::min<size_t>(buffer_bytes(), UINT32_MAX));
    const int64_t grown = static_cast<int64_t>(now) - static_cast<int64_t>(measured);
    memory::charge(grown);
    // Filling a grown buffer is work that no instruction shows (a native that copies a
    // megabyte): it costs one instruction per 64 bytes, so a loop around it runs out of its
    // slice, and meets its time limit, as soon as a loop of plain instructions would.
    if (grown > 0 && budget::detail::counter != budget::kUnlimited) budget::detail::counter -= grown / 64;
    measured = now;
}

}  // namespace rune
