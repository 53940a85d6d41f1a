#include "rune/memory.h"

#include <algorithm>

#include <fmt/format.h>

#include "rune/error.h"
#include "rune/value.h"

namespace rune::memory {

thread_local int64_t detail::used = 0;
thread_local int64_t detail::limit = kUnlimited;
thread_local bool detail::breached = false;

VmError take_breach() {
    detail::breached = false;
    return VmError{ErrorKind::OutOfMemory,
                   fmt::format("Out of memory: script values exceeded the limit of `{}` bytes", detail::limit), {}, {}};
}

Scope::Scope(int64_t bytes)
    : previous_limit_(detail::limit), previous_used_(detail::used), previous_breached_(detail::breached) {
    detail::limit = bytes;
    detail::used = 0;
    detail::breached = false;
}

Scope::~Scope() {
    int64_t kept = detail::used;
    detail::limit = previous_limit_;
    detail::used = previous_used_;
    detail::breached = previous_breached_;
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

void Heap::measure() {
    auto now = static_cast<uint32_t>(std::min<size_t>(buffer_bytes(), UINT32_MAX));
    memory::charge(static_cast<int64_t>(now) - static_cast<int64_t>(measured));
    measured = now;
}

}  // namespace rune
