#pragma once
// Reading a mod's files with the system's reason for a failure, which reaches the user.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mod_runtime {

// Fails with "stream did not contain valid UTF-8" when the bytes are not UTF-8.
base::Result<std::string> utf8_text(std::string bytes);
base::Result<std::string> read_text(const std::filesystem::path& path);

bool is_existing_file(const std::filesystem::path& path);

}  // namespace mod_runtime
