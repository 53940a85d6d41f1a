/*
 * Holds the release record that project, publishing and moderation messages share, with the
 * smaller records it nests and a set of recommendation filters. The nested types come first
 * because ModRelease stores them by value and needs them complete. HoldView belongs here for that
 * reason: moderation.h already includes this header, and an include back would be circular. The
 * types are plain data with one JSON table each; the only logic is supports_client_version,
 * defined in release.cpp.
 */
#pragma once
// A published release with its catalogue data, and the records nested in it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"

namespace protocol {

// The identity of a published release.
struct ModAttribution {
    std::string release_id;
    std::string mod_id;  // "@namespace/name"
    std::string version;
    // Part of the equality: two attributions with the same release_id and version but different
    // hashes are not equal.
    std::string content_hash;
    bool operator==(const ModAttribution&) const = default;
};

// A default-built value states that there is no violence, no fear and nothing else to mention.
// That differs from an empty ModRelease::tags, which states nothing at all.
struct ContentTags {
    Violence violence = Violence::None;
    Fear fear = Fear::None;
    bool competitive = false;
    bool mild_language = false;
    bool simulated_gambling = false;
    bool operator==(const ContentTags&) const = default;
};

// All three start switched on, so a default-built value filters and boosts; turning one off takes
// an explicit false.
struct RecommendFilters {
    bool exclude_liked_hidden = true;
    bool exclude_hated_liked = true;
    bool taste_boost = true;
    bool operator==(const RecommendFilters&) const = default;
};

// A moderation hold.
struct HoldView {
    std::string id;
    HoldScope scope = HoldScope::Release;
    std::string target;
    HoldReason reason = HoldReason::ServerIssue;
    std::optional<std::string> note;
    // A hold can come without an account, so test this before showing who placed it.
    std::optional<Account> held_by;
    int64_t held_at = 0;
    bool operator==(const HoldView&) const = default;
};

// Equality includes the changing counters, such as open_rooms and active_players, so two copies of
// one release taken at different moments can compare unequal. To recognise a release, compare
// attribution.release_id instead.
struct ModRelease {
    std::optional<std::string> project_id;
    Visibility visibility = Visibility::Public;
    bool active = false;
    ModAttribution attribution;
    Account publisher;
    std::vector<Scope> permissions;
    // active, published, in_review and hold are independent members and any combination can be
    // represented; test the one that matters rather than infer it from another.
    bool published = false;
    std::optional<License> license;
    std::optional<ContentTags> tags;
    std::optional<Account> published_by;
    // Carries the identity of the other release only; its publisher, tags and license have to be
    // looked up separately.
    std::optional<ModAttribution> remix_of;
    bool in_review = false;
    std::optional<HoldView> hold;
    std::optional<std::string> changelog;
    // Can be empty even when published is true, so do not use it as the test for being published.
    std::optional<int64_t> published_at;
    bool staff_recommended = false;
    uint32_t recommendations = 0;
    bool recommended_by_me = false;
    std::vector<std::string> recommended_by_friends;
    uint32_t open_rooms = 0;
    uint32_t active_players = 0;
    bool not_interested_by_me = false;
    uint32_t community_score = 0;
    std::optional<std::string> client_version;  // a version requirement on the app

    // Whether the release can run in an app of version `app_version`.
    bool supports_client_version(std::string_view app_version) const;
    bool operator==(const ModRelease&) const = default;
};

}  // namespace protocol

// Used for both attribution and remix_of in ModRelease, so a change to these keys alters both
// nested objects.
template <>
struct protocol::json::RecordTraits<protocol::ModAttribution> {
    using R = ModAttribution;
    static constexpr std::string_view name = "ModAttribution";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("release_id", &R::release_id), required("mod_id", &R::mod_id),
                                                   required("version", &R::version),
                                                   required("content_hash", &R::content_hash));
};

// The one record in this header with reject_unknown set, and each of its keys is required. Adding
// a tag therefore concerns both sides of the exchange, not just the one that writes it.
template <>
struct protocol::json::RecordTraits<protocol::ContentTags> {
    using R = ContentTags;
    static constexpr std::string_view name = "ContentTags";
    static constexpr bool reject_unknown = true;
    static constexpr auto fields =
        std::make_tuple(required("violence", &R::violence), required("fear", &R::fear),
                        required("competitive", &R::competitive), required("mild_language", &R::mild_language),
                        required("simulated_gambling", &R::simulated_gambling));
};

template <>
struct protocol::json::RecordTraits<protocol::RecommendFilters> {
    using R = RecommendFilters;
    static constexpr std::string_view name = "RecommendFilters";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("exclude_liked_hidden", &R::exclude_liked_hidden),
                                                   required("exclude_hated_liked", &R::exclude_hated_liked),
                                                   required("taste_boost", &R::taste_boost));
};

template <>
struct protocol::json::RecordTraits<protocol::HoldView> {
    using R = HoldView;
    static constexpr std::string_view name = "HoldView";
    static constexpr bool reject_unknown = false;
    // held_by passes Omit::when_none and note does not, so the two optionals are not set up alike
    // for the case where they are empty.
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("scope", &R::scope), required("target", &R::target),
        required("reason", &R::reason), optional_default("note", &R::note),
        optional_default("held_by", &R::held_by, Omit::when_none), required("held_at", &R::held_at));
};

template <>
struct protocol::json::RecordTraits<protocol::ModRelease> {
    using R = ModRelease;
    static constexpr std::string_view name = "ModRelease";
    static constexpr bool reject_unknown = false;
    // Plain members that are part of every release, such as visibility and publisher, are
    // required, while the flags, counters and friends list from in_review on use defaulted. The
    // std::optional members use optional_default, except project_id, which uses optional. A new
    // member has to be placed in one of these groups on purpose, since the choice decides how a
    // message without its key is treated.
    static constexpr auto fields = std::make_tuple(
        optional("project_id", &R::project_id), required("visibility", &R::visibility),
        required("active", &R::active), required("attribution", &R::attribution),
        required("publisher", &R::publisher), required("permissions", &R::permissions),
        required("published", &R::published), optional_default("license", &R::license),
        optional_default("tags", &R::tags), optional_default("published_by", &R::published_by),
        optional_default("remix_of", &R::remix_of), defaulted("in_review", &R::in_review),
        optional_default("hold", &R::hold, Omit::when_none), optional_default("changelog", &R::changelog, Omit::when_none),
        optional_default("published_at", &R::published_at, Omit::when_none),
        defaulted("staff_recommended", &R::staff_recommended), defaulted("recommendations", &R::recommendations),
        defaulted("recommended_by_me", &R::recommended_by_me),
        defaulted("recommended_by_friends", &R::recommended_by_friends), defaulted("open_rooms", &R::open_rooms),
        defaulted("active_players", &R::active_players), defaulted("not_interested_by_me", &R::not_interested_by_me),
        defaulted("community_score", &R::community_score),
        optional_default("client_version", &R::client_version, Omit::when_none));
};
