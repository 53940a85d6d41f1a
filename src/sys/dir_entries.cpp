/*
 * Lists one folder, telling folders and links apart with as few status calls as the file system
 * allows. read_dir_names does the reading, and read_dir_entries builds full paths and printable
 * names from its result.
 */
#include "sys/dir_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/text.h"

namespace sys {

base::Result<std::vector<DirName>> read_dir_names(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return base::fail(std::strerror(errno));
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed on its
    // own.
    const int fd = ::dirfd(dir);
    std::vector<DirName> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) break;  // the end, or an entry that cannot be read: the rest is left out
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        DirName found{std::string(name), entry->d_type == DT_DIR, entry->d_type == DT_LNK};
        struct stat info {};
        // Some file systems give no type. The link itself is examined here, so that the next step
        // can still tell it is one.
        if (entry->d_type == DT_UNKNOWN && ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.is_link = S_ISLNK(info.st_mode);
            found.is_folder = S_ISDIR(info.st_mode);
        }
        // This call follows the link; one that leads nowhere counts as no folder but stays in the
        // list.
        if (found.is_link) found.is_folder = ::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        names.push_back(std::move(found));
    }
    ::closedir(dir);
    return names;
}

base::Result<std::vector<DirEntry>> read_dir_entries(const std::filesystem::path& folder) {
    std::vector<DirName> names = TRY(read_dir_names(folder));
    std::vector<DirEntry> entries;
    entries.reserve(names.size());
    for (DirName& found : names) {
        std::string name = base::to_valid_utf8(found.name);
        // The path keeps the raw bytes, since a converted name might not open the file.
        entries.push_back({folder / found.name, std::move(name), found.is_folder, found.is_link});
    }
    return entries;
}

}  // namespace sys
