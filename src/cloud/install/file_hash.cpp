#include "cloud/install/file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "base/sha256.h"

namespace cloud::install {
namespace {

constexpr size_t piece_bytes = 64 * 1024;

// One open file, closed when it goes out of scope.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Bytes read into `buffer` (0 at the end of the file), or -1 with errno set.
    ssize_t read(char* buffer, size_t size) const {
        ssize_t got;
        do got = ::read(fd_, buffer, size);
        while (got < 0 && errno == EINTR);
        return got;
    }

private:
    int fd_;
};

std::unexpected<std::string> system_failure() { return base::fail(std::strerror(errno)); }

// What tells one version of a file from another: any write changes the change time, and a
// replaced file has another inode.
struct FileVersion {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    bool operator==(const FileVersion& other) const {
        const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == other.device && inode == other.inode && size == other.size &&
               same(modified, other.modified) && same(changed, other.changed);
    }
};

std::optional<FileVersion> version_of(const ReadOnlyFile& in) {
    struct stat info {};
    if (::fstat(in.fd(), &info) != 0) return std::nullopt;
    return FileVersion{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// The digests of files hashed before, so the sync scan and a repeated upload rehash only what
// changed. Shared by the UI thread and the jobs' workers; emptied when it grows past its bound.
class HashMemo {
public:
    std::optional<FileHash> find(const FileVersion& version) {
        const std::lock_guard lock(mutex_);
        const auto it = hashes_.find({version.device, version.inode});
        if (it == hashes_.end() || !(it->second.first == version)) return std::nullopt;
        return it->second.second;
    }
    void keep(const FileVersion& version, const FileHash& hash) {
        const std::lock_guard lock(mutex_);
        if (hashes_.size() >= kMaxEntries) hashes_.clear();
        hashes_.insert_or_assign({version.device, version.inode}, std::pair(version, hash));
    }

private:
    static constexpr std::size_t kMaxEntries = 65536;
    std::mutex mutex_;
    std::map<std::pair<dev_t, ino_t>, std::pair<FileVersion, FileHash>> hashes_;
};

HashMemo& hash_memo() {
    static HashMemo memo;
    return memo;
}

}  // namespace

base::Result<FileHash> hash_file(const std::filesystem::path& file) {
    const ReadOnlyFile in(file);
    if (!in.is_open()) return system_failure();
    const std::optional<FileVersion> before = version_of(in);
    if (before)
        if (std::optional<FileHash> known = hash_memo().find(*before)) return std::move(*known);
    std::string piece(piece_bytes, '\0');
    base::Sha256 digest;
    uint64_t size = 0;
    for (;;) {
        const ssize_t got = in.read(piece.data(), piece.size());
        if (got < 0) return system_failure();
        if (got == 0) break;
        if (size > std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(got))
            return base::fail("Asset too large");
        size += static_cast<uint64_t>(got);
        digest.update(std::string_view(piece.data(), static_cast<size_t>(got)));
    }
    FileHash hash{digest.finish_hex(), size};
    // Kept only when nothing wrote to the file while it was read.
    if (before && version_of(in) == before) hash_memo().keep(*before, hash);
    return hash;
}

base::Result<std::string> read_file_up_to(const std::filesystem::path& file, uint64_t limit) {
    const ReadOnlyFile in(file);
    if (!in.is_open()) return system_failure();
    std::string bytes;
    std::error_code ec;
    if (const uintmax_t size = std::filesystem::file_size(file, ec); !ec) bytes.reserve(std::min<uintmax_t>(size, limit));
    while (bytes.size() < limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(piece_bytes, limit - bytes.size()));
        const size_t old_size = bytes.size();
        bytes.resize(old_size + want);
        const ssize_t got = in.read(bytes.data() + old_size, want);
        if (got < 0) return system_failure();
        bytes.resize(old_size + static_cast<size_t>(got));
        if (got == 0) break;
    }
    return bytes;
}

}  // namespace cloud::install
