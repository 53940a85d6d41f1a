#include "cloud/publish/upload_package.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "cloud/publish/ignore_file.h"
#include "cloud/publish/package_checks.h"
#include "mod_runtime/module_scan.h"
#include "protocol/dependencies.h"
#include "protocol/invite.h"
#include "scripting/experiences.h"

namespace cloud::publish {
namespace fs = std::filesystem;
namespace {

// What a folder mod adds to its files: the libraries its scripts import from outside it and
// the experience that describes it.
struct FolderFacts {
    std::set<std::string> libraries;  // "@namespace/name", sorted
    std::optional<scripting::ExperienceInfo> experience;
};

// "@studio/kart" -> "studio"; "@studio" and "kart" have none.
std::optional<std::string> namespace_of(std::string_view name) {
    if (!name.starts_with('@')) return std::nullopt;
    const size_t slash = name.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return std::string(name.substr(1, slash - 1));
}

// Experience names are relative to the mods folder, above a namespace folder when there is one.
fs::path experiences_folder(const fs::path& mod_folder) {
    fs::path parent = mod_folder.parent_path();
    if (parent.filename().native().starts_with('@')) return parent.parent_path();
    return parent;
}

base::Result<std::string> entry_path(const LocalMod& mod) {
    const std::optional<fs::path> rest = path_below(mod.folder, mod.entry);
    if (!rest) return base::fail("prefix not found");
    std::string entry = rest->native();
    if (!base::is_valid_utf8(entry)) return base::fail("Invalid entry path");
    std::replace(entry.begin(), entry.end(), '\\', '/');
    return entry;
}

// Steps of a folder mod before the package is assembled: the folder itself, its files, its
// declared libraries and its entry.
base::Result<FolderFacts> walk_folder(const LocalMod& mod, PackageContents& contents, std::string& entry) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(mod.folder, ec);
    if (ec) return base::fail(ec.message());
    if (fs::is_symlink(status)) return base::fail("Cannot upload a symlinked mod folder");

    const std::vector<std::string> exclusions = TRY(read_ignore_file(mod.folder));
    TRY_VOID(check_package_paths(mod.folder, mod.folder, contents, exclusions));

    FolderFacts facts;
    facts.libraries = mod_runtime::referenced_mods(mod_runtime::package_sources(mod.folder), mod.folder);
    if (!facts.libraries.empty()) {
        (void)fs::symlink_status(mod.folder / "morvic.json", ec);  // only whether it exists
        if (ec)
            return base::fail(
                "Declare external libraries and version requirements in morvic.json, then resolve dependencies "
                "before publishing");
    }
    entry = TRY(entry_path(mod));
    facts.experience = scripting::read_experience_info(experiences_folder(mod.folder), mod.name);
    return facts;
}

// The manifest's requirement, else the experience's, else this app's version or newer. A
// manifest that cannot be read only loses its say.
std::string client_requirement(const protocol::DraftPackage& package,
                               const std::optional<scripting::ExperienceInfo>& experience) {
    if (auto manifest = protocol::read_package_manifest(package); manifest && manifest->client_version)
        return std::move(*manifest->client_version);
    if (experience && !experience->client_version.empty()) return experience->client_version;
    return fmt::format(">={}", protocol::app_version);
}

constexpr auto by_path = [](const auto& a, const auto& b) { return a.path < b.path; };

}  // namespace

base::Result<protocol::DraftPackage> build_upload_package(const LocalMod& mod, std::string name, std::string version,
                                                          std::vector<protocol::Scope> permissions) {
    if (mod.has_unsaved_edits) return base::fail("Save edited files before uploading a draft");
    PackageContents contents;
    std::string entry;
    FolderFacts facts;
    if (mod.is_folder) {
        facts = TRY(walk_folder(mod, contents, entry));
    } else {
        // A lone script is its package's entry whatever its name; nothing beside it counts.
        TRY_VOID(check_package_limits(mod.entry, "mod.rn", contents));
        entry = "mod.rn";
    }
    std::stable_sort(contents.files.begin(), contents.files.end(), by_path);
    std::stable_sort(contents.assets.begin(), contents.assets.end(), by_path);

    if (facts.experience)
        for (protocol::Scope scope : facts.experience->permissions)
            if (std::find(permissions.begin(), permissions.end(), scope) == permissions.end())
                permissions.push_back(scope);
    protocol::sort_scopes(permissions);
    permissions.erase(std::unique(permissions.begin(), permissions.end()), permissions.end());

    protocol::DraftPackage package{
        .name = std::move(name),
        .version = std::move(version),
        .entry = std::move(entry),
        .permissions = std::move(permissions),
        .files = std::move(contents.files),
        .assets = std::move(contents.assets),
        .namespace_ = namespace_of(mod.name),
    };
    const protocol::DependencyLock lock = TRY(protocol::read_package_lock(package));
    if (!lock.packages.empty()) package.dependency_format = 1;
    package.client_version = client_requirement(package, facts.experience);
    TRY_VOID(package.validate());

    // The lock and the library names are those read above: both come from the same package
    // and the same scripts, so reading them twice could only give the same answer.
    for (const std::string& library : facts.libraries)
        if (!lock.packages.contains(library))
            return base::fail(fmt::format("declare and resolve {} in morvic.json before publishing", library));
    return package;
}

bool local_package_hash(const fs::path& folder, std::string_view namespace_, const protocol::Installed& link) {
    const LocalMod mod{
        .name = fmt::format("@{}/{}", namespace_, link.name),
        .folder = folder,
        .entry = folder / base::path_from_utf8(link.entry),
        .is_folder = true,
    };
    auto package = build_upload_package(mod, link.name, link.version, link.permissions);
    if (!package) return false;
    const auto matches = [&] {
        const auto hash = package->content_hash();
        return hash && *hash == link.hash;
    };
    // In this order: as built, without the client requirement, without the namespace, without
    // both. The fields are switched off in place, which spares copying the files.
    const std::optional<std::string> client_version = package->client_version;
    if (matches()) return true;
    package->client_version.reset();
    if (matches()) return true;
    package->client_version = client_version;
    package->namespace_.reset();
    if (matches()) return true;
    package->client_version.reset();
    return matches();
}

}  // namespace cloud::publish
