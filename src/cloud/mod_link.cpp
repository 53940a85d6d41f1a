/*
 * Finds out from files on disk which published mod a path belongs to and which version a local mod
 * has. Both searches rest on read_mod_link: one calls it on folder after folder going up, the
 * other asks it before trying further sources. Read and parse errors end as an empty optional, so
 * a caller cannot tell a broken file from a missing one.
 */
#include "cloud/mod_link.h"

#include "base/files.h"
#include "base/text.h"
#include "protocol/json.h"
#include "scripting/experiences.h"

namespace cloud {
namespace {

// The one member of morvic.json that a local version is read from; the rest is ignored.
struct ManifestVersion {
    std::optional<std::string> version;
};

}  // namespace
}  // namespace cloud

// Has to stand before the first from_json<ManifestVersion> below, and outside namespace cloud
// because it specialises a template of another namespace.
template <>
struct protocol::json::RecordTraits<cloud::ManifestVersion> {
    using R = cloud::ManifestVersion;
    static constexpr std::string_view name = "ManifestVersion";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(optional_default("version", &R::version));
};

namespace cloud {

std::filesystem::path mod_link_file_name(const publish::LocalMod& mod) {
    return mod.is_folder ? protocol::link_file_path(mod.folder, true) : protocol::link_file_path(mod.entry, false);
}

std::optional<protocol::Installed> read_mod_link(const std::filesystem::path& folder) {
    auto link = protocol::read_link_file(folder / protocol::link_file_name);
    if (!link) return std::nullopt;
    return std::move(*link);
}

std::optional<protocol::Installed> find_mod_link(const std::filesystem::path& path,
                                                 const std::optional<std::string>& account) {
    constexpr int kFolders = 8;  // the parent and seven ancestors
    // Starts above `path` itself: "mods/tool/mod.rn" begins at "mods/tool", but "mods/tool" begins
    // at "mods", so a folder's own link is not read.
    std::filesystem::path folder = path.parent_path();
    for (int i = 0; i < kFolders && !folder.empty(); ++i) {
        if (auto link = read_mod_link(folder)) {
            // The nearest readable link settles the answer: when it is ruled out the search ends,
            // and no link further up is tried. Without an `account`, the user's own link cannot be
            // recognised here.
            if (link->visibility == protocol::Visibility::Draft || link->publisher.empty() ||
                (account && link->publisher == *account) || !link->license)
                return std::nullopt;
            return link;
        }
        std::filesystem::path up = folder.parent_path();
        // A root folder is its own parent; without this the same folder would be read until the
        // count ran out.
        if (up == folder) break;
        folder = std::move(up);
    }
    return std::nullopt;
}

std::optional<std::string> local_mod_version(const std::filesystem::path& mods, std::string_view name) {
    const std::filesystem::path folder = mods / base::path_from_utf8(name);
    // A readable link decides at once, whereas an experience with an empty version lets the search
    // go on to morvic.json.
    if (auto link = read_mod_link(folder)) return std::move(link->version);
    if (auto experience = scripting::read_experience_info(mods, name); experience && !experience->version.empty())
        return std::move(experience->version);
    const auto bytes = base::read_file(folder / "morvic.json");
    // The record reader would also take an array for its fields in order; only an object counts.
    if (!bytes || !base::trim_ascii(*bytes).starts_with('{')) return std::nullopt;
    const auto manifest = protocol::from_json<ManifestVersion>(*bytes);
    if (!manifest || !manifest->version) return std::nullopt;
    // A view into `manifest`, so the result is copied into a string before returning.
    const std::string_view version = base::trim_unicode(*manifest->version);
    if (version.empty()) return std::nullopt;
    return std::string(version);
}

std::optional<std::filesystem::path> mods_folder(const std::filesystem::path& path) {
    // A bare file name has no parent and gives none; "a/mod.rn" looks for "a/mods".
    if (!path.has_parent_path()) return std::nullopt;
    std::filesystem::path mods = path.parent_path() / "mods";
    std::error_code ec;
    if (!std::filesystem::is_directory(mods, ec)) return std::nullopt;
    return mods;
}

}  // namespace cloud
