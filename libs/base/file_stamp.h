#pragma once
// What tells one version of a file from another without reading it: its size and its last
// modification time. Files that are replaced by a rename, as every atomic writer here does,
// get a new stamp with each version.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace base {

struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at `path` (links followed); none for anything else or when
// its metadata cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace base
