#include "base/files.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "base/file_status.h"
#include "base/text.h"

namespace base {

namespace {

// A descriptor of a regular file, closed with the value.
class RegularFile {
public:
    explicit RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    RegularFile(RegularFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    RegularFile(const RegularFile&) = delete;
    ~RegularFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    std::uint64_t size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

// `status`, when given, receives the opened file's status, whatever it is.
Result<RegularFile> open_regular(const char* path, int extra_flags = 0, struct stat* status = nullptr) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; reads of a
    // regular file never block, so the flag changes nothing for them.
    if (status) *status = {};
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extra_flags);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    const int error = errno;
    if (status && stated) *status = info;
    RegularFile file(fd, stated ? std::uint64_t(info.st_size) : 0);
    if (!stated) return fail(std::strerror(error));
    if (S_ISDIR(info.st_mode)) return fail(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    return file;
}

std::string over_limit(std::size_t max_bytes) { return fmt::format("larger than the {} byte limit", max_bytes); }

Result<std::string> read_whole(const RegularFile& file, std::size_t max_bytes) {
    if (file.size() > max_bytes) return fail(over_limit(max_bytes));
    // One byte more than the size, so that the end shows without another buffer; a file that
    // grows meanwhile is read on, within the limit. A regular file gives less than asked (up
    // to the most one read moves) only at its end, so a short read ends the reading without
    // one more call.
    constexpr std::size_t kMostOneRead = 0x7ffff000;
    std::string content(std::size_t(file.size()) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == content.size()) content.resize(content.size() * 2);
        const std::size_t asked = std::min(content.size() - have, kMostOneRead);
        const ssize_t got = ::read(file.fd(), content.data() + have, asked);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(std::strerror(errno));
        have += std::size_t(got);
        if (have > max_bytes) return fail(over_limit(max_bytes));
        if (std::size_t(got) < asked) break;
    }
    content.resize(have);
    return content;
}

}  // namespace

Result<std::FILE*> open_regular_file(const std::filesystem::path& path) {
    RegularFile file = TRY(open_regular(path.c_str()));
    std::FILE* stream = ::fdopen(file.fd(), "rb");
    if (!stream) return fail(std::strerror(errno));
    file.release();
    return stream;
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    return read_whole(TRY(open_regular(path.c_str())), max_bytes);
}

Result<std::string> read_file_with_status(const char* path, struct stat& status, std::size_t max_bytes) {
    return read_whole(TRY(open_regular(path, 0, &status)), max_bytes);
}

Result<std::string> read_file_not_followed(const std::filesystem::path& path, std::size_t max_bytes) {
    return read_whole(TRY(open_regular(path.c_str(), O_NOFOLLOW)), max_bytes);
}

namespace {

// How write_whole opens the file it writes.
enum class Creation { Replace, New };

// Writes the whole content into `file_path`; errors name `shown_path`, the file the caller meant.
// A link at `file_path` is refused ("Too many levels of symbolic links"), never written
// through, and so is anything but a regular file. With Creation::New the file must not exist
// yet. `created` tells whether a new file was made.
Status write_whole(const std::filesystem::path& file_path, const std::filesystem::path& shown_path,
                   std::string_view content, Creation creation, bool* created = nullptr) {
    const auto failure = [&](int error) {
        return fail(fmt::format("Could not write {}: {}", path_to_utf8(shown_path), std::strerror(error)));
    };
    // Not truncated on opening: a FIFO or a device found there is left as it was. Without
    // O_NONBLOCK, opening a FIFO would wait for a reader that may never come.
    const int flags =
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (creation == Creation::New ? O_EXCL : 0);
    const int fd = ::open(file_path.c_str(), flags, 0644);
    if (fd < 0) return failure(errno);
    RegularFile file(fd, 0);
    if (created) *created = creation == Creation::New;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return failure(errno);
    if (S_ISDIR(info.st_mode)) return failure(EISDIR);
    if (!S_ISREG(info.st_mode))
        return fail(fmt::format("Could not write {}: not a regular file", path_to_utf8(shown_path)));
    if (creation == Creation::Replace && ::ftruncate(fd, 0) != 0) return failure(errno);
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return failure(wrote < 0 ? errno : EIO);
        done += std::size_t(wrote);
    }
    if (::close(file.release()) != 0) return failure(errno);
    return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp;
    // A new file: whatever stands at the temporary name (a link planted there) is never written
    // through. One left there by an earlier process of the same id is passed over.
    for (int tries = 0;; ++tries) {
        temp = path;
        temp += fmt::format(".tmp-{}-{}", ::getpid(), counter++);
        bool created = false;
        Status written = write_whole(temp, path, content, Creation::New, &created);
        if (written) break;
        if (created) std::remove(temp.c_str());
        std::error_code ignored;
        if (created || tries == 8 || !std::filesystem::exists(std::filesystem::symlink_status(temp, ignored)))
            return written;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return fail(fmt::format("Could not write {}: {}", path_to_utf8(path), ec.message()));
    }
    return {};
}

std::string write_error_reason(std::string_view error, const std::filesystem::path& path) {
    const std::string prefix = fmt::format("Could not write {}: ", path_to_utf8(path));
    if (error.starts_with(prefix)) error.remove_prefix(prefix.size());
    return std::string(error);
}

Status write_file_direct(const std::filesystem::path& path, std::string_view content) {
    return write_whole(path, path, content, Creation::Replace);
}

Status write_file_new(const std::filesystem::path& path, std::string_view content) {
    // O_EXCL: the creation itself is the check.
    bool created = false;
    const Status written = write_whole(path, path, content, Creation::New, &created);
    if (!written && created) std::remove(path.c_str());
    return written;
}

Status write_file_creating_folders(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return write_file_atomic(path, content);
}

std::string path_to_utf8(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool passes_through_link(const std::filesystem::path& root, const std::filesystem::path& relative) {
    std::filesystem::path at = root;
    for (const std::filesystem::path& part : relative) {
        if (part.empty() || part == ".") continue;
        at /= part;
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::symlink_status(at, error);
        if (std::filesystem::is_symlink(status)) return true;
        if (error || !std::filesystem::exists(status)) return false;
    }
    return false;
}

}  // namespace base
