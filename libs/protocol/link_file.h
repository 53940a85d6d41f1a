#pragma once
// The link between a local mod copy and the server, project and release it came from, kept
// in the mod's ".morvic-cloud.json". The file is the client's own; it never travels.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/revision.h"

namespace protocol {

struct Installed {
    Visibility visibility = Visibility::Public;
    std::string entry{};
    std::string hash{};      // content hash of the package the copy holds
    std::string project{};
    std::string revision{};  // the release's release_id
    std::string name{};
    std::string version{};
    std::vector<Scope> permissions{};
    std::string server{};    // the server URL in use when the link was written
    bool pinned = false;
    std::string publisher{};  // account id
    std::optional<License> license{};
    std::optional<std::string> client_version{};
    bool operator==(const Installed&) const = default;
};

inline constexpr std::string_view link_file_name = ".morvic-cloud.json";

// The error of writing over a link file that is a symbolic link.
inline constexpr std::string_view symlinked_link_file = "refused to replace a symlinked local status file";

// ".morvic-cloud.json" inside a mod folder; ".{name}.morvic-cloud.json" beside a single
// script file.
std::filesystem::path link_file_path(const std::filesystem::path& mod, bool is_folder);

// The link recorded for a release of `package`, installed or just uploaded; the client
// version is the release's, else the package's.
Installed installed_from(const DraftRevision& revision, const DraftPackage& package, std::string server, bool pinned);

// Callers treat every failure as a copy without a link. A link file that is a symbolic link,
// or anything but a regular file, is refused rather than followed, so a planted link cannot
// lend a copy another copy's record.
base::Result<Installed> read_link_file(const std::filesystem::path& path);

// Compact JSON, written through a temporary sibling and a rename so that a crash never
// leaves half a link. A link file that is a symbolic link is refused (symlinked_link_file)
// rather than replaced, so a planted link cannot redirect the write.
base::Status write_link_file(const std::filesystem::path& path, const Installed& installed);

// The pin switch of an installed folder: only `pinned` changes.
base::Status set_pinned(const std::filesystem::path& folder, bool pinned);

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::Installed> {
    using R = Installed;
    static constexpr std::string_view name = "Installed";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("visibility", &R::visibility), required("entry", &R::entry), required("hash", &R::hash),
        required("project", &R::project), required("revision", &R::revision), required("name", &R::name),
        required("version", &R::version), required("permissions", &R::permissions), required("server", &R::server),
        defaulted("pinned", &R::pinned), defaulted("publisher", &R::publisher), optional_default("license", &R::license),
        optional_default("client_version", &R::client_version, Omit::when_none));
};
