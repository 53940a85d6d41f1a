#pragma once
// The closed value sets shared with the server. A value is its position in its list: it
// compares and sorts by that position, never by its wire string.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "protocol/json.h"

namespace protocol {

enum class Visibility : uint8_t { Public, Draft, Groups };
enum class License : uint8_t { PlayOnly, RemixWithCredit, FreeToUse };
enum class Scope : uint8_t { RoomsRead, RoomsPlay, RoomsHost };
enum class ProjectRole : uint8_t { Owner, Collaborator, Tester };
enum class GroupRole : uint8_t { Member, Leader };
enum class Violence : uint8_t { None, Cartoon, Fantasy, Realistic };
enum class Fear : uint8_t { None, MildSpooky, Horror };
enum class ReportKind : uint8_t { Experience, Player, Room };
enum class ReportReason : uint8_t { NotAllowed, ContactOrLinks, Bullying, WrongTags, Copied, Cheating, Other };
enum class HoldScope : uint8_t { Release, Package, Namespace, Account };
enum class HoldReason : uint8_t { ServerIssue, NeedsContact, Other };
enum class ClaimProof : uint8_t { Inside, Token, Records };
enum class ClaimStatus : uint8_t { Pending, Active, Suspended, Lapsed };

// The wire string of a value.
using json::wire_name;

// The value of a wire string, or "unknown variant `{}`, expected {}".
template <json::IsEnum E>
base::Result<E> variant_index(std::string_view name) {
    if (auto value = json::find_variant<E>(name)) return *value;
    return base::fail(json::unknown_variant<E>(name));
}

// Display names (the words capitalised and joined) of the enumerations that have them.
std::string_view display_name(License value);
std::string_view display_name(ProjectRole value);
std::string_view display_name(Violence value);
std::string_view display_name(Fear value);
std::string_view display_name(ReportKind value);
std::string_view display_name(ReportReason value);
std::string_view display_name(ClaimProof value);

// Sorts by declared order ("rooms:read" < "rooms:play" < "rooms:host"), keeping equal values
// in their order.
void sort_scopes(std::vector<Scope>& scopes);

}  // namespace protocol

namespace protocol::json {

template <>
struct EnumTraits<Visibility> {
    static constexpr std::array<std::string_view, 3> names{"public", "draft", "groups"};
};
template <>
struct EnumTraits<License> {
    static constexpr std::array<std::string_view, 3> names{"play_only", "remix_with_credit", "free_to_use"};
};
template <>
struct EnumTraits<Scope> {
    static constexpr std::array<std::string_view, 3> names{"rooms:read", "rooms:play", "rooms:host"};
};
template <>
struct EnumTraits<ProjectRole> {
    static constexpr std::array<std::string_view, 3> names{"owner", "collaborator", "tester"};
};
template <>
struct EnumTraits<GroupRole> {
    static constexpr std::array<std::string_view, 2> names{"member", "leader"};
};
template <>
struct EnumTraits<Violence> {
    static constexpr std::array<std::string_view, 4> names{"none", "cartoon", "fantasy", "realistic"};
};
template <>
struct EnumTraits<Fear> {
    static constexpr std::array<std::string_view, 3> names{"none", "mild_spooky", "horror"};
};
template <>
struct EnumTraits<ReportKind> {
    static constexpr std::array<std::string_view, 3> names{"experience", "player", "room"};
};
template <>
struct EnumTraits<ReportReason> {
    static constexpr std::array<std::string_view, 7> names{"not_allowed", "contact_or_links", "bullying", "wrong_tags",
                                                           "copied",      "cheating",         "other"};
};
template <>
struct EnumTraits<HoldScope> {
    static constexpr std::array<std::string_view, 4> names{"release", "package", "namespace", "account"};
};
template <>
struct EnumTraits<HoldReason> {
    static constexpr std::array<std::string_view, 3> names{"server_issue", "needs_contact", "other"};
};
template <>
struct EnumTraits<ClaimProof> {
    static constexpr std::array<std::string_view, 3> names{"inside", "token", "records"};
};
template <>
struct EnumTraits<ClaimStatus> {
    static constexpr std::array<std::string_view, 4> names{"pending", "active", "suspended", "lapsed"};
};

}  // namespace protocol::json
