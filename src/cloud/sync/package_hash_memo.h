#pragma once
// The answers of local_package_hash for the sync scan, which asks them for every linked mod on
// each scan inside a frame: building a package reads every byte of the mod, so an answer is
// kept until any file of the folder differs in path, size, modification or change time, or
// inode (the change time also catches a write whose tool put the old modification time back).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/link_file.h"

namespace cloud::sync {

class PackageHashMemo {
public:
    // local_package_hash(folder, namespace_, link), answered from the memo while nothing in
    // the folder changed.
    bool matches(const std::filesystem::path& folder, std::string_view namespace_, const protocol::Installed& link);

    struct FileStamp {
        std::string path;
        std::uintmax_t size = 0;
        std::int64_t modified = 0, changed = 0;  // nanoseconds
        std::uint64_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    struct Answer {
        std::string namespace_;
        protocol::Installed link;
        std::vector<FileStamp> stamps;
        bool matches = false;
    };
    std::map<std::filesystem::path, Answer> answers_;
};

}  // namespace cloud::sync
