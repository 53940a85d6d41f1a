/*
 * Holds the rules that tie a manifest, a lock and packages together. validate_package_dependencies
 * looks at a package from inside: it reads the manifest and the lock, checks each by itself, then
 * the lock against the package's files and the manifest against the lock. verify_locked_package
 * looks at a download from outside and compares it with one lock entry. The first failure ends a
 * check and is returned as its error.
 */
#include <fmt/format.h>

#include "base/semver.h"
#include "protocol/dependencies.h"
#include "protocol/names.h"
#include "protocol/package_limits.h"

namespace protocol {
namespace {

bool parses_as_requirement(std::string_view text) { return base::VersionReq::parse(text).has_value(); }

// Accepts a single path segment: "abc" can pass, "a/b" cannot.
bool is_identifier(std::string_view text) {
    return is_safe_package_path(text) && text.find('/') == std::string_view::npos;
}

bool is_well_formed(const LockedDependency& locked) {
    return base::SemVer::parse(locked.version) && is_hex_digest(locked.hash) && is_identifier(locked.project) &&
           is_identifier(locked.release);
}

}  // namespace

bool LockedDependency::satisfies(std::string_view requirement) const {
    const auto req = base::VersionReq::parse(requirement);
    const auto locked = base::SemVer::parse(version);
    return req && locked && req->matches(*locked);
}

base::Status DependencyManifest::validate() const {
    if (version && !base::SemVer::parse(*version)) return base::fail(fmt::format("invalid version: {}", *version));
    // The length is tested before parsing, so an overlong text never reaches the parser. An empty
    // requirement is refused here explicitly; for the dependencies below, that is left to the
    // parser.
    if (client_version && (client_version->empty() || client_version->size() > limits::requirement_bytes ||
                           !parses_as_requirement(*client_version)))
        return base::fail(fmt::format("invalid client version requirement: {}", *client_version));
    // Leaving the number out is allowed; only an explicit 0 is refused.
    if (api_version && *api_version < 1) return base::fail("invalid api_version: must be >= 1");
    if (room_api_version && *room_api_version < 1) return base::fail("invalid room_api_version: must be >= 1");
    if (dependencies.size() > limits::dependencies) return base::fail("too many dependencies");
    for (const auto& [name, requirement] : dependencies) {
        TRY(parse_dependency_name(name));
        if (requirement.size() > limits::requirement_bytes || !parses_as_requirement(requirement))
            return base::fail(fmt::format("invalid version requirement for {}: {}", name, requirement));
    }
    return {};
}

base::Status validate_package_dependencies(const DraftPackage& package) {
    const DependencyManifest manifest = TRY(read_package_manifest(package));
    TRY_VOID(manifest.validate());
    const DependencyLock lock = TRY(read_package_lock(package));
    // A format that is given must be 1, and it may be left out only while the lock is empty. A
    // lock with one package and no format fails; an empty lock with no format passes.
    if ((package.dependency_format && *package.dependency_format != 1) ||
        (!lock.packages.empty() && !package.dependency_format))
        return base::fail("unsupported or missing dependency package format");
    if (lock.packages.size() > limits::locked_packages || lock.version != 1)
        return base::fail("unsupported or oversized dependency lock");
    for (const auto& [name, locked] : lock.packages) {
        const std::string_view module_path = TRY(parse_dependency_name(name));
        if (!is_well_formed(locked)) return base::fail(fmt::format("invalid locked dependency: {}", name));
        // For a module path a/b this refuses a/b.rn and a/b/c.rn. The slash at the end of the
        // folder lets a/bc.rn through, since that is a different module.
        const std::string script = fmt::format("{}.rn", module_path);
        const std::string folder = fmt::format("{}/", module_path);
        for (const PackageFile& file : package.files)
            if (file.path == script || file.path.starts_with(folder))
                return base::fail(fmt::format("{} must be referenced, not bundled into the game", name));
    }
    // Checked in one direction only: each dependency in the manifest needs a lock entry that meets
    // it, but the lock may hold packages the manifest does not name.
    for (const auto& [name, requirement] : manifest.dependencies) {
        const auto locked = lock.packages.find(name);
        if (locked == lock.packages.end() || !locked->second.satisfies(requirement))
            return base::fail(
                fmt::format("{} ({}) needs a matching locked release; resolve dependencies first", name, requirement));
    }
    return {};
}

base::Status verify_locked_package(const LockedDependency& locked, std::string_view name,
                                   const DownloadPackage& download) {
    // The version and hash in the attribution are what the release says of itself, so the version
    // is also compared with the package's own.
    const ModAttribution& attribution = download.revision.release.attribution;
    const bool same_release = attribution.mod_id == name && attribution.release_id == locked.release &&
                              download.revision.project_id == locked.project && attribution.version == locked.version &&
                              download.package.version == locked.version && attribution.content_hash == locked.hash;
    const auto mismatch = [&] {
        return base::fail(fmt::format("dependency {} does not match its locked release and content hash", name));
    };
    if (!same_release) return mismatch();
    // Recomputed from the content, because the comparison above covers only the stated hash. It
    // comes second so that a download for another release is turned away without hashing.
    if (TRY(download.package.content_hash()) != locked.hash) return mismatch();
    return download.package.validate();
}

std::string write_lock(const DependencyLock& lock) { return to_indented_json(lock); }

}  // namespace protocol
