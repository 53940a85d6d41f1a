#pragma once
// Superinstructions. A few short sequences that hot numeric loops run over and over (`b.x - c.x`,
// `b.vx -= dx * cm;`, `j += 1;`, the clear before a loop's back edge) are marked by giving
// their first instruction a fused op, which runs the whole sequence in one dispatch.
//
// The sequence keeps all its slots: the instructions after the first stay as they were, so
// code positions, debug entries and budget counts do not change, and a fused op that finds
// anything off its fast path runs as its first instruction alone and lets the rest follow.
// A sequence is fused only when no jump lands inside it. A Jump whose target is a Return
// becomes JumpReturn, which runs that Return without a dispatch of its own, and one whose
// target is a Jump becomes JumpJump, which runs that Jump the same way (ClearJumpJump, a
// ClearJump whose jump is one).
#include <vector>

#include "rune/opcodes.h"
#include "rune/unit.h"

namespace rune {

// Marks the sequences of one function's code; jump targets are positions in `code`, and its
// method sites are indexes into `method_sites`.
void fuse(std::vector<Instruction>& code, const std::vector<MethodSite>& method_sites);

}  // namespace rune
