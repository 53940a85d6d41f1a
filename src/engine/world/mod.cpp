/*
 * Rebuilds a relative path name by name, so "a//./b/" becomes "a/b", and refuses the whole text at
 * the first "..".
 */
#include "engine/world/mod.h"

#include "base/text.h"

namespace engine::world {

std::optional<std::filesystem::path> clean_relative_path(std::string_view text) {
    if (text.empty() || text.find_first_of("\\:") != std::string_view::npos || text.starts_with('/'))
        return std::nullopt;
    std::filesystem::path out;
    for (std::string_view part : base::split(text, '/')) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        // Going through u8string makes the bytes count as UTF-8 whatever the platform's narrow
        // encoding is.
        out /= std::filesystem::path(std::u8string(part.begin(), part.end()));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace engine::world
