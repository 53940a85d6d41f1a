/*
 * Picks the unit by size; whole KB round down, so 2047 gives "1 KB" and 1572864 gives "1.5 MB".
 */
#include "cloud/publish/size_text.h"

#include <fmt/format.h>

namespace cloud::publish {

std::string size_text(std::uint64_t size) {
    if (size < 1024) return fmt::format("{} bytes", size);
    if (size < 1024 * 1024) return fmt::format("{} KB", size / 1024);
    return fmt::format("{:.1f} MB", double(size) / (1024.0 * 1024.0));
}

}  // namespace cloud::publish
