/*
 * Carries group joins, invites and membership changes between their structs and JSON. Each struct
 * is paired with a field list that Codec walks in order to read or write it. A join answers with a
 * JoinGroupResult, which brings a list of GroupView records from groups.h besides naming the group
 * joined. Initial values in the structs serve records built in code; on reading, a required field
 * never falls back on them.
 */
#pragma once
// Joining a group by code, and the bodies of the other group calls (a new group is made
// with the NameRequest body).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/enums.h"
#include "protocol/groups.h"
#include "protocol/json.h"

namespace protocol {

struct JoinGroupResult {
    std::string group_id;
    std::string group_name;
    GroupRole role = GroupRole::Member;
    bool approved = false;  // false: the guardian still has to approve the join
    std::vector<GroupView> groups;
    bool operator==(const JoinGroupResult&) const = default;
};

struct JoinGroupRequest {
    std::string code;
};

struct CreateInviteRequest {
    GroupRole role = GroupRole::Member;
    // A set 0 is written as 0 and stays distinct from none. Reading takes 0 to 4294967295; -1 or
    // 4294967296 is an invalid value.
    std::optional<uint32_t> max_uses;        // none: unlimited
    // A length of time, unlike GroupInvite::expires_at, which is a point in time.
    std::optional<int64_t> expires_in_secs;  // none: never expires
};

// Body of the answer, invite and remove calls.
struct GroupAnswerRequest {
    std::string username;
    bool accept = false;
};

struct GroupMemberRequest {
    std::string username;
    GroupRole role = GroupRole::Member;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<JoinGroupResult> {
    using R = JoinGroupResult;
    static constexpr std::string_view name = "JoinGroupResult";
    static constexpr bool reject_unknown = false;
    // `role` may be absent, which leaves Member, but null is refused. The array form can't skip
    // it, because the required `approved` and `groups` come after it.
    static constexpr auto fields =
        std::make_tuple(required("group_id", &R::group_id), required("group_name", &R::group_name),
                        defaulted("role", &R::role), required("approved", &R::approved), required("groups", &R::groups));
};

template <>
struct RecordTraits<JoinGroupRequest> {
    static constexpr std::string_view name = "JoinGroupRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("code", &JoinGroupRequest::code));
};

template <>
struct RecordTraits<CreateInviteRequest> {
    using R = CreateInviteRequest;
    static constexpr std::string_view name = "CreateInviteRequest";
    static constexpr bool reject_unknown = false;
    // `role` is required although the struct starts as Member, so a body without it fails instead
    // of making a member invite. Unset limits are written as null, not left out.
    static constexpr auto fields = std::make_tuple(required("role", &R::role), optional("max_uses", &R::max_uses),
                                                   optional("expires_in_secs", &R::expires_in_secs));
};

template <>
struct RecordTraits<GroupAnswerRequest> {
    static constexpr std::string_view name = "GroupAnswerRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &GroupAnswerRequest::username),
                                                   required("accept", &GroupAnswerRequest::accept));
};

template <>
struct RecordTraits<GroupMemberRequest> {
    static constexpr std::string_view name = "GroupMemberRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("username", &GroupMemberRequest::username),
                                                   required("role", &GroupMemberRequest::role));
};

}  // namespace protocol::json
