/*
 * Checks a draft package against its limits and reads the two dependency files out of it. validate
 * goes from the manifest fields to the decoded files, then the assets, and last to the rules that
 * need all paths at once, stopping at the first failure. Files and assets share one set of paths,
 * so a path cannot occur twice across them. The two readers decode their file on demand and do not
 * call validate themselves.
 */
#include <set>
#include <string>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/semver.h"
#include "base/text.h"
#include "protocol/dependencies.h"
#include "protocol/names.h"
#include "protocol/package.h"
#include "protocol/package_limits.h"

namespace protocol {
namespace {

bool is_package_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// The character set alone would let "con" through; is_safe_package_path refuses it as a device
// name, and refuses the empty name too.
bool is_project_name(std::string_view name) {
    if (!is_safe_package_path(name) || name.size() > limits::project_name_bytes) return false;
    for (char c : name)
        if (!is_package_name_char(c)) return false;
    return true;
}

// A bare ".rn" fails because its segment starts with a dot; "a.rn" passes.
bool is_entry_path(std::string_view entry) {
    return is_safe_package_path(entry) && entry.size() >= 3 && entry.ends_with(".rn");
}

// "assets/" alone is refused for its empty last segment. Excluding ".rn" means the entry script
// can never be listed as an asset.
bool is_asset_path(std::string_view path) {
    return is_safe_package_path(path) && path.size() >= 7 && path.starts_with("assets/") && !path.ends_with(".rn");
}

// Some path of the set is a whole-segment leading directory of another.
bool has_path_collision(const std::set<std::string_view>& paths) {
    // With "a" and "a/b.rn" in the set, the slash at 1 yields the prefix "a", which is found, so
    // they collide. "ab" and "a/b.rn" do not, as prefixes end only at slashes.
    for (std::string_view path : paths)
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (paths.contains(path.substr(0, slash))) return true;
    return false;
}

// Returns `absent` only when no file has that name. A file that is present but does not decode, is
// over the limit or does not parse is an error, so a caller can tell broken from missing.
template <typename T>
base::Result<T> read_package_json(const DraftPackage& package, std::string_view file_name, T absent) {
    for (const PackageFile& file : package.files) {
        if (file.path != file_name) continue;
        const std::string bytes = TRY(base::base64_decode(file.data));
        if (bytes.size() > limits::dependency_file_bytes) return base::fail(fmt::format("{} exceeds 64 KiB", file_name));
        auto value = from_json<T>(bytes);
        if (!value) return base::fail(fmt::format("{}: {}", file_name, value.error()));
        return value;
    }
    return absent;
}

}  // namespace

base::Status DraftPackage::validate() const {
    if (!is_project_name(name)) return base::fail("invalid project name");
    if (namespace_ && !is_valid_name(*namespace_)) return base::fail("invalid namespace");
    // The length is tested before parsing, so the parser never gets an overlong text; the client
    // version below follows the same order.
    if (version.size() > limits::version_bytes || !base::SemVer::parse(version))
        return base::fail("use a semantic version such as 0.1.0");
    if (client_version && (client_version->empty() || client_version->size() > limits::requirement_bytes ||
                           !base::VersionReq::parse(*client_version)))
        return base::fail(fmt::format("invalid client version requirement: {}", *client_version));
    if (permissions.size() > limits::permissions || files.empty() ||
        files.size() + assets.size() > limits::entries || !is_entry_path(entry))
        return base::fail("invalid package manifest");

    // The views point into the path strings of this package, which stay unchanged throughout the
    // call.
    std::set<std::string_view> paths;
    uint64_t file_bytes = 0;
    bool entry_found = false;
    for (const PackageFile& file : files) {
        if (!is_safe_package_path(file.path) || !paths.insert(file.path).second)
            return base::fail(fmt::format("unsafe or duplicate package path: {}", file.path));
        // 16 MiB encodes to 22369624 characters and the limit is 22369625, so a file of full size
        // passes and longer text is refused before any memory goes into decoding it.
        if (file.data.size() > limits::file_base64_chars) return base::fail("package exceeds 16 MiB");
        const auto bytes = base::base64_decode(file.data);
        if (!bytes) return base::fail("invalid file encoding");
        // Sums decoded bytes over all files, so the limit holds for the package and not for each
        // file.
        file_bytes += bytes->size();
        if (file_bytes > limits::file_bytes) return base::fail("package exceeds 16 MiB");
        if (file.path == entry) {
            if (bytes->empty() || bytes->size() > limits::entry_bytes || !base::is_valid_utf8(*bytes))
                return base::fail("entry script must contain UTF-8 Rune source, at most 512 KiB");
            entry_found = true;
        }
    }

    uint64_t asset_bytes = 0;
    for (const PackageAsset& asset : assets) {
        if (!is_asset_path(asset.path) || !paths.insert(asset.path).second)
            return base::fail(fmt::format("unsafe, duplicate, or invalid asset path: {}", asset.path));
        if (!is_lower_hex_digest(asset.sha256)) return base::fail(fmt::format("invalid sha256 for asset {}", asset.path));
        // This is the declared size; the package does not contain the asset's bytes, so nothing
        // here compares the two.
        if (asset.size == 0 || asset.size > limits::asset_bytes)
            return base::fail(fmt::format("asset {} exceeds 64 MiB limit", asset.path));
        asset_bytes += asset.size;  // at most 512 assets of 64 MiB each: no overflow
        if (asset_bytes > limits::assets_bytes) return base::fail("package assets exceed 256 MiB");
    }

    // Runs after both loops have filled the set, so that a file named "assets" is caught beside an
    // asset such as "assets/a.png".
    if (has_path_collision(paths)) return base::fail("file/directory path collision");
    if (!entry_found) return base::fail("entry script is missing from package");
    return validate_package_dependencies(*this);
}

base::Result<DependencyLock> read_package_lock(const DraftPackage& package) {
    return read_package_json<DependencyLock>(package, "morvic.lock", DependencyLock{});
}

base::Result<DependencyManifest> read_package_manifest(const DraftPackage& package) {
    return read_package_json<DependencyManifest>(package, "morvic.json", DependencyManifest{});
}

}  // namespace protocol
