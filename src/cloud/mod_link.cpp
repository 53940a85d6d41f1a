#include "cloud/mod_link.h"

namespace cloud {

std::optional<protocol::Installed> read_mod_link(const std::filesystem::path& folder) {
    auto link = protocol::read_link_file(folder / protocol::link_file_name);
    if (!link) return std::nullopt;
    return std::move(*link);
}

std::optional<protocol::Installed> find_mod_link(const std::filesystem::path& path,
                                                 const std::optional<std::string>& account) {
    constexpr int kFolders = 8;  // the parent and seven ancestors
    std::filesystem::path folder = path.parent_path();
    for (int i = 0; i < kFolders && !folder.empty(); ++i) {
        if (auto link = read_mod_link(folder)) {
            if (link->visibility == protocol::Visibility::Draft || link->publisher.empty() ||
                (account && link->publisher == *account) || !link->license)
                return std::nullopt;
            return link;
        }
        std::filesystem::path up = folder.parent_path();
        if (up == folder) break;
        folder = std::move(up);
    }
    return std::nullopt;
}

}  // namespace cloud
