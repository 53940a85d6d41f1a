/*
 * Keeps, for each thread, the containers its walks are inside, and builds the error for a walk
 * that went too deep. Construction pushes and destruction pops the last entry, so ValueWalks must
 * end in the reverse order of their creation, as scoped locals do.
 */
#include "rune/value_walk.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace rune {
namespace {
thread_local std::vector<const Heap*> path;  // the containers the walks stand in, outermost first
}

ValueWalk::ValueWalk(const Heap* container) {
    path.push_back(container);
    // The new container is already counted: the 1000th level is allowed and the 1001st is too
    // deep.
    too_deep_ = path.size() > kMaxValueDepth;
}

ValueWalk::~ValueWalk() { path.pop_back(); }

VmError ValueWalk::error(std::string_view verb) {
    // Looks at the innermost kMaxValueDepth entries, in a copy so that sorting leaves the path in
    // order. Call it while the walk is still open, since destruction removes entries.
    std::vector<const Heap*> seen(path.end() - static_cast<std::ptrdiff_t>(std::min(path.size(), kMaxValueDepth)),
                                  path.end());
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        return VmError{ErrorKind::Other, fmt::format("cannot {} a value that contains itself", verb), {}, {}};
    return VmError{ErrorKind::Other, fmt::format("cannot {} values nested deeper than {} levels", verb, kMaxValueDepth),
                   {}, {}};
}

}  // namespace rune
