#include "mod_runtime/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/text.h"

namespace mod_runtime {

base::Result<std::string> read_bytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return base::fail(std::strerror(errno));
    std::string content;
    std::error_code ec;
    if (const auto size = std::filesystem::file_size(path, ec); !ec) content.reserve(size);
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, got);
    // A folder opens like a file and only fails on reading.
    if (std::ferror(file.get())) return base::fail(std::strerror(errno));
    return content;
}

base::Result<std::string> utf8_text(std::string bytes) {
    if (!base::is_valid_utf8(bytes)) return base::fail("stream did not contain valid UTF-8");
    return bytes;
}

base::Result<std::string> read_text(const std::filesystem::path& path) { return utf8_text(TRY(read_bytes(path))); }

bool is_existing_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace mod_runtime
