#pragma once
// Script calls of the running app run in slices of instructions; the wall clock is read only
// when a slice is used up, so a call that finishes within one slice never reads it.
#include <chrono>
#include <expected>

#include "rune/vm.h"
#include "scripting/script_error.h"

namespace scripting {

inline constexpr int64_t kSliceInstructions = 5'000'000;
// Bytes one mod's script values may hold at once, in the app and in each test of a test run.
inline constexpr int64_t kModMemoryBudget = int64_t{1} << 30;

// Runs a prepared call to its end, or stops it with a TimeLimitError at the first slice
// boundary at or after `limit` since `start`.
std::expected<rune::Value, CallError> run_with_time_limit(std::expected<rune::Execution, rune::VmError> call,
                                                          std::chrono::steady_clock::time_point start,
                                                          std::chrono::steady_clock::duration limit);

}  // namespace scripting
