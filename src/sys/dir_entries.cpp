#include "sys/dir_entries.h"

#include "base/text.h"

namespace sys {

base::Result<std::vector<DirEntry>> read_dir_entries(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return base::fail(ec.message());
    std::vector<DirEntry> entries;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code kind_ec;
        const bool is_folder = std::filesystem::is_directory(it->path(), kind_ec);
        entries.push_back({it->path(), base::to_valid_utf8(it->path().filename().native()), is_folder});
    }
    return entries;
}

}  // namespace sys
