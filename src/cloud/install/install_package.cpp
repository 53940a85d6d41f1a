/*
 * Turns a downloaded package into an installed mod folder: it checks the package, chooses the
 * folder and gives a fresh staging folder to download_assets, which fills it and moves it into
 * place. The checks on the package come before anything is written, and later steps rely on them,
 * since the namespace and the release id both become parts of folder names. A pinned install gets
 * a folder named for its version, an update takes over its target, and any other install leaves
 * existing files alone. A failure comes back as text.
 */
#include "cloud/install/install_package.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "base/files.h"
#include "base/semver.h"
#include "base/uuid.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/install/download_assets.h"
#include "cloud/mod_link.h"
#include "protocol/invite.h"
#include "protocol/names.h"

namespace cloud::install {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kBuiltInNamespace = "morvic";

// The release's requirement on the app, else the package's; one of only white space is none.
base::Status check_client_requirement(const protocol::DownloadPackage& download) {
    const auto& requirement = download.revision.release.client_version ? download.revision.release.client_version
                                                                        : download.package.client_version;
    if (!requirement) return {};
    const std::string_view trimmed = base::trim_unicode(*requirement);
    if (trimmed.empty()) return {};
    const auto parsed = base::VersionReq::parse(trimmed);
    // A requirement that can't be parsed is refused just like one this app does not meet.
    if (parsed && parsed->matches(*base::SemVer::parse(protocol::app_version))) return {};
    return base::fail(fmt::format("This version of {} requires Morvic {} (this app is {})",
                                  download.revision.release.attribution.mod_id, *requirement, protocol::app_version));
}

// The part of "@namespace/name" between the "@" and the first "/"; empty for any other form.
std::string_view namespace_of(std::string_view mod_id) {
    const size_t slash = mod_id.find('/');
    if (!mod_id.starts_with('@') || slash == std::string_view::npos) return {};
    // For "@anna/tool" the slash is at 5, so four characters from position 1 give "anna".
    return mod_id.substr(1, slash - 1);
}

bool is_default_server(std::string_view server) {
    const auto client = api::normalize_server_url(server, std::nullopt);
    // The server is compared in its normalized form, and a text that can't be normalized counts as
    // not the default.
    return client && client->server == default_server_url();
}

// Built-in mods have rights no other mod has, so only the built-in server may hand them out:
// a server named by a join link could otherwise plant them.
base::Status check_identity(const protocol::ModAttribution& attribution, std::string_view server) {
    const std::string_view namespace_ = namespace_of(attribution.mod_id);
    // The server matters only for the built-in namespace; other namespaces are accepted from any
    // server. The release id must be a UUID because install_folder cuts a folder suffix from it.
    if (!protocol::is_valid_name(namespace_) || !base::is_uuid(attribution.release_id) ||
        (namespace_ == kBuiltInNamespace && !is_default_server(server)))
        return base::fail("Invalid server package identity");
    return {};
}

bool something_at(const fs::path& path) {
    std::error_code ec;
    // The status is that of the entry itself, not of what a link points to, so a dangling link
    // also counts as something there.
    return fs::exists(fs::symlink_status(path, ec));
}

base::Result<fs::path> namespace_folder(const fs::path& mods, std::string_view namespace_) {
    std::error_code ec;
    fs::create_directories(mods, ec);
    if (ec) return base::fail(ec.message());
    fs::path folder = mods / base::path_from_utf8(fmt::format("@{}", namespace_));
    // A link here could carry the install anywhere, so only a real folder will do.
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (fs::exists(status) && !fs::is_directory(status))
        return base::fail("Install namespace must be an ordinary directory");
    // create_directory also returns false, without an error, when the folder already exists, so
    // only a set error code is a failure.
    if (!fs::exists(status) && !fs::create_directory(folder, ec) && ec) return base::fail(ec.message());
    return folder;
}

// The target's parent, taken as written: the same components as the namespace folder.
bool is_in_folder(const fs::path& target, const fs::path& folder) {
    fs::path path = target;
    if (!path.has_filename()) path = path.parent_path();  // a trailing separator
    const fs::path name = path.filename();
    // A last component of "." or ".." would name the namespace folder itself or one above it, not
    // a mod inside it.
    if (name.empty() || name == "." || name == ".." || !path.has_parent_path()) return false;
    // Paths are compared component by component, without touching the disk, so doubled separators
    // make no difference but another spelling of the same folder, such as a relative one, does not
    // match.
    return std::ranges::equal(path.parent_path(), folder);
}

base::Result<fs::path> install_folder(const protocol::DownloadPackage& download, const fs::path& namespace_folder,
                                      const std::optional<fs::path>& target, bool pin) {
    const protocol::DraftPackage& package = download.package;
    // The pin is looked at before the target, so a pinned install given a target still gets its
    // own folder and leaves the target in place.
    if (pin)
        return namespace_folder /
               base::path_from_utf8(fmt::format("{}-{}", package.name, replace_chars(package.version, '.', '+', '-')));
    if (target) {
        if (!is_in_folder(*target, namespace_folder)) return base::fail("Update target is outside its namespace");
        return *target;
    }
    fs::path folder = namespace_folder / base::path_from_utf8(package.name);
    if (!something_at(folder)) return folder;
    const std::string_view release_id = download.revision.release.attribution.release_id;
    // The plain name is taken, so the version and the start of the release id are added: "tool"
    // 1.2.0 with an id starting 1f2e3d4c becomes "tool-1.2.0-1f2e3d4c". This name may be taken
    // too, which install_package checks.
    return namespace_folder /
           base::path_from_utf8(fmt::format("{}-{}-{}", package.name, package.version, release_id.substr(0, 8)));
}

}  // namespace

base::Result<fs::path> install_package(const fs::path& mods, std::string_view server, protocol::DownloadPackage download,
                                       const std::optional<fs::path>& target, bool pin,
                                       const std::vector<DependencyArtifact>& artifacts) {
    bool pinned = pin;
    // An update keeps the pinned state recorded in the target's link, so updating a pinned copy
    // writes a link that is still pinned.
    if (!pin && target)
        if (const auto link = read_mod_link(*target)) pinned = link->pinned;

    const protocol::DraftPackage& package = download.package;
    const protocol::ModAttribution& attribution = download.revision.release.attribution;
    TRY_VOID(package.validate());
    TRY_VOID(check_client_requirement(download));
    // The hash is worked out again from the package received, so contents that differ from what
    // the revision states stop here, before any folder is created.
    if (TRY(package.content_hash()) != attribution.content_hash || package.version != attribution.version)
        return base::fail("Downloaded package does not match its revision hash");
    TRY_VOID(check_identity(attribution, server));

    const fs::path namespace_path = TRY(namespace_folder(mods, namespace_of(attribution.mod_id)));
    fs::path folder = TRY(install_folder(download, namespace_path, target, pin));
    // Only an update replaces what is there; any other install leaves existing files alone.
    const bool replacing = target && !pin;
    // Reached by a second pinned install of the same version, or by a plain install whose longer
    // fallback name is also taken.
    if (!replacing && something_at(folder))
        return base::fail("This revision is already installed; existing files were left in place");

    // Staging sits inside the mods folder so that the finished copy can be renamed into place; the
    // random name keeps installs apart.
    const fs::path staging = mods / fmt::format(".cloud-install-{}", base::random_uuid_v4());
    std::error_code ec;
    // The folder has to be newly made, because download_assets expects it empty. An existing
    // folder gives false with no error code, hence the text supplied here.
    if (!fs::create_directory(staging, ec)) return base::fail(ec ? ec.message() : "File exists");
    // The target is passed even for a pinned install, where it is not replaced but can still
    // supply assets whose digests match. The struct holds references to the download and the
    // artifacts, which outlive this call.
    auto installed = download_assets({.download = download,
                                      .staging = staging,
                                      .target = target,
                                      .artifacts = artifacts,
                                      .server = std::string(server),
                                      .pinned = pinned,
                                      .mods = mods,
                                      .install_folder = std::move(folder)});
    if (!installed) fs::remove_all(staging, ec);  // a staging folder left behind harms nothing
    return installed;
}

}  // namespace cloud::install
