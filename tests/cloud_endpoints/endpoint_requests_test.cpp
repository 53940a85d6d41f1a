// One row per endpoint against the recording server: the method, the path with its ids as
// single encoded segments, which headers go out and in what order, the exact body bytes,
// and (answered with 204) the kind of answer each reads.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "api_server.h"
#include "cloud/endpoints/account.h"
#include "cloud/endpoints/client_releases.h"
#include "cloud/endpoints/collaboration.h"
#include "cloud/endpoints/contacts.h"
#include "cloud/endpoints/discovery.h"
#include "cloud/endpoints/groups.h"
#include "cloud/endpoints/moderation.h"
#include "cloud/endpoints/namespaces.h"
#include "cloud/endpoints/packages.h"
#include "cloud/endpoints/projects.h"
#include "cloud/endpoints/social.h"
#include "raw_http_server.h"

using cloud::api::CloudClient;
namespace p = protocol;

namespace endpoint_rows {

// Flattens a result to one string, "ok" or the error, so that calls with different answer types
// share the signature of Row::call and can be compared with `answered_204` directly.
template <typename T>
std::string said(const base::Result<T>& result) {
    return result ? "ok" : result.error();
}

// What a 204 gives a call that reads T: success when null is a T, else the reader's words.
template <typename T>
std::string on_204() {
    // Asks the reader instead of spelling its sentence out, so the rows survive a change of
    // wording. An optional type would give "ok" here, a record the reader's complaint about null.
    const auto value = p::from_json<T>("null");
    return value ? "ok" : value.error();
}

// One endpoint call and what must reach the server because of it. Both the recording test and the
// raw-bytes test run the same rows, so a new endpoint needs one entry in rows() to be covered by
// both.
struct Row {
    std::string name;
    // Gives back the text from said(), not the answer itself.
    std::function<std::string(const CloudClient&)> call;
    std::string method;
    std::string target;               // after "/api/v1", query included
    // The text "null" is a body and differs from std::nullopt: the logout row expects four bytes
    // and a "Content-Type", the health row neither.
    std::optional<std::string> body;  // none: no body and no "Content-Type"
    // What `call` must return when the server answers 204. Rows with a plain "ok" are calls that
    // succeed without a body; the others take the expected sentence from on_204().
    std::string answered_204;
};

// The smallest upload in the table. Its row shows how unset fields are written: empty permissions
// and kept files go out as [], while namespace, client version, assets, base, changelog and
// publish settings are left out of the body.
p::ReleaseRequest first_upload() {
    p::ReleaseRequest r;
    r.name = "my-mod";
    r.version = "1.0.1";
    r.entry = "mod.rn";
    r.files = {{"mod.rn", "eA=="}};
    return r;
}

// Sets just the two confirmations and leaves the rest at the defaults of PublishSettings. Those
// defaults are spelled out in kPublishJson (public, no groups, play_only, the mildest tags), so
// changing one of them makes the rows that use it fail.
p::PublishSettings public_sharing() {
    p::PublishSettings s;
    s.rights = s.rules = true;
    return s;
}

// The counterpart of first_upload(), with the optional parts filled in, so that its row fixes the
// place of each key in the body. Key order matters because the bodies are compared as text, not as
// parsed JSON.
p::ReleaseRequest upload_on_base() {
    // Name, version and entry carry over from the first upload; permissions and files are replaced
    // below.
    p::ReleaseRequest r = first_upload();
    r.permissions = {p::Scope::RoomsPlay};
    r.namespace_ = "ada";
    r.client_version = ">=0.1.0";
    // Clears the file taken over from first_upload(). mod.rn is named in `kept` instead, so the
    // body has "files":[] together with "kept":["mod.rn"].
    r.files = {};
    // One asset without a URL and one with it: the first must be written without a "url" key, the
    // second with one.
    r.assets = {{"a.png", "ab", 3, ""}, {"b.png", "cd", 4, "https://cdn/b"}};
    r.base = "r0";
    r.kept = {"mod.rn"};
    r.changelog = "Fixes";
    r.publish = public_sharing();
    return r;
}

// Serves twice: as the whole body of the publish row, and nested after "publish": in the row that
// uploads on a base. It has to match the writer byte for byte, with the same key order and no
// spaces.
constexpr const char* kPublishJson =
    R"({"visibility":"public","groups":[],"license":"play_only","tags":{"violence":"none","fear":"none",)"
    R"("competitive":false,"mild_language":false,"simulated_gambling":false},"rights":true,"rules":true})";

// Every endpoint with `id` in each of its identifier places; `seg` is how the id must
// reach the server.
std::vector<Row> rows(const std::string& id, const std::string& seg) {
    using namespace cloud;
    using namespace cloud::endpoints;
    // Fills the encoded id into a path. The id is passed twice because some paths have two places;
    // a pattern with one place ignores the spare argument. For seg "%2E%2E",
    // "/groups/{}/invites/{}/roll" becomes "/groups/%2E%2E/invites/%2E%2E/roll". fmt::runtime is
    // needed because the pattern is a parameter and cannot be checked at compile time.
    const auto at = [&](std::string_view pattern) { return fmt::format(fmt::runtime(pattern), seg, seg); };
    // Each switch off, both levels at None and an empty approved list: the row shows that false
    // and empty values are still written out in full.
    const p::ContentSettings nothing_allowed{false, p::Violence::None, p::Fear::None, false, false, false, {}};
    // Built by the helper and not by hand, so the hold row also covers its translation: the kind
    // "user" goes out as the scope "account", and the missing note as null.
    const p::CreateHoldRequest user_hold = *moderate_hold_request("user", "alice", p::HoldReason::NeedsContact, std::nullopt);
    // The middle switch differs from its neighbours, so the query must read 1, 0, 1 and the
    // filters body true, false, true. A switch written into its neighbour's place would show.
    const p::RecommendFilters on_off_on{true, false, true};
    // Missing notes are written as null here. Other requests leave a missing field out, as the
    // namespace contact does with "account_id", so the two forms must not be swapped.
    const std::string no_notes_upload = R"({"version":"0.5.0","filename":"morvic.exe","size":10,"sha256":"ab","notes":null})";
    return {
        // Account, session and saves.
        {"health", [](auto& c) { return said(get_health(c)); }, "GET", "/health", std::nullopt, on_204<p::Health>()},
        {"login", [](auto& c) { return said(post_auth_login(c, {"ada", " pw "})); }, "POST", "/auth/login",
         R"({"username":"ada","password":" pw "})", on_204<p::Session>()},
        {"register",
         [](auto& c) {
             // The version comes from the constant, but the expected body spells it out. Changing
             // the constant therefore fails this row until the text is changed with it.
             return said(post_auth_register(c, {"ada", "pw", 2001, 12, std::string(p::registration_terms_version)}));
         },
         "POST", "/auth/register",
         R"({"username":"ada","password":"pw","birth_year":2001,"birth_month":12,"terms":"2026-11-24"})",
         on_204<p::Session>()},
        {"me", [](auto& c) { return said(get_auth_me(c)); }, "GET", "/auth/me", std::nullopt, on_204<p::Account>()},
        {"logout", [](auto& c) { return said(post_auth_logout(c)); }, "POST", "/auth/logout", "null", "ok"},
        {"status", [](auto& c) { return said(get_auth_status(c)); }, "GET", "/auth/status", std::nullopt,
         on_204<p::AccountStatus>()},
        {"terms", [](auto& c) { return said(post_auth_terms(c, {"2026-11-24"})); }, "POST", "/auth/terms",
         R"({"version":"2026-11-24"})", "ok"},
        {"own limits", [](auto& c) { return said(post_auth_release(c)); }, "POST", "/auth/release", "null", "ok"},
        {"save sync", [](auto& c) { return said(post_saves_sync(c, {{{"@a/b", "k", "v", 1}}})); }, "POST",
         "/saves/sync", R"({"entries":[{"mod_id":"@a/b","key":"k","value":"v","updated_at":1}]})",
         on_204<p::SyncSavesResponse>()},
        // Groups.
        {"groups", [](auto& c) { return said(get_groups(c)); }, "GET", "/groups", std::nullopt, on_204<GroupList>()},
        {"make group", [](auto& c) { return said(post_groups(c, {"Club"})); }, "POST", "/groups", R"({"name":"Club"})",
         on_204<GroupList>()},
        {"answer", [id](auto& c) { return said(post_group_user(c, id, GroupUserAction::Answer, {"bo", true})); },
         "POST", at("/groups/{}/answer"), R"({"username":"bo","accept":true})", on_204<GroupList>()},
        {"invite", [id](auto& c) { return said(post_group_user(c, id, GroupUserAction::Invite, {"bo", false})); },
         "POST", at("/groups/{}/invite"), R"({"username":"bo","accept":false})", on_204<GroupList>()},
        {"remove", [id](auto& c) { return said(post_group_user(c, id, GroupUserAction::Remove, {"bo", false})); },
         "POST", at("/groups/{}/remove"), R"({"username":"bo","accept":false})", on_204<GroupList>()},
        {"role", [id](auto& c) { return said(post_group_role(c, id, {"bo", p::GroupRole::Leader})); }, "POST",
         at("/groups/{}/role"), R"({"username":"bo","role":"leader"})", on_204<GroupList>()},
        {"new code", [id](auto& c) { return said(post_group_invite_code(c, id, {})); }, "POST",
         at("/groups/{}/invites"), R"({"role":"member","max_uses":null,"expires_in_secs":null})", on_204<GroupList>()},
        {"new code, a week", [id](auto& c) { return said(post_group_invite_code(c, id, {p::GroupRole::Leader, 5, 604800})); },
         "POST", at("/groups/{}/invites"), R"({"role":"leader","max_uses":5,"expires_in_secs":604800})",
         on_204<GroupList>()},
        {"roll", [id](auto& c) { return said(post_invite_code_action(c, id, id, InviteCodeAction::Roll)); }, "POST",
         at("/groups/{}/invites/{}/roll"), "{}", on_204<GroupList>()},
        {"revoke code", [id](auto& c) { return said(post_invite_code_action(c, id, id, InviteCodeAction::Revoke)); },
         "POST", at("/groups/{}/invites/{}/revoke"), "{}", on_204<GroupList>()},
        {"join", [](auto& c) { return said(post_groups_join(c, *join_group_request("ab-cd"))); }, "POST",
         "/groups/join", R"({"code":"ABCD"})", on_204<p::JoinGroupResult>()},
        // Friends, family and blocks.
        {"friends", [](auto& c) { return said(get_friends(c)); }, "GET", "/friends", std::nullopt,
         on_204<p::FriendsView>()},
        {"ask friend", [](auto& c) { return said(post_friends(c, FriendChange::Ask, {"bo", std::nullopt})); }, "POST",
         "/friends", R"({"username":"bo","for_child":null})", "ok"},
        {"remove friend", [](auto& c) { return said(post_friends(c, FriendChange::Remove, {"bo", "kid"})); }, "POST",
         "/friends/remove", R"({"username":"bo","for_child":"kid"})", "ok"},
        {"answer friend", [](auto& c) { return said(post_friends_answer(c, {"bo", "kid", false})); }, "POST",
         "/friends/answer", R"({"requester":"bo","target":"kid","accept":false})", "ok"},
        {"family", [](auto& c) { return said(get_family(c)); }, "GET", "/family", std::nullopt,
         on_204<std::vector<p::FamilyMember>>()},
        {"add child", [](auto& c) { return said(post_family(c, {"kid", "password1", 2015, 3})); }, "POST", "/family",
         R"({"username":"kid","password":"password1","birth_year":2015,"birth_month":3})", on_204<p::FamilyMember>()},
        {"child online", [id](auto& c) { return said(post_family_online(c, id, {true})); }, "POST",
         at("/family/{}/online"), R"({"online":true})", on_204<p::FamilyMember>()},
        {"child content", [id, nothing_allowed](auto& c) { return said(post_family_content(c, id, nothing_allowed)); },
         "POST", at("/family/{}/content"),
         R"({"only_approved":false,"violence":"none","fear":"none","competitive":false,"mild_language":false,)"
         R"("simulated_gambling":false,"approved":[]})",
         on_204<p::FamilyMember>()},
        {"child limits", [id](auto& c) { return said(post_family_release(c, id)); }, "POST", at("/family/{}/release"),
         "null", "ok"},
        {"blocks", [](auto& c) { return said(get_blocks(c)); }, "GET", "/blocks", std::nullopt,
         on_204<std::vector<p::Account>>()},
        {"block", [](auto& c) { return said(post_blocks(c, BlockChange::Block, {"bo"})); }, "POST", "/blocks",
         R"({"username":"bo"})", on_204<std::vector<p::Account>>()},
        {"unblock", [](auto& c) { return said(post_blocks(c, BlockChange::Unblock, {"bo"})); }, "POST",
         "/blocks/remove", R"({"username":"bo"})", on_204<std::vector<p::Account>>()},
        // Projects and revisions.
        {"projects", [](auto& c) { return said(get_projects(c)); }, "GET", "/projects", std::nullopt,
         on_204<std::vector<p::Project>>()},
        {"new project", [](auto& c) { return said(post_project(c, {"my-mod"})); }, "POST", "/projects",
         R"({"name":"my-mod"})", on_204<p::Project>()},
        {"rename", [id](auto& c) { return said(post_project_rename(c, id, {"my-mod"})); }, "POST",
         at("/projects/{}/rename"), R"({"name":"my-mod"})", on_204<p::Project>()},
        {"remix", [id](auto& c) { return said(post_project_remix(c, id, id, {"my-mod-remix"})); }, "POST",
         at("/projects/{}/revisions/{}/remix"), R"({"name":"my-mod-remix"})", on_204<p::Project>()},
        {"delete project", [id](auto& c) { return said(post_project_delete(c, id)); }, "POST",
         at("/projects/{}/delete"), "null", "ok"},
        {"revisions", [id](auto& c) { return said(get_project_revisions(c, id)); }, "GET", at("/projects/{}/revisions"),
         std::nullopt, on_204<std::vector<p::DraftRevision>>()},
        {"revision files", [id](auto& c) { return said(get_revision_files(c, id, id)); }, "GET",
         at("/projects/{}/revisions/{}/files"), std::nullopt, on_204<std::vector<p::RevisionFile>>()},
        {"first upload", [id](auto& c) { return said(post_project_release(c, id, first_upload())); }, "POST",
         at("/projects/{}/release"),
         R"({"name":"my-mod","version":"1.0.1","entry":"mod.rn","permissions":[],"files":[{"path":"mod.rn","data":"eA=="}],"kept":[]})",
         on_204<p::DraftRevision>()},
        {"upload on a base", [id](auto& c) { return said(post_project_release(c, id, upload_on_base())); }, "POST",
         at("/projects/{}/release"),
         std::string(R"({"name":"my-mod","version":"1.0.1","entry":"mod.rn","permissions":["rooms:play"],)"
                     R"("namespace":"ada","client_version":">=0.1.0","files":[],)"
                     R"("assets":[{"path":"a.png","sha256":"ab","size":3},{"path":"b.png","sha256":"cd","size":4,"url":"https://cdn/b"}],)"
                     R"("base":"r0","kept":["mod.rn"],"changelog":"Fixes","publish":)") +
             kPublishJson + "}",
         on_204<p::DraftRevision>()},
        {"publish", [id](auto& c) { return said(post_revision_publish(c, id, id, public_sharing())); }, "POST",
         at("/projects/{}/revisions/{}/publish"), kPublishJson, "ok"},
        // Contacts.
        {"publisher contact", [](auto& c) { return said(get_publisher_contact(c)); }, "GET", "/contacts/publisher",
         std::nullopt, "ok"},
        {"namespace contacts", [](auto& c) { return said(get_namespace_contact(c)); }, "GET", "/contacts/namespace",
         std::nullopt, on_204<NamespaceContacts>()},
        {"save publisher contact", [](auto& c) { return said(post_publisher_contact(c, {"Ada", "ada@example.com"})); },
         "POST", "/contacts/publisher", R"({"name":"Ada","email":"ada@example.com"})", on_204<p::ContactInfo>()},
        {"namespace contact", [](auto& c) { return said(post_namespace_contact(c, {"ada", std::nullopt, "Ada", "a@x"})); },
         "POST", "/contacts/namespace", R"({"namespace":"ada","name":"Ada","email":"a@x"})", on_204<p::ContactInfo>()},
        {"namespace contact as publisher",
         [](auto& c) { return said(post_namespace_contact(c, {"ada", "a1", "Ada", "a@x"})); }, "POST",
         "/contacts/namespace", R"({"namespace":"ada","account_id":"a1","name":"Ada","email":"a@x"})",
         on_204<p::ContactInfo>()},
        // Collaborators, error reports, publish requests, client releases.
        {"access", [id](auto& c) { return said(get_project_access(c, id)); }, "GET", at("/projects/{}/access"),
         std::nullopt, on_204<std::vector<p::AccessEntry>>()},
        {"add tester", [id](auto& c) { return said(post_project_access(c, id, {"bo", p::ProjectRole::Tester})); },
         "POST", at("/projects/{}/access"), R"({"username":"bo","role":"tester"})", "ok"},
        {"remove access", [id](auto& c) { return said(post_project_access(c, id, {"bo", std::nullopt})); }, "POST",
         at("/projects/{}/access"), R"({"username":"bo","role":null})", "ok"},
        {"error reports", [id](auto& c) { return said(get_project_errors(c, id)); }, "GET", at("/projects/{}/errors"),
         std::nullopt, on_204<std::vector<p::ErrorReportView>>()},
        {"report an error",
         [id](auto& c) { return said(post_error_report(c, id, id, p::make_error_report("boom", "", std::nullopt))); },
         "POST", at("/projects/{}/revisions/{}/errors"), R"({"message":"boom","platform":"windows","engine":"0.4.0"})",
         "ok"},
        {"publish requests", [](auto& c) { return said(get_publish_requests(c)); }, "GET", "/publish-requests",
         std::nullopt, on_204<std::vector<p::PublishRequest>>()},
        {"answer request", [id](auto& c) { return said(post_publish_request_answer(c, id, {true, true})); }, "POST",
         at("/publish-requests/{}/answer"), R"({"accept":true,"rules":true})", "ok"},
        {"client release", [id](auto& c) { return said(get_client_release(c, id)); }, "GET", at("/clients/{}"),
         std::nullopt, on_204<p::ClientRelease>()},
        {"client release as typed", [](auto& c) { return said(get_client_release(c, "Windows")); }, "GET",
         "/clients/Windows", std::nullopt, on_204<p::ClientRelease>()},
        {"client upload",
         [id](auto& c) { return said(post_client_upload(c, id, {"0.5.0", "morvic.exe", 10, "ab", std::nullopt})); },
         "POST", at("/clients/{}/upload"), no_notes_upload, on_204<p::ClientUploadGrant>()},
        {"client by link",
         [id](auto& c) {
             // The values are positional and match the seven keys of the body in order. Fields
             // that say little for a release by link are still sent: size goes out as 0 and the
             // missing notes as null.
             return said(post_client_release(c, id, {"0.5.0", "morvic-windows-0.5.0", 0, "", std::nullopt, "", "https://x/y"}));
         },
         "POST", at("/clients/{}/release"),
         R"({"version":"0.5.0","filename":"morvic-windows-0.5.0","size":0,"sha256":"","notes":null,"object_key":"","public_url":"https://x/y"})",
         on_204<p::ClientRelease>()},
        // Packages, dependencies, grants, namespaces and tokens.
        {"package", [id](auto& c) { return said(get_revision_package(c, id, id)); }, "GET",
         at("/projects/{}/revisions/{}/package"), std::nullopt, on_204<p::DownloadPackage>()},
        {"fetch", [](auto& c) { return said(post_dependencies_fetch(c, {"p1", "r1", "@a/b"})); }, "POST",
         "/dependencies/fetch", R"({"project":"p1","revision":"r1","package":"@a/b"})", on_204<p::DownloadPackage>()},
        {"resolve", [](auto& c) { return said(post_dependencies_resolve(c, {"@a/b", "=1.0.0", std::nullopt})); },
         "POST", "/dependencies/resolve", R"({"package":"@a/b","requirement":"=1.0.0","release":null})",
         on_204<p::DownloadPackage>()},
        {"presign", [](auto& c) { return said(post_assets_presign(c, {{{"ab", 3}}})); }, "POST", "/assets/presign",
         R"({"assets":[{"sha256":"ab","size":3}]})", on_204<p::PresignAssetsResponse>()},
        {"grant",
         [](auto& c) {
             // Scopes are written by their wire names in the order given, "rooms:host" before
             // "rooms:read". The missing room goes out as null and is not dropped.
             return said(post_mod_grant(c, {"r1", {p::Scope::RoomsHost, p::Scope::RoomsRead}, std::nullopt}));
         },
         "POST", "/mod-grants", R"({"release_id":"r1","permissions":["rooms:host","rooms:read"],"room_id":null})",
         on_204<p::ModGrant>()},
        {"namespaces", [](auto& c) { return said(get_namespaces(c)); }, "GET", "/namespaces", std::nullopt,
         on_204<std::vector<std::string>>()},
        {"claim namespace", [](auto& c) { return said(post_namespaces(c, {"ada"})); }, "POST", "/namespaces",
         R"({"name":"ada"})", on_204<std::vector<std::string>>()},
        {"tokens", [](auto& c) { return said(get_namespace_tokens(c)); }, "GET", "/namespaces/tokens", std::nullopt,
         on_204<std::vector<p::NamespaceTokenInfo>>()},
        {"new token", [](auto& c) { return said(post_namespace_token(c, {"ada", "ci", std::nullopt})); }, "POST",
         "/namespaces/tokens", R"({"namespace":"ada","label":"ci"})", on_204<p::CreatedNamespaceToken>()},
        {"new token for a month", [](auto& c) { return said(post_namespace_token(c, {"ada", "ci", 30})); }, "POST",
         "/namespaces/tokens", R"({"namespace":"ada","label":"ci","expires_in_days":30})",
         on_204<p::CreatedNamespaceToken>()},
        {"revoke token", [id](auto& c) { return said(post_namespace_token_revoke(c, id)); }, "POST",
         at("/namespaces/tokens/{}/revoke"), "{}", "ok"},
        // Discovery, reports and moderation.
        {"mods", [on_off_on](auto& c) { return said(get_mods(c, on_off_on)); }, "GET",
         "/mods?exclude_liked_hidden=1&exclude_hated_liked=0&taste_boost=1", std::nullopt,
         on_204<std::vector<p::ModRelease>>()},
        {"filters", [on_off_on](auto& c) { return said(post_mods_filters(c, on_off_on)); }, "POST", "/mods/filters",
         R"({"exclude_liked_hidden":true,"exclude_hated_liked":false,"taste_boost":true})", "ok"},
        {"recommend", [](auto& c) { return said(post_experience_mark(c, ExperienceMarkKind::Recommend, {"@a/b", false})); },
         "POST", "/mods/recommend", R"({"experience":"@a/b","on":false})", "ok"},
        {"not interested",
         [](auto& c) { return said(post_experience_mark(c, ExperienceMarkKind::NotInterested, {"@a/b", true})); },
         "POST", "/mods/not-interested", R"({"experience":"@a/b","on":true})", "ok"},
        {"staff recommend",
         [](auto& c) { return said(post_experience_mark(c, ExperienceMarkKind::StaffRecommend, {"@a/b", true})); },
         "POST", "/moderation/recommend", R"({"experience":"@a/b","on":true})", "ok"},
        {"report", [](auto& c) { return said(post_report(c, {p::ReportKind::Player, "bo", p::ReportReason::Bullying})); },
         "POST", "/reports", R"({"kind":"player","target":"bo","reason":"bullying"})", "ok"},
        {"queue", [](auto& c) { return said(get_moderation(c)); }, "GET", "/moderation", std::nullopt,
         on_204<p::ModerationQueue>()},
        {"send back", [id](auto& c) { return said(post_moderation_approval(c, id, {false})); }, "POST",
         at("/moderation/releases/{}"), R"({"approve":false})", "ok"},
        {"approve from the command line", [id](auto& c) { return said(post_moderation_release(c, id, {true})); },
         "POST", at("/moderation/releases/{}"), R"({"approve":true})", "ok"},
        {"dismiss report",
         [id](auto& c) { return said(post_moderation_action(c, ModerationSubject::Report, id, {"dismiss"})); }, "POST",
         at("/moderation/reports/{}"), R"({"action":"dismiss"})", "ok"},
        {"suspend claim",
         [id](auto& c) { return said(post_moderation_action(c, ModerationSubject::Claim, id, {"suspend"})); }, "POST",
         at("/moderation/claims/{}"), R"({"action":"suspend"})", "ok"},
        {"close dispute", [id](auto& c) { return said(post_moderation_dispute_close(c, id)); }, "POST",
         at("/moderation/disputes/{}"), "null", "ok"},
        {"dismiss flag", [](auto& c) { return said(post_moderation_flag_dismiss(c, std::numeric_limits<int64_t>::min())); }, "POST",
         "/moderation/flags/-9223372036854775808", "null", "ok"},
        {"dismiss a large flag", [](auto& c) { return said(post_moderation_flag_dismiss(c, std::numeric_limits<int64_t>::max())); }, "POST",
         "/moderation/flags/9223372036854775807", "null", "ok"},
        {"hold", [user_hold](auto& c) { return said(post_moderation_hold(c, user_hold)); }, "POST",
         "/moderation/holds", R"({"scope":"account","target":"alice","reason":"needs_contact","note":null})",
         on_204<p::HoldView>()},
        {"lift", [id](auto& c) { return said(post_moderation_hold_lift(c, id)); }, "POST",
         at("/moderation/holds/{}/lift"), "null", "ok"},
        {"trusted namespaces",
         [](auto& c) { return said(post_trusted_namespaces(c, trusted_namespaces_request(" @a , , b,,"))); }, "POST",
         "/moderation/trusted_namespaces", R"({"namespaces":["a","b"]})", on_204<std::vector<std::string>>()},
    };
}

// The head and body of one raw request: its request line, the names of the headers the
// client was told to send, in their order, and the body.
struct RawRequest {
    // The first line of the head, without its line break.
    std::string line;
    // Whole header lines, name and value, in the order they arrived. Other headers are not kept,
    // so what the HTTP library adds by itself cannot disturb the comparison.
    std::vector<std::string> ours;
    std::string body;
};

// Works on the bytes as received instead of a parsed request, because the order of the headers is
// part of what is being tested.
RawRequest split_raw(const std::string& raw) {
    RawRequest out;
    // The first blank line ends the head. It is not part of `head`, so the last header line has no
    // "\r\n" of its own. If there is no blank line, the whole text counts as head.
    const size_t head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    // The check comes first because npos + 4 would wrap around to a small offset and take part of
    // the head for the body. The 4 skips the "\r\n\r\n" itself.
    out.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    size_t from = 0;
    // `from` is the start of a line and `end` the place of its "\r\n", so the next line starts 2
    // further on. In "POST /x HTTP/1.1\r\nHost: h" the first line ends at 16 and the second starts
    // at 18.
    for (size_t end; from <= head.size(); from = end + 2) {
        end = head.find("\r\n", from);
        // The last line has no line break after it, so it runs to the end of the head.
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(from, end - from);
        // Offset 0 occurs in the first round alone, which makes this the request line.
        if (from == 0) out.line = line;
        // Lines form the outer loop and names the inner one, which keeps the order of arrival.
        // With the loops swapped, "Authorization" would come first whatever the client sent. The
        // match is case-sensitive, so the spelling of the names is tested too.
        for (const char* name : {"Authorization:", "Content-Type:"})
            if (line.starts_with(name)) out.ours.push_back(line);
        if (end == head.size()) break;
    }
    return out;
}

// Runs every row against `server` (answering 204) and checks what reached it.
void expect_rows_sent(ApiServer& server, const std::string& id, const std::string& seg) {
    // Scripted once for the whole table: each row gets the same 204.
    server.reply({204});
    const CloudClient client{server.url(), "tok-7"};
    const std::vector<Row> table = rows(id, seg);
    // The server keeps its record across calls of this function, and the test calls it four times
    // on one server. Remembering the count lets row i be found at `before + i`.
    const size_t before = server.requests().size();
    // Runs the whole table before looking at any request. Each call's result is checked here,
    // while what it sent is checked further down from the record.
    for (const Row& row : table) EXPECT_EQ(row.call(client), row.answered_204) << row.name << " with " << id;
    const auto seen = server.requests();
    // Rows and requests are paired by position, so a call that sent nothing or sent twice would
    // shift the rows after it. The assert also keeps the index below in range. It leaves just this
    // function, so the next id is still tried.
    ASSERT_EQ(seen.size() - before, table.size()) << "one request a call";
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& row = table[i];
        const SeenRequest& got = seen[before + i];
        // Adds the row and the id to the message of each check below, which would not say by
        // itself which of the many rows failed.
        SCOPED_TRACE(row.name + " with " + id);
        EXPECT_EQ(got.method, row.method);
        // The path is compared in its encoded form, so an id that arrives as a bare "/" or ".."
        // fails. A query is recorded apart from the path and joined again here, because the row
        // holds both as one target.
        EXPECT_EQ(got.path + (got.query ? "?" + *got.query : ""), "/api/v1" + row.target);
        EXPECT_EQ(got.header("Authorization"), "Bearer tok-7");
        // Compares optionals, so a row without a body demands that the header is absent, not
        // merely empty.
        EXPECT_EQ(got.header("Content-Type"), row.body ? std::optional<std::string>("application/json") : std::nullopt);
        // A row without a body expects an empty one. Whether a body was announced at all shows in
        // the header check above.
        EXPECT_EQ(got.body, row.body.value_or(""));
    }
}

}  // namespace endpoint_rows

TEST(EndpointRequests, EachEndpointSendsItsMethodPathHeadersAndBody) {
    ApiServer server;
    // The ids a server hands out go in unchanged; anything else is one encoded segment, so
    // no id can make a path of another shape.
    const std::pair<std::string, std::string> ids[] = {
        {"p-1_x", "p-1_x"}, {"a b/c?", "a%20b%2Fc%3F"}, {"..", "%2E%2E"}, {"#/../x", "%23%2F%2E%2E%2Fx"}};
    // With "#/../x" the rename row must send "/projects/%23%2F%2E%2E%2Fx/rename", still a single
    // segment between the two fixed ones. The dots are encoded as well, because a bare ".."
    // segment may be resolved away on the route as a step upwards.
    for (const auto& [id, seg] : ids) endpoint_rows::expect_rows_sent(server, id, seg);
}

TEST(EndpointRequests, HeadersGoOutAuthorizationFirst) {
    // The blank line at the end completes the response head; a 204 has no body, so the client has
    // nothing more to wait for.
    RawHttpServer raw("HTTP/1.1 204 No Content\r\n\r\n");
    const CloudClient client{raw.url(), "tok-7"};
    // One id is enough, as the other test tries the rest. The strings passed here are temporaries
    // that may be gone before the first call, which is why the lambdas in rows() capture the id by
    // value.
    for (const auto& row : endpoint_rows::rows("a b/c?", "a%20b%2Fc%3F")) {
        SCOPED_TRACE(row.name);
        // The result is dropped: the other test already compares it with `answered_204`.
        row.call(client);
        // Has to be read before the next round, since it gives the latest request.
        const auto sent = endpoint_rows::split_raw(raw.last_request());
        EXPECT_EQ(sent.line, row.method + " /api/v1" + row.target + " HTTP/1.1");
        std::vector<std::string> expected{"Authorization: Bearer tok-7"};
        if (row.body) expected.push_back("Content-Type: application/json");
        // Comparing the whole list covers order, values and number at once: a second
        // "Authorization" line or a "Content-Type" on a call without a body fails as well.
        EXPECT_EQ(sent.ours, expected);
        EXPECT_EQ(sent.body, row.body.value_or(""));
    }
}

TEST(EndpointRequests, AnErrorReportLeavesOutAStateOverTheLimit) {
    ApiServer server;
    server.reply({204});
    // No token this time, which lets the last check show that the header is then left out.
    const CloudClient client{server.url(), std::nullopt};
    // A state is JSON text; digits alone are one, and need no escaping in the body.
    const std::string at_limit(p::error_report_state_limit, '7');
    // One character more than `at_limit`, so the two strings sit on both sides of the boundary: a
    // state of exactly the limit is still sent.
    const std::string over_limit(p::error_report_state_limit + 1, '7');
    // The message starts with the mod's folder, given as the second argument. Folder and slash
    // must be cut off, so "/mods/x/mod.rn:3: boom" goes out as "mod.rn:3: boom".
    ASSERT_TRUE(cloud::endpoints::post_error_report(client, "p1", "r1", p::make_error_report("/mods/x/mod.rn:3: boom", "/mods/x", at_limit)));
    ASSERT_TRUE(cloud::endpoints::post_error_report(client, "p1", "r1", p::make_error_report("boom", "/mods/x", over_limit)));
    const auto seen = server.requests();
    // Stops the test if a report is missing, because both entries are indexed below.
    ASSERT_EQ(seen.size(), 2u) << "the report goes out either way";
    // The state travels as a JSON string, in quotes, although its text would be a number by
    // itself.
    EXPECT_EQ(seen[0].body, R"({"message":"mod.rn:3: boom","state":")" + at_limit + R"(","platform":"windows","engine":"0.4.0"})");
    // The oversized state is neither shortened nor sent as null: its key is gone, and the rest of
    // the report is unchanged.
    EXPECT_EQ(seen[1].body, R"({"message":"boom","platform":"windows","engine":"0.4.0"})");
    EXPECT_FALSE(seen[0].header("Authorization")) << "no token, no header";
}
