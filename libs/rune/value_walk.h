#pragma once
// The depth bound of walks into values that recurse on the native stack (comparing, hashing,
// Debug text). A value nested past kMaxValueDepth, or one that contains itself (which a walk
// would follow without end), stops the walk with an error instead of overflowing the stack.
// The walks of one thread share the count, so a native comparison that calls back into a
// script and compares again cannot restart it.
#include <cstddef>
#include <string_view>

#include "rune/error.h"

namespace rune {

struct Heap;

inline constexpr size_t kMaxValueDepth = 1000;

// One level of a walk: entered for each container the walk goes into, left on destruction.
class ValueWalk {
public:
    explicit ValueWalk(const Heap* container);
    ~ValueWalk();
    ValueWalk(const ValueWalk&) = delete;
    ValueWalk& operator=(const ValueWalk&) = delete;

    bool too_deep() const { return too_deep_; }
    // "cannot compare a value that contains itself" when a container on the walk's path
    // appears on it twice, else "cannot compare values nested deeper than 1000 levels";
    // `verb` is what the walk does.
    static VmError error(std::string_view verb);

private:
    bool too_deep_;
};

}  // namespace rune
