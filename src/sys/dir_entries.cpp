#include "sys/dir_entries.h"

#include <string>
#include <string_view>

#include "base/text.h"

namespace sys {

base::Result<std::vector<DirEntry>> read_dir_entries(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return base::fail(ec.message());
    std::vector<DirEntry> entries;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        // The listing's own file types: only a link, or a system that gives none, costs a stat.
        std::error_code kind_ec;
        const bool is_folder = it->is_directory(kind_ec);
        const bool is_link = it->is_symlink(kind_ec);
        // The name is the text after the path's last separator: cutting it out costs less than
        // taking the path apart, which adds up over thousands of entries.
        const std::string& path = it->path().native();
        const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
        entries.push_back({it->path(), base::to_valid_utf8(name), is_folder, is_link});
    }
    return entries;
}

}  // namespace sys
