#pragma once
// Stored revisions of a project, their file lists, and a revision with its whole package.
#include <cstdint>
#include <string>

#include "protocol/account.h"
#include "protocol/json.h"
#include "protocol/package.h"
#include "protocol/release.h"

namespace protocol {

struct DraftRevision {
    std::string project_id;
    ModRelease release;
    Account uploaded_by;
    std::string entry;
    bool operator==(const DraftRevision&) const = default;
};

struct RevisionFile {
    std::string path;
    std::string hash;  // SHA-256 of the file's bytes, lowercase hex
    uint64_t size = 0;
    bool operator==(const RevisionFile&) const = default;
};

// What the server hands out for a download, and what a dependency cache file holds.
struct DownloadPackage {
    DraftRevision revision;
    DraftPackage package;
    bool operator==(const DownloadPackage&) const = default;
};

}  // namespace protocol

template <>
struct protocol::json::RecordTraits<protocol::DraftRevision> {
    using R = DraftRevision;
    static constexpr std::string_view name = "DraftRevision";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("project_id", &R::project_id),
                                                   required("release", &R::release),
                                                   required("uploaded_by", &R::uploaded_by), required("entry", &R::entry));
};

template <>
struct protocol::json::RecordTraits<protocol::RevisionFile> {
    using R = RevisionFile;
    static constexpr std::string_view name = "RevisionFile";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("path", &R::path), required("hash", &R::hash), required("size", &R::size));
};

template <>
struct protocol::json::RecordTraits<protocol::DownloadPackage> {
    using R = DownloadPackage;
    static constexpr std::string_view name = "DownloadPackage";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("revision", &R::revision), required("package", &R::package));
};
