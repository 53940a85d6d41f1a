#include "rune/memory.h"

#include <fmt/format.h>

#include "rune/error.h"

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
