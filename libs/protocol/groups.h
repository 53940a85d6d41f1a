/*
 * Describes a group with its people and invite codes, tells who may manage it, and maps both
 * records to JSON. A GroupView nests its GroupInvite list, so reading a view runs the invite's
 * field list for each entry. Leaders are kept as ids while the other people are whole accounts, so
 * the role checks compare ids and need nothing beyond the view.
 */
#pragma once
// Groups as the signed-in account sees them, with their invite codes.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"

namespace protocol {

struct GroupInvite {
    std::string id;
    std::string code;
    GroupRole role = GroupRole::Member;
    std::optional<uint32_t> max_uses;   // none: no limit
    uint32_t uses = 0;
    std::optional<int64_t> expires_at;  // seconds since the Unix epoch; none: never
    int64_t created_at = 0;
    bool operator==(const GroupInvite&) const = default;
};

struct GroupView {
    std::string id;
    std::string name;
    Account owner;
    std::vector<Account> members;
    std::vector<std::string> leaders;  // account ids, never user names
    std::vector<Account> invited;
    std::vector<Account> waiting_on_me;
    std::vector<GroupInvite> invites;

    // False when `leaders` is empty; the owner counts here only if listed there too.
    bool is_leader(std::string_view account_id) const {
        return std::ranges::find(leaders, account_id) != leaders.end();
    }
    // The owner and the leaders manage the group.
    bool is_manager(std::string_view account_id) const { return owner.id == account_id || is_leader(account_id); }
    bool operator==(const GroupView&) const = default;
};

}  // namespace protocol

namespace protocol::json {

template <>
struct RecordTraits<GroupInvite> {
    using R = GroupInvite;
    static constexpr std::string_view name = "GroupInvite";
    static constexpr bool reject_unknown = false;
    // `created_at` is required and last, so the array form needs all seven values, though an
    // object may leave out `role`, `max_uses`, `uses` and `expires_at`.
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("code", &R::code), defaulted("role", &R::role),
        optional_default("max_uses", &R::max_uses), defaulted("uses", &R::uses),
        optional_default("expires_at", &R::expires_at), required("created_at", &R::created_at));
};

template <>
struct RecordTraits<GroupView> {
    using R = GroupView;
    static constexpr std::string_view name = "GroupView";
    static constexpr bool reject_unknown = false;
    // `invites` is defaulted and last, so a seven-value array reads with no invites. `leaders`
    // sits before required fields, so only an object can leave it out; then the owner alone is a
    // manager.
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("name", &R::name), required("owner", &R::owner),
        required("members", &R::members), defaulted("leaders", &R::leaders), required("invited", &R::invited),
        required("waiting_on_me", &R::waiting_on_me), defaulted("invites", &R::invites));
};

}  // namespace protocol::json
