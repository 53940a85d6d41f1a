/*
 * Defines plain value records for moderation messages and, in protocol::json, the table that maps
 * each record to its JSON keys. ModerationQueue nests the view records together with ModRelease
 * and HoldView from release.h, so converting one queue also runs through the tables of those
 * types. The request and action records have no equality operator. A member and its table entry
 * must be added together: a member without an entry still compiles, takes part in == where there
 * is one, and never reaches the JSON.
 */
#pragma once
// What moderators work through besides releases: reports, flags of refused text, claims and
// disputes over home networks, the hold body, and the queue that gathers them all.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/account.h"
#include "protocol/enums.h"
#include "protocol/json.h"
#include "protocol/release.h"

namespace protocol {

// Equality covers each member, so the same report with a changed count compares unequal; match on
// id to find a report again. The initialisers on the enum and number members matter, because == on
// an uninitialised one would be undefined behaviour.
struct ReportView {
    std::string id;
    Account reporter;
    ReportKind kind = ReportKind::Experience;
    std::string target;
    std::string label;
    ReportReason reason = ReportReason::Other;
    uint32_t count = 0;
    int64_t created_at = 0;
    bool operator==(const ReportView&) const = default;
};

struct FlagView {
    int64_t id = 0;  // a number, unlike the other moderation ids
    // account, room and excerpt can each be missing independently of the others, so test each one
    // before reading it.
    std::optional<Account> account;
    std::optional<std::string> room;
    std::string what;
    std::string reason;  // free text from the server
    std::optional<std::string> excerpt;
    int64_t created_at = 0;
    bool operator==(const FlagView&) const = default;
};

// Body of POST /reports.
struct CreateReportRequest {
    ReportKind kind = ReportKind::Experience;
    std::string target;
    ReportReason reason = ReportReason::Other;
};

// Body of a moderator's action on a report or a claim: "withdraw", "dismiss", "approve",
// "reject", "suspend" or "restore".
struct ModerationAction {
    // Plain text rather than an enum, so the compiler does not catch a misspelt action.
    std::string action;
};

// Body of a decision on a submitted release: approve it, or (false) send it back.
struct ApproveRequest {
    // A default-built body sends the release back; approval has to be set explicitly.
    bool approve = false;
};

// Body of POST /moderation/holds; holding something already held changes reason and note.
struct CreateHoldRequest {
    HoldScope scope = HoldScope::Release;
    std::string target;
    // Starts at a different reason than HoldView does, so set it rather than rely on the two
    // defaults agreeing.
    HoldReason reason = HoldReason::NeedsContact;
    std::optional<std::string> note;
};

// verified and status are separate members that nothing here keeps in step, so a claim can be
// verified and still Pending. In the same way token and token_host are not tied to proof; test
// each for a value.
struct NetworkClaimView {
    std::string id;
    std::string network;
    Account owner;
    std::vector<Account> adults;
    // Both month counts are unsigned, so a difference wraps instead of going negative: 3 - 5 gives
    // 4294967294.
    uint32_t had_months = 0;
    uint32_t expect_months = 0;
    ClaimProof proof = ClaimProof::Inside;
    bool verified = false;
    std::optional<std::string> token;  // proof token: user data, never shown or logged
    std::optional<std::string> token_host;
    std::string contact;
    ClaimStatus status = ClaimStatus::Pending;
    int64_t created_at = 0;
    int64_t expires_at = 0;
    bool operator==(const NetworkClaimView&) const = default;
};

struct NetworkDisputeView {
    std::string id;
    Account reporter;
    std::string network;
    std::string why;
    std::string contact;
    // To get from an id to its claim, search ModerationQueue::claims by NetworkClaimView::id, and
    // allow for no match, since nothing here ties the two lists together.
    std::vector<std::string> claims;  // ids of the claims concerned
    int64_t created_at = 0;
    bool operator==(const NetworkDisputeView&) const = default;
};

// The lists compare element by element, so two queues with the same entries in a different order
// are unequal.
struct ModerationQueue {
    std::vector<ReportView> reports;
    std::vector<FlagView> flags;
    std::vector<ModRelease> pending;  // submitted, not yet approved
    std::vector<NetworkClaimView> claims;
    std::vector<NetworkDisputeView> disputes;
    std::vector<HoldView> holds;
    // To match against a mod_id such as "@ab/cd", compare the part between the at sign and the
    // slash, here "ab".
    std::vector<std::string> trusted_namespaces;  // without "@"
    bool operator==(const ModerationQueue&) const = default;
};

struct TrustedNamespacesRequest {
    std::vector<std::string> namespaces;
};

}  // namespace protocol

namespace protocol::json {

// The strings are the JSON keys and the member pointers say where each value lives. Renaming a
// member leaves the JSON as it was, while changing a string changes the message for both sides.
template <>
struct RecordTraits<ReportView> {
    using R = ReportView;
    static constexpr std::string_view name = "ReportView";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("reporter", &R::reporter), required("kind", &R::kind),
        required("target", &R::target), required("label", &R::label), required("reason", &R::reason),
        required("count", &R::count), required("created_at", &R::created_at));
};

template <>
struct RecordTraits<FlagView> {
    using R = FlagView;
    static constexpr std::string_view name = "FlagView";
    static constexpr bool reject_unknown = false;
    // The entries that use optional are the std::optional members; keep the two in step when a
    // member changes its type.
    static constexpr auto fields =
        std::make_tuple(required("id", &R::id), optional("account", &R::account), optional("room", &R::room),
                        required("what", &R::what), required("reason", &R::reason), optional("excerpt", &R::excerpt),
                        required("created_at", &R::created_at));
};

template <>
struct RecordTraits<CreateReportRequest> {
    using R = CreateReportRequest;
    static constexpr std::string_view name = "CreateReportRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields =
        std::make_tuple(required("kind", &R::kind), required("target", &R::target), required("reason", &R::reason));
};

template <>
struct RecordTraits<ModerationAction> {
    static constexpr std::string_view name = "ModerationAction";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("action", &ModerationAction::action));
};

template <>
struct RecordTraits<ApproveRequest> {
    static constexpr std::string_view name = "ApproveRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("approve", &ApproveRequest::approve));
};

template <>
struct RecordTraits<CreateHoldRequest> {
    using R = CreateHoldRequest;
    static constexpr std::string_view name = "CreateHoldRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("scope", &R::scope), required("target", &R::target),
                                                   required("reason", &R::reason), optional("note", &R::note));
};

template <>
struct RecordTraits<NetworkClaimView> {
    using R = NetworkClaimView;
    static constexpr std::string_view name = "NetworkClaimView";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("network", &R::network), required("owner", &R::owner),
        required("adults", &R::adults), required("had_months", &R::had_months),
        required("expect_months", &R::expect_months), required("proof", &R::proof), required("verified", &R::verified),
        optional("token", &R::token), optional("token_host", &R::token_host), required("contact", &R::contact),
        required("status", &R::status), required("created_at", &R::created_at), required("expires_at", &R::expires_at));
};

template <>
struct RecordTraits<NetworkDisputeView> {
    using R = NetworkDisputeView;
    static constexpr std::string_view name = "NetworkDisputeView";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &R::id), required("reporter", &R::reporter), required("network", &R::network),
        required("why", &R::why), required("contact", &R::contact), required("claims", &R::claims),
        required("created_at", &R::created_at));
};

// Each element type of these lists needs its own RecordTraits, including ModRelease and HoldView,
// whose tables are in release.h.
template <>
struct RecordTraits<ModerationQueue> {
    using R = ModerationQueue;
    static constexpr std::string_view name = "ModerationQueue";
    static constexpr bool reject_unknown = false;
    // The first three lists are registered as required and the last four as defaulted, so the two
    // groups do not treat an absent key alike.
    static constexpr auto fields = std::make_tuple(
        required("reports", &R::reports), required("flags", &R::flags), required("pending", &R::pending),
        defaulted("claims", &R::claims), defaulted("disputes", &R::disputes), defaulted("holds", &R::holds),
        defaulted("trusted_namespaces", &R::trusted_namespaces));
};

// The key is "namespaces" here but "trusted_namespaces" in ModerationQueue, so the one object
// cannot stand in for the other.
template <>
struct RecordTraits<TrustedNamespacesRequest> {
    static constexpr std::string_view name = "TrustedNamespacesRequest";
    static constexpr bool reject_unknown = false;
    static constexpr auto fields = std::make_tuple(required("namespaces", &TrustedNamespacesRequest::namespaces));
};

}  // namespace protocol::json
