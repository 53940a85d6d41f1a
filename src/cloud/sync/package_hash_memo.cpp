/*
 * Answers whether a mod folder still matches the upload its link describes, rebuilding the package
 * only when the folder may have changed. A call first stamps every entry below the folder, then
 * compares stamps, namespace and link with the answer kept for that folder; any difference leads
 * to a fresh hash that replaces the kept answer.
 */
#include "cloud/sync/package_hash_memo.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "cloud/publish/upload_package.h"

namespace cloud::sync {
namespace fs = std::filesystem;

namespace {

std::optional<PackageHashMemo::FileStamp> stamp_of(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    // Widened to 64 bits before multiplying, so 2 s and 5 ns become 2'000'000'005 without
    // overflowing.
    const auto nanoseconds = [](const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return PackageHashMemo::FileStamp{path.native(), std::uintmax_t(info.st_size), nanoseconds(info.st_mtim),
                                      nanoseconds(info.st_ctim), std::uint64_t(info.st_ino)};
}

// Every entry below the folder, links not followed; none when any of it cannot be read, so an
// answer is only ever kept for a folder seen whole.
std::optional<std::vector<PackageHashMemo::FileStamp>> stamps_of(const fs::path& folder) {
    // Kept in the order the iterator gives. A changed order compares as different and costs one
    // rebuild, never a stale answer.
    std::vector<PackageHashMemo::FileStamp> stamps;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::optional<PackageHashMemo::FileStamp> stamp = stamp_of(it->path());
        if (!stamp) return std::nullopt;
        stamps.push_back(std::move(*stamp));
    }
    // A failed increment also ends the loop, so the error has to be looked at here to tell a
    // broken walk from a finished one.
    if (error) return std::nullopt;
    return stamps;
}

}  // namespace

bool PackageHashMemo::matches(const fs::path& folder, std::string_view namespace_, const protocol::Installed& link) {
    std::optional<std::vector<FileStamp>> stamps = stamps_of(folder);
    if (!stamps) {
        // Without a full set of stamps nothing could vouch for the old answer later, so it is
        // dropped and this one is not stored.
        answers_.erase(folder);
        return publish::local_package_hash(folder, namespace_, link);
    }
    const auto known = answers_.find(folder);
    if (known != answers_.end() && known->second.namespace_ == namespace_ && known->second.link == link &&
        known->second.stamps == *stamps)
        return known->second.matches;
    // The stamps were taken before this read. A write that lands during the hashing leaves the
    // stored stamps outdated, so the next call hashes again.
    const bool answer = publish::local_package_hash(folder, namespace_, link);
    answers_[folder] = Answer{std::string(namespace_), link, std::move(*stamps), answer};
    return answer;
}

}  // namespace cloud::sync
