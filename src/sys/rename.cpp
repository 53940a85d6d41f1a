#include "sys/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>

namespace sys {

base::Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The check and the move are one system call, so there is no gap for another writer.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return base::fail(std::strerror(errno));
    return {};
}

}  // namespace sys
