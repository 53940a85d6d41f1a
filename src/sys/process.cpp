/*
 * Reads the executable's path from the /proc/self/exe link and variables from the C environment; a
 * failed lookup gives an empty result.
 */
#include "sys/process.h"

#include <cstdlib>

#include "base/text.h"

namespace sys {

std::optional<std::filesystem::path> executable_path() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path;
}

void attach_parent_console() {}

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable is null, so it must be ruled out before its text is checked.
    if (!value || !base::is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace sys
