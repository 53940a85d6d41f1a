#pragma once
// The one line of English that a failed call into a mod becomes in the log and the error
// panel: a file and line in front when the failing instruction is known, and engine messages
// that puzzle mod authors reworded.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "mod_runtime/error_location.h"
#include "rune/error.h"
#include "rune/source.h"

namespace scripting {

// A call stopped at its wall-clock limit; told apart from other errors by its type.
struct TimeLimitError {
    bool has_location = false;
    uint32_t source = 0;    // the engine's source index
    uint64_t position = 0;  // byte offset into that source
};

// Why a call failed: the wall clock, the engine, or a text of the host's own.
using CallError = std::variant<TimeLimitError, rune::VmError, std::string>;

std::string report_script_error(const CallError& error, uint64_t limit_seconds, const rune::Sources* sources,
                                const std::filesystem::path& entry_file, bool is_folder);

// The engine message reworded; unchanged when no rule applies.
std::string describe_script_error(std::string_view message, const std::filesystem::path& entry_file,
                                  bool is_folder);

// "file:line: " with the file name alone, or "?" when there is none.
std::string error_location_prefix(const mod_runtime::SourceLocation& location);

}  // namespace scripting
