/*
 * Pairs each plain struct with a RecordTraits specialization whose `fields` tuple ties every JSON
 * key to a member pointer. A caller fills in the struct and hands it to the shared writer, which
 * learns the keys and the handling of absent values from the traits alone. The structs therefore
 * hold no JSON code, and their member names may differ from the keys. Adding a member to a struct
 * compiles without an entry in `fields`, so the two have to be changed together.
 */
#pragma once
// Request bodies sent to the server, declared like every other record so that one writer
// serves them all (protocol::serialize). Absent optional members are left out unless the
// body names them with null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/package.h"
#include "protocol/release.h"

namespace protocol {

// Nested in ReleaseRequest::publish. A default value is already Public with the PlayOnly license,
// so a caller who wants narrower visibility has to set it, while `rights` and `rules` start false
// and must be turned on explicitly.
struct PublishSettings {
    Visibility visibility = Visibility::Public;
    std::vector<std::string> groups;
    License license = License::PlayOnly;
    ContentTags tags;
    bool rights = false;
    bool rules = false;
};

// POST /projects/{}/release: a new revision, optionally built on `base` and published at once.
struct ReleaseRequest {
    std::string name{};
    std::string version{};
    std::string entry{};
    std::vector<Scope> permissions{};
    // The underscore is there because `namespace` is a C++ keyword; the traits below write the key
    // as "namespace".
    std::optional<std::string> namespace_{};
    std::optional<std::string> client_version{};
    std::vector<PackageFile> files{};
    std::vector<PackageAsset> assets{};
    // Gives `kept` its meaning. If the base holds two files and one of them changed, `files`
    // carries the changed one and `kept` names the other.
    std::optional<std::string> base{};
    std::vector<std::string> kept{};  // unchanged against `base`, so not repeated in `files`
    std::optional<std::string> changelog{};
    // Presence is the switch: with no value the key is left out of the body altogether, so there
    // is no separate flag that could contradict the settings.
    std::optional<PublishSettings> publish{};
};

struct PresignAssetItem {
    std::string sha256;
    uint64_t size = 0;
};

// Wraps the list in an object, so the body is {"assets": [...]} and not a bare array.
struct PresignAssetsRequest {
    std::vector<PresignAssetItem> assets;
};

struct NameRequest {
    std::string name;
};

struct NamespaceTokenRequest {
    std::string namespace_;
    std::string label;
    std::optional<uint32_t> expires_in_days;
};

// Both answers start false, so a value that was only default-constructed accepts nothing.
struct PublishAnswer {
    bool accept = false;
    bool rules = false;
};

// A role of null takes the user's access away.
struct AccessGrant {
    std::string username;
    // Leaving this unset is not "no change": a grant with only `username` filled in is a request
    // to remove access.
    std::optional<ProjectRole> role;
};

struct ExperienceMark {
    std::string experience;
    bool on = false;
};

struct ModGrantRequest {
    std::string release_id;
    std::vector<Scope> permissions;
    // Declared like AccessGrant::role, without Omit::when_none, so a missing room is stated in the
    // body and not left out.
    std::optional<std::string> room_id;
};

// A dependency exactly as the lock of revision `revision` of project `project` pins it.
struct DependencyFetchRequest {
    std::string project;
    std::string revision;
    std::string package;  // "@namespace/name"
};

// `release`, written as null when none, is the release the caller would like to keep.
struct DependencyResolveRequest {
    std::string package;
    std::string requirement;
    std::optional<std::string> release;
};

// The body "{}" of the calls that carry no values (rolling or revoking a code or a token).
struct EmptyObject {};

}  // namespace protocol

namespace protocol::json {

// All six members are required, so the body spells out even values that equal the struct's
// defaults and does not depend on the server having the same ones.
template <>
struct RecordTraits<PublishSettings> {
    using R = PublishSettings;
    static constexpr std::string_view name = "PublishSettings";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("visibility", &R::visibility), required("groups", &R::groups),
                        required("license", &R::license), required("tags", &R::tags), required("rights", &R::rights),
                        required("rules", &R::rules));
};

template <>
struct RecordTraits<ReleaseRequest> {
    using R = ReleaseRequest;
    static constexpr std::string_view name = "ReleaseRequest";
    static constexpr bool reject_unknown = false;
    // The omit rules differ by member. The std::optional ones vanish when none and `assets`
    // vanishes when empty, but `kept` has no omit rule, so an empty list is still written. A first
    // release without assets thus has "files" and an empty "kept" but neither "assets" nor "base".
    static constexpr auto fields = std::make_tuple(
        required("name", &R::name), required("version", &R::version), required("entry", &R::entry),
        required("permissions", &R::permissions), optional_default("namespace", &R::namespace_, Omit::when_none),
        optional_default("client_version", &R::client_version, Omit::when_none), required("files", &R::files),
        defaulted("assets", &R::assets, Omit::when_empty), optional_default("base", &R::base, Omit::when_none),
        defaulted("kept", &R::kept), optional_default("changelog", &R::changelog, Omit::when_none),
        optional_default("publish", &R::publish, Omit::when_none));
};

template <>
struct RecordTraits<PresignAssetItem> {
    using R = PresignAssetItem;
    static constexpr std::string_view name = "PresignAssetItem";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("sha256", &R::sha256), required("size", &R::size));
};

template <>
struct RecordTraits<PresignAssetsRequest> {
    using R = PresignAssetsRequest;
    static constexpr std::string_view name = "PresignAssetsRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("assets", &R::assets));
};

template <>
struct RecordTraits<NameRequest> {
    static constexpr std::string_view name = "NameRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("name", &NameRequest::name));
};

template <>
struct RecordTraits<NamespaceTokenRequest> {
    using R = NamespaceTokenRequest;
    static constexpr std::string_view name = "NamespaceTokenRequest";
    static constexpr bool reject_unknown = false;
    // With no `expires_in_days` the key is left out, which is different from sending 0: a zero is
    // a value and is written.
    static constexpr auto fields =
        std::make_tuple(required("namespace", &R::namespace_), required("label", &R::label),
                        optional_default("expires_in_days", &R::expires_in_days, Omit::when_none));
};

template <>
struct RecordTraits<PublishAnswer> {
    static constexpr std::string_view name = "PublishAnswer";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("accept", &PublishAnswer::accept), required("rules", &PublishAnswer::rules));
};

template <>
struct RecordTraits<AccessGrant> {
    static constexpr std::string_view name = "AccessGrant";
    static constexpr bool reject_unknown = false;
    // `role` must stay without Omit::when_none. With it, a removal would shrink to a body holding
    // only the user name, and the null that asks for the removal would be lost.
    static constexpr auto fields =
        std::make_tuple(required("username", &AccessGrant::username), optional_default("role", &AccessGrant::role));
};

template <>
struct RecordTraits<ExperienceMark> {
    static constexpr std::string_view name = "ExperienceMark";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("experience", &ExperienceMark::experience), required("on", &ExperienceMark::on));
};

template <>
struct RecordTraits<ModGrantRequest> {
    using R = ModGrantRequest;
    static constexpr std::string_view name = "ModGrantRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("release_id", &R::release_id),
                                                   required("permissions", &R::permissions),
                                                   optional_default("room_id", &R::room_id));
};

template <>
struct RecordTraits<DependencyFetchRequest> {
    using R = DependencyFetchRequest;
    static constexpr std::string_view name = "DependencyFetchRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("project", &R::project), required("revision", &R::revision),
                                                   required("package", &R::package));
};

template <>
struct RecordTraits<DependencyResolveRequest> {
    using R = DependencyResolveRequest;
    static constexpr std::string_view name = "DependencyResolveRequest";
    static constexpr bool reject_unknown = false;
    // `release` is the one optional member of these bodies declared with `optional` in place of
    // `optional_default`. Its key stays in the body even when there is no release to keep.
    static constexpr auto fields = std::make_tuple(required("package", &R::package),
                                                   required("requirement", &R::requirement),
                                                   optional("release", &R::release));
};

template <>
struct RecordTraits<EmptyObject> {
    static constexpr std::string_view name = "EmptyObject";
    static constexpr bool reject_unknown = false;
    // The tuple is empty, but the type still needs its own traits so that calls without values go
    // through the same writer as the others.
    static constexpr auto fields = std::make_tuple();
};

}  // namespace protocol::json
