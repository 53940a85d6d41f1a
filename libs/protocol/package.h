#pragma once
// A package: a mod's name, version, entry script, permissions, its text files inline as
// Base64 and its binary assets by digest and size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/sha256.h"
#include "protocol/enums.h"
#include "protocol/json.h"

namespace protocol {

// SHA-256 of any bytes as 64 lowercase hex digits (assets are checked with it).
using base::sha256_hex;

struct PackageFile {
    std::string path;
    std::string data;  // the file's bytes in Base64
    bool operator==(const PackageFile&) const = default;
};

struct PackageAsset {
    std::string path;
    std::string sha256;  // 64 lowercase hex digits
    uint64_t size = 0;
    std::string url;  // where the bytes can be fetched; not part of the content
    bool operator==(const PackageAsset&) const = default;
};

struct DraftPackage {
    std::optional<uint32_t> dependency_format{};
    std::optional<std::string> client_version{};
    std::string name{};
    std::string version{};
    std::string entry{};
    std::vector<Scope> permissions{};
    std::vector<PackageFile> files{};
    std::vector<PackageAsset> assets{};
    std::optional<std::string> namespace_{};  // without '@'

    // Every limit a package must keep, checked in order; the first broken one's message.
    base::Status validate() const;
    // SHA-256 over "morvic-package-v2", a zero byte and the package's canonical JSON.
    base::Result<std::string> content_hash() const;
    bool operator==(const DraftPackage&) const = default;
};

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::PackageFile> {
    using R = PackageFile;
    static constexpr std::string_view name = "PackageFile";
    static constexpr bool reject_unknown = true;
    static constexpr auto fields = std::make_tuple(required("path", &R::path), required("data", &R::data));
};

template <>
struct protocol::json::RecordTraits<protocol::PackageAsset> {
    using R = PackageAsset;
    static constexpr std::string_view name = "PackageAsset";
    static constexpr bool reject_unknown = true;
    static constexpr auto fields = std::make_tuple(required("path", &R::path), required("sha256", &R::sha256),
                                                   required("size", &R::size),
                                                   defaulted("url", &R::url, Omit::when_empty));
};

template <>
struct protocol::json::RecordTraits<protocol::DraftPackage> {
    using R = DraftPackage;
    static constexpr std::string_view name = "DraftPackage";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        optional_default("dependency_format", &R::dependency_format, Omit::when_none),
        optional_default("client_version", &R::client_version, Omit::when_none), required("name", &R::name),
        required("version", &R::version), required("entry", &R::entry), required("permissions", &R::permissions),
        required("files", &R::files), defaulted("assets", &R::assets, Omit::when_empty),
        optional_default("namespace", &R::namespace_, Omit::when_none));
};
