#pragma once
// The one result a cloud job sends back: one variant per kind of outcome, consumed by
// CloudState::apply_event on the UI thread (cloud/apply_event.cpp). Lists travel by value and
// are moved into the state, never copied.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "protocol/account.h"
#include "protocol/api_error.h"
#include "protocol/contacts.h"
#include "protocol/error_report.h"
#include "protocol/family.h"
#include "protocol/friends.h"
#include "protocol/group_requests.h"
#include "protocol/groups.h"
#include "protocol/mod_grant.h"
#include "protocol/moderation.h"
#include "protocol/project.h"
#include "protocol/publish_request.h"
#include "protocol/release.h"
#include "protocol/revision.h"
#include "protocol/session.h"

namespace cloud {

// What a comparison of a local mod with its uploaded revision is about: the mod's entry
// script and the two marks the sync-status panel keeps with it.
struct ComparisonKey {
    std::filesystem::path entry;
    bool flag = false;
    std::uint64_t number = 0;
    bool operator==(const ComparisonKey&) const = default;
};

// A local mod held against the server's copy of its latest revision.
struct ServerComparison {
    std::filesystem::path entry;
    bool flag = false;
    std::vector<protocol::RevisionFile> server_files;
    std::vector<protocol::RevisionFile> local_files;
    std::vector<std::string> ignore_patterns;
    std::optional<std::string> project_id;
    std::optional<std::pair<std::string, std::string>> release;  // release id, version
    std::uint64_t number = 0;
    std::optional<std::map<std::string, std::string>> server_texts;  // path to text
    bool fetching_server_texts = false;
};

// Everything one full refresh fetched, in request order.
struct RefreshLists {
    std::vector<protocol::Project> projects;
    std::vector<protocol::ModRelease> mods;
    std::vector<std::string> namespaces;
    protocol::AccountStatus account_status;
    std::vector<protocol::FamilyMember> family;
    protocol::FriendsView friends;
    std::vector<protocol::GroupView> groups;
    std::vector<protocol::PublishRequest> publish_requests;
    std::vector<protocol::Account> blocked;
};

struct CloudEvent {
    struct Health {
        std::string server;  // the job's client's
        protocol::Health health;
    };
    struct SignedIn {
        protocol::Session session;
    };
    struct SignedOut {};
    struct Refreshed {
        RefreshLists lists;
    };
    struct Mods {
        std::vector<protocol::ModRelease> mods;
    };
    struct Moderation {
        protocol::ModerationQueue queue;
    };
    struct NamespaceClaimed {
        std::vector<std::string> namespaces;
    };
    struct ProjectDetails {
        std::vector<protocol::DraftRevision> revisions;
        std::vector<protocol::AccessEntry> access;
    };
    struct ServerFiles {
        ComparisonKey key;
        base::Result<ServerComparison> outcome;
    };
    struct ServerFile {
        std::string release_id;
        base::Result<std::map<std::string, std::string>> outcome;
    };
    struct SubmitAllDone {
        std::string summary;
    };
    struct ErrorReports {
        std::vector<protocol::ErrorReportView> reports;
    };
    struct Submitted {
        std::string message;
        std::optional<protocol::DraftRevision> revision;
    };
    struct Installed {
        std::filesystem::path folder;
    };
    struct Notice {
        std::string text;
    };
    struct JoinedGroup {
        protocol::JoinGroupResult result;
    };
    struct Downloaded {
        std::filesystem::path folder;
    };
    struct DependenciesLocked {
        std::filesystem::path entry;
    };
    struct Saved {};
    struct ModGrant {
        protocol::ModGrant grant;
    };
    struct Me {
        protocol::Account account;
    };
    struct ModifiedSinceUpload {
        std::string upload_state;
    };
    struct Contacts {
        std::optional<protocol::ContactInfo> publisher;
        std::map<std::string, protocol::ContactInfo> namespaces;
    };
    struct Failed {
        std::string message;
    };

    using Variant = std::variant<Health, SignedIn, SignedOut, Refreshed, Mods, Moderation, NamespaceClaimed,
                                 ProjectDetails, ServerFiles, ServerFile, SubmitAllDone, ErrorReports, Submitted,
                                 Installed, Notice, JoinedGroup, Downloaded, DependenciesLocked, Saved, ModGrant, Me,
                                 ModifiedSinceUpload, Contacts, Failed>;

    template <typename V>
        requires std::is_constructible_v<Variant, V&&>
    CloudEvent(V&& value) : value(std::forward<V>(value)) {}  // NOLINT: each variant is an event

    Variant value;
};

// The text a worker that ended without sending leaves behind.
inline constexpr std::string_view kJobStoppedText = "Connection task stopped";

}  // namespace cloud
