#pragma once
// Publishing a build of the app itself: the upload and release bodies, the upload grant
// and the published release, which the update check also reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/json.h"

namespace protocol {

struct ClientUploadRequest {
    std::string version;
    std::string filename;
    uint64_t size = 0;
    std::string sha256;
    std::optional<std::string> notes;  // written as null when none
};

// A release by link (a build hosted elsewhere) has no upload: `filename` is
// "morvic-{platform}-{version}", `size` 0 and `sha256` and `object_key` empty.
struct ClientReleaseRequest {
    std::string version;
    std::string filename;
    uint64_t size = 0;
    std::string sha256;
    std::optional<std::string> notes;
    std::string object_key;
    std::string public_url;
};

// `upload_url` is a presigned credential: used for the one PUT, never shown, logged or kept.
struct ClientUploadGrant {
    std::string upload_url;
    std::string object_key;
    std::string public_url;
    uint64_t expires_in_secs = 0;
    bool operator==(const ClientUploadGrant&) const = default;
};

struct ClientRelease {
    std::string platform;
    std::string version;
    std::string filename;
    uint64_t size = 0;
    std::string sha256;
    std::optional<std::string> notes;
    std::string url;
    int64_t published_at = 0;

    // An update only when the version, trimmed, parses and is above `app_version`.
    bool is_update_over(std::string_view app_version) const;
    bool operator==(const ClientRelease&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ClientUploadRequest> {
    using R = ClientUploadRequest;
    static constexpr std::string_view name = "ClientUploadRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("version", &R::version), required("filename", &R::filename), required("size", &R::size),
                        required("sha256", &R::sha256), optional("notes", &R::notes));
};

template <>
struct RecordTraits<ClientReleaseRequest> {
    using R = ClientReleaseRequest;
    static constexpr std::string_view name = "ClientReleaseRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("version", &R::version), required("filename", &R::filename), required("size", &R::size),
                        required("sha256", &R::sha256), optional("notes", &R::notes),
                        required("object_key", &R::object_key), required("public_url", &R::public_url));
};

template <>
struct RecordTraits<ClientUploadGrant> {
    using R = ClientUploadGrant;
    static constexpr std::string_view name = "ClientUploadGrant";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("upload_url", &R::upload_url), required("object_key", &R::object_key),
                        required("public_url", &R::public_url), required("expires_in_secs", &R::expires_in_secs));
};

template <>
struct RecordTraits<ClientRelease> {
    using R = ClientRelease;
    static constexpr std::string_view name = "ClientRelease";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("platform", &R::platform), required("version", &R::version), required("filename", &R::filename),
        required("size", &R::size), required("sha256", &R::sha256), optional_default("notes", &R::notes),
        required("url", &R::url), required("published_at", &R::published_at));
};

}  // namespace protocol::json
