#pragma once
// Turning a place in a build's code into the file and line shown to the user.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "rune/error.h"
#include "rune/source.h"

namespace mod_runtime {

struct SourceLocation {
    std::optional<std::filesystem::path> path;  // absent for a source without a file
    uint32_t line = 0;                          // 1-based
    bool operator==(const SourceLocation&) const = default;
};

// Where a run-time error was raised: the innermost place it records, if the build has a debug
// entry for it and the entry names one of `sources`.
std::optional<SourceLocation> error_location(const rune::VmError& error, const rune::Sources& sources);

// The source `index` and the 1-based line holding `offset`; nothing when there is no such source.
std::optional<SourceLocation> instruction_location(size_t index, uint32_t offset, const rune::Sources& sources);

}  // namespace mod_runtime
