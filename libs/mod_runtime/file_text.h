#pragma once
// Reading a mod's files with the system's reason for a failure, which reaches the user.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mod_runtime {

// A source file past this is refused before it is read: compiling it would hold the app for
// seconds and take gigabytes.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{1} << 20;

// Fails with "stream did not contain valid UTF-8" when the bytes are not UTF-8.
base::Result<std::string> utf8_text(std::string bytes);
// A script file of at most kMaxSourceBytes, as UTF-8 text.
base::Result<std::string> read_text(const std::filesystem::path& path);

bool is_existing_file(const std::filesystem::path& path);

}  // namespace mod_runtime
