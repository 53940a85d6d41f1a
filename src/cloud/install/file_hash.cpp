#include "cloud/install/file_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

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

}  // namespace

base::Result<FileHash> hash_file(const std::filesystem::path& file) {
    const ReadOnlyFile in(file);
    if (!in.is_open()) return system_failure();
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
    return FileHash{digest.finish_hex(), size};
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
