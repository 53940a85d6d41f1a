/*
 * Builds the stamp from separate metadata queries, returning nothing as soon as one fails.
 */
#include "base/file_stamp.h"

#include <system_error>

namespace base {

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    std::error_code error;
    // A failed status reports a non-regular type, so this test covers errors too.
    if (!std::filesystem::is_regular_file(std::filesystem::status(path, error))) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return FileStamp{size, modified};
}

}  // namespace base
