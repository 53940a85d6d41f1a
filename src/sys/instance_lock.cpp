#include "sys/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "sys/data_files.h"

namespace sys {

namespace {

// A descriptor of the regular file at `file` (never a link's target), or -1 with errno set.
int open_lock_file(const std::filesystem::path& file) {
    // Read only: locking needs no more, so a file left by another user (a start under sudo)
    // still serves. O_NONBLOCK: a FIFO standing there fails the check below instead of waiting.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
    ::close(fd);
    errno = EINVAL;
    return -1;
}

}  // namespace

InstanceLock InstanceLock::take(const std::filesystem::path& file) {
    InstanceLock lock;
    lock.fd_ = open_lock_file(file);
    if (lock.fd_ < 0 && errno != ENOENT && errno != ENOTDIR) {
        set_aside_unread(file.parent_path(), file,
                         errno == EINVAL ? "not a regular file" : std::strerror(errno));
        lock.fd_ = open_lock_file(file);
    }
    if (lock.fd_ < 0) {
        lock.failure_ = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return lock;
    }
    if (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(std::exchange(lock.fd_, -1));
        lock.held_elsewhere_ = true;
    }
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_elsewhere_(other.held_elsewhere_), failure_(std::move(other.failure_)) {}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace sys
