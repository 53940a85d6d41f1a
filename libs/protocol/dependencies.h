#pragma once
// The dependency part of a mod's manifest and the lock that pins each dependency.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "protocol/json.h"
#include "protocol/revision.h"

namespace protocol {

struct DependencyManifest {
    std::optional<std::string> version;         // the mod's own version
    std::optional<std::string> client_version;  // a requirement on the app
    std::optional<uint32_t> api_version;
    std::optional<uint32_t> room_api_version;
    std::map<std::string, std::string> dependencies;  // "@namespace/name" -> requirement

    base::Status validate() const;
    bool operator==(const DependencyManifest&) const = default;
};

struct LockedDependency {
    std::string version;  // the exact version of the pinned release
    std::string project;
    std::string release;
    std::string hash;  // the package's content hash; also names its cache file

    // Whether the locked version meets `requirement`; false when either does not parse.
    bool satisfies(std::string_view requirement) const;
    bool operator==(const LockedDependency&) const = default;
};

struct DependencyLock {
    uint32_t version = 1;
    std::map<std::string, LockedDependency> packages;
    bool operator==(const DependencyLock&) const = default;
};

// The text of `morvic.lock`: indented by two spaces, entries in ascending byte order.
std::string write_lock(const DependencyLock& lock);

// The lock (format 1, no packages, when absent) and the manifest (empty when absent)
// carried inside a package as "morvic.lock" and "morvic.json".
base::Result<DependencyLock> read_package_lock(const DraftPackage& package);
base::Result<DependencyManifest> read_package_manifest(const DraftPackage& package);

// The package's manifest and lock checked against each other and its files.
base::Status validate_package_dependencies(const DraftPackage& package);

// Whether a downloaded package is exactly the release and content that `locked` pins for
// the dependency `name` (as written in the lock), and passes validation.
base::Status verify_locked_package(const LockedDependency& locked, std::string_view name,
                                   const DownloadPackage& download);

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::DependencyManifest> {
    using R = DependencyManifest;
    static constexpr std::string_view name = "DependencyManifest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        optional_default("version", &R::version), optional_default("client_version", &R::client_version),
        optional_default("api_version", &R::api_version), optional_default("room_api_version", &R::room_api_version),
        defaulted("dependencies", &R::dependencies));
};

template <>
struct protocol::json::RecordTraits<protocol::LockedDependency> {
    using R = LockedDependency;
    static constexpr std::string_view name = "LockedDependency";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("version", &R::version), required("project", &R::project),
                                                   required("release", &R::release), required("hash", &R::hash));
};

template <>
struct protocol::json::RecordTraits<protocol::DependencyLock> {
    using R = DependencyLock;
    static constexpr std::string_view name = "DependencyLock";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("version", &R::version), required("packages", &R::packages));
};
