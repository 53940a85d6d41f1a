#include "sys/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sys {

base::Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The check and the move are one system call, so there is no gap for another writer.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return base::fail(std::strerror(errno));
    return {};
}

base::Result<std::filesystem::path> set_aside(const std::filesystem::path& file) {
    for (unsigned n = 0;; ++n) {
        std::filesystem::path aside = file;
        aside += n == 0 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno != EEXIST) return base::fail(std::strerror(errno));
    }
}

}  // namespace sys
