/*
 * Plain records for family accounts, each paired with a field table that maps it to JSON.
 * ContentSettings sits inside FamilyMember, and its initial values stand in when a member's JSON
 * carries no settings. The two request records only carry values to be sent and have no
 * comparison.
 */
#pragma once
// A guardian's view of the accounts it looks after, what each may play, and the bodies that
// add a child and switch its online play.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"

namespace protocol {

// The initial values are what a member without settings of its own gets.
struct ContentSettings {
    bool only_approved = false;
    Violence violence = Violence::Cartoon;
    Fear fear = Fear::MildSpooky;
    bool competitive = true;
    bool mild_language = false;
    bool simulated_gambling = true;
    std::vector<std::string> approved;  // "@maker/experience"
    bool operator==(const ContentSettings&) const = default;
};

struct FamilyMember {
    ContentSettings content;
    Account account;
    // Year and month are separate optionals, so one can be present without the other.
    std::optional<int32_t> birth_year;
    std::optional<uint32_t> birth_month;  // 1 to 12, not checked
    bool online = false;
    bool operator==(const FamilyMember&) const = default;
};

// Both birth fields are required here, unlike in FamilyMember. The initial zeros are only
// placeholders, as 0 is no month, so a caller must set them.
struct AddChildRequest {
    std::string username;
    std::string password;
    int32_t birth_year = 0;
    uint32_t birth_month = 0;
};

// Starts as false, so a request that is not filled in asks for online play to be off.
struct SetOnlineRequest {
    bool online = false;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<ContentSettings> {
    using R = ContentSettings;
    static constexpr std::string_view name = "ContentSettings";
    // The one record here that refuses unknown keys: a setting this table does not list fails the
    // read instead of being silently lost.
    static constexpr bool reject_unknown = true;
    // Only the approved list may be missing. The initial values do not patch a partial object;
    // they apply when the whole object is absent from its member.
    static constexpr auto fields = std::make_tuple(
        required("only_approved", &R::only_approved), required("violence", &R::violence), required("fear", &R::fear),
        required("competitive", &R::competitive), required("mild_language", &R::mild_language),
        required("simulated_gambling", &R::simulated_gambling), defaulted("approved", &R::approved));
};

template <>
struct RecordTraits<FamilyMember> {
    using R = FamilyMember;
    static constexpr std::string_view name = "FamilyMember";
    static constexpr bool reject_unknown = false;
    // The birth fields have no Omit::when_none, so an unset one is written as null rather than
    // left out.
    static constexpr auto fields =
        std::make_tuple(defaulted("content", &R::content), required("account", &R::account),
                        optional("birth_year", &R::birth_year), optional("birth_month", &R::birth_month),
                        required("online", &R::online));
};

template <>
struct RecordTraits<AddChildRequest> {
    using R = AddChildRequest;
    static constexpr std::string_view name = "AddChildRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &R::username), required("password", &R::password),
                                                   required("birth_year", &R::birth_year),
                                                   required("birth_month", &R::birth_month));
};

template <>
struct RecordTraits<SetOnlineRequest> {
    static constexpr std::string_view name = "SetOnlineRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("online", &SetOnlineRequest::online));
};

}  // namespace protocol::json
