#include "base/files.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "base/text.h"

namespace base {

Result<std::FILE*> open_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        if (folder) return fail(std::strerror(EISDIR));
        return fail(info.st_mode == 0 ? std::strerror(error) : "not a regular file");
    }
    // Reads of a regular file never block; clearing the flag keeps stdio's reads plain.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error));
    }
    return file;
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(TRY(open_regular_file(path)), &std::fclose);
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) == 0 && std::uint64_t(info.st_size) > max_bytes)
        return fail(fmt::format("larger than the {} byte limit", max_bytes));
    std::string content;
    content.reserve(std::size_t(info.st_size));
    char buffer[65536];
    size_t got;
    // The size is checked again while reading, for a file that grows meanwhile.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (content.size() + got > max_bytes) return fail(fmt::format("larger than the {} byte limit", max_bytes));
        content.append(buffer, got);
    }
    if (std::ferror(file.get())) return fail(std::strerror(errno));
    return content;
}

namespace {

// Writes the whole content into `file_path`; errors name `shown_path`, the file the caller meant.
// `opened` tells whether the file could be opened at all.
Status write_whole(const std::filesystem::path& file_path, const std::filesystem::path& shown_path,
                   std::string_view content, const char* mode = "wb", bool* opened = nullptr) {
    std::FILE* file = std::fopen(file_path.c_str(), mode);
    if (!file) return fail(fmt::format("Could not write {}: {}", path_to_utf8(shown_path), std::strerror(errno)));
    if (opened) *opened = true;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        return fail(fmt::format("Could not write {}: {}", path_to_utf8(shown_path), std::strerror(write_errno)));
    return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view content) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += fmt::format(".tmp-{}-{}", ::getpid(), counter++);
    if (auto written = write_whole(temp, path, content); !written) {
        std::remove(temp.c_str());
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

Status write_file_direct(const std::filesystem::path& path, std::string_view content) {
    return write_whole(path, path, content);
}

Status write_file_new(const std::filesystem::path& path, std::string_view content) {
    // "x" opens with O_EXCL: the creation itself is the check.
    bool created = false;
    const Status written = write_whole(path, path, content, "wbx", &created);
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

}  // namespace base
