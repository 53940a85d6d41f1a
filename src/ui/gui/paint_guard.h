#pragma once
// The toolkit's memory while the work of one mod is painted (its screen, its tool panel).
// Every allocation the toolkit makes goes through one allocator, which never hands the toolkit
// a null pointer: while a guard is open on the thread it counts what the toolkit's memory
// grows by, and an allocation that would take that growth past the guard's allowance is
// refused before it is made, as is one the system cannot make. Either way the painting stops
// with an exception, which the guard catches; it then puts the toolkit back as it was when the
// guard opened, so the rest of the frame (the other mods, the app) goes on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

namespace ui::gui {

// Routes the toolkit's allocations through the counting allocator. It runs before the program's
// first toolkit context is made (at start-up, and again by every GuiContext, which is free);
// a block the toolkit got elsewhere must never come back to it.
void install_toolkit_allocator();

// What an allocation refused for a guard's allowance throws.
class AllocationRefused : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "the toolkit's memory passed the painting's allowance"; }
};

// Allocations up to this size are never refused for an allowance (only when the system cannot
// make them), so that the toolkit's small bookkeeping (a window's creation, an id pushed) is not
// cut off half-way; they still count, and a growth that ends past the allowance is reported.
inline constexpr std::size_t kSmallAllocation = std::size_t{64} << 10;
inline constexpr std::int64_t kNoAllowance = INT64_MAX;

enum class PaintOutcome : std::uint8_t {
    Painted,
    PastAllowance,  // refused for the allowance, or ended past it through small allocations
    OutOfMemory,    // an allocation failed (the toolkit's or any other in the painting)
};

struct GuardedPaint {
    PaintOutcome outcome = PaintOutcome::Painted;
    std::int64_t grown = 0;  // net bytes the toolkit's memory grew by while painting
};

// Runs `paint`, inside a toolkit frame, with the toolkit's growth held to `allowance` bytes
// (kNoAllowance: only what the system cannot make is refused). When the painting stops on a
// std::bad_alloc (any, not only the toolkit's) or another exception, the windows it began are
// ended and draw nothing this frame (their memory is given back), what it drew in the window
// current at the start is cut back, the toolkit's stacks (ids, colours, style values, fonts,
// groups, tables) are popped back to where they were, and an active widget it held is let go;
// any exception but std::bad_alloc is then thrown on. Guards nest: an inner one counts in the
// outer one's growth too.
GuardedPaint paint_guarded(std::int64_t allowance, const std::function<void()>& paint);

// What the toolkit's memory grew by on this thread since the innermost open guard began (0
// without one): for tests and for a caller that reports the growth.
std::int64_t guarded_growth();

}  // namespace ui::gui
