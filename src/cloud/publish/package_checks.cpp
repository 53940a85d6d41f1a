/*
 * Gathers a mod folder's files into one `PackageContents`, which the recursive walk passes down so
 * that the limits apply to the whole package and not to each folder. The walk settles whether an
 * entry belongs in the package at all, then hands each file to the limit check, which sorts it by
 * package path into hashed assets or Base64 files. Failures are returned at once through every
 * level of the walk.
 */
#include "cloud/publish/package_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/base64.h"
#include "base/text.h"
#include "cloud/install/file_hash.h"
#include "cloud/publish/ignore_file.h"
#include "protocol/names.h"
#include "protocol/package_limits.h"

namespace cloud::publish {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t max_u64 = std::numeric_limits<uint64_t>::max();

// "assets/kart.png" is an asset; "assets/init.rn" and "src/assets/kart.png" are inline files.
bool is_asset(std::string_view package_path) {
    return package_path.starts_with("assets/") && !package_path.ends_with(".rn");
}

std::unexpected<std::string> unsupported(std::string_view package_path) {
    return base::fail(fmt::format("Unsupported package path: {}", package_path));
}

base::Status add_asset(const fs::path& file, uint64_t size, std::string package_path, PackageContents& contents) {
    if (size == 0) return base::fail(fmt::format("Asset file is empty: {}", package_path));
    if (size > protocol::limits::asset_bytes)
        return base::fail(fmt::format("Asset {} exceeds 64 MiB limit", package_path));
    install::FileHash hash = TRY(install::hash_file(file));
    // Counted before the comparison: the file hashed may have grown since its size was read.
    if (contents.asset_bytes > max_u64 - hash.size) return base::fail("Package assets too large");
    contents.asset_bytes += hash.size;
    if (contents.asset_bytes > protocol::limits::assets_bytes) return base::fail("Package assets exceed 256 MiB limit");
    contents.assets.push_back({std::move(package_path), std::move(hash.sha256), hash.size, {}});
    return {};
}

base::Status add_file(const fs::path& file, uint64_t size, std::string package_path, PackageContents& contents) {
    constexpr uint64_t limit = protocol::limits::file_bytes;
    if (size > limit)
        return base::fail(fmt::format("File {} exceeds 16 MiB (move large binary assets into assets/)", package_path));
    // One byte past the limit is enough to tell that a file grew beyond it.
    const std::string bytes = TRY(install::read_file_up_to(file, limit + 1));
    if (contents.file_bytes > max_u64 - bytes.size()) return base::fail("Package too large");
    contents.file_bytes += bytes.size();
    // The limit for one file is also the limit for all inline files together: 10 MiB followed by 7
    // MiB fails here, though each file passes alone.
    if (contents.file_bytes > limit)
        return base::fail("Package scripts/files exceed 16 MiB (move large binary assets into assets/)");
    contents.files.push_back({std::move(package_path), base::base64_encode(bytes)});
    return {};
}

}  // namespace

// "/mods/kart/" and "/mods/kart/src/a.rn" give "src/a.rn", while "/mods/kart2" is not below that
// root, as a plain string prefix would claim. Equal paths give an empty path, not none. The
// comparison is purely lexical: links and ".." are not resolved.
std::optional<fs::path> path_below(const fs::path& root, const fs::path& path) {
    auto part = path.begin();
    for (const fs::path& root_part : root) {
        if (root_part.empty()) continue;  // a trailing separator
        if (part == path.end() || *part != root_part) return std::nullopt;
        ++part;
    }
    fs::path rest;
    for (; part != path.end(); ++part) rest /= *part;
    return rest;
}

base::Status check_package_paths(const fs::path& root, const fs::path& start, PackageContents& contents,
                                 std::span<const std::string> exclusions) {
    std::error_code ec;
    for (fs::directory_iterator entry(start, ec), end;; entry.increment(ec)) {
        // Must come before the end test: an iterator that failed to open or advance equals the
        // end, so an unreadable folder would pass for an empty one.
        if (ec) return base::fail(ec.message());
        if (entry == end) break;
        const fs::path& path = entry->path();
        if (path.filename().native().starts_with('.')) continue;

        const std::optional<fs::path> rest = path_below(root, path);
        if (!rest) return base::fail("prefix not found");
        std::string package_path = rest->native();
        if (!base::is_valid_utf8(package_path)) return base::fail("Paths must be UTF-8");
        // Exclusions are matched byte for byte with '/' as the folder separator, so this has to
        // precede them.
        std::replace(package_path.begin(), package_path.end(), '\\', '/');
        // Before every other rule, so an excluded folder is never entered and an excluded bad
        // name never reported.
        if (is_excluded(package_path, exclusions)) continue;
        if (!protocol::is_safe_package_path(package_path)) return unsupported(package_path);

        // Looks at the entry itself without following a link, so a linked folder is refused here
        // instead of being walked.
        const fs::file_status status = fs::symlink_status(path, ec);
        if (ec) return base::fail(ec.message());
        if (fs::is_symlink(status)) return base::fail(fmt::format("Remove symlink before uploading: {}", package_path));
        if (fs::is_directory(status))
            TRY_VOID(check_package_paths(root, path, contents, exclusions));
        else
            TRY_VOID(check_package_limits(path, std::move(package_path), contents));
    }
    return {};
}

// Repeats the walk's path and type checks because a single-file mod comes here directly, without a
// walk.
base::Status check_package_limits(const fs::path& file, std::string package_path, PackageContents& contents) {
    if (!protocol::is_safe_package_path(package_path)) return unsupported(package_path);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec) return base::fail(ec.message());
    if (!fs::is_regular_file(status)) return base::fail("Packages cannot include symlinks or special files");
    // The file at hand is not counted yet, hence ">=": a package already at the limit takes no
    // more. Files and assets share the one count.
    if (contents.files.size() + contents.assets.size() >= protocol::limits::entries)
        return base::fail("Package exceeds its file limit");
    const uint64_t size = fs::file_size(file, ec);
    if (ec) return base::fail(ec.message());
    if (is_asset(package_path)) return add_asset(file, size, std::move(package_path), contents);
    return add_file(file, size, std::move(package_path), contents);
}

}  // namespace cloud::publish
