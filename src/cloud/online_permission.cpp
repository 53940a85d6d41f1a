/*
 * Decides whether a mod may go online through a chain of checks in which the first that applies
 * gives the answer. The chain reads the session, the mod's link file, the project list and the
 * per-release records in CloudState. A Pending answer may leave work behind, either a grant
 * request or a question for the player, and a later check picks up what came of it. The request
 * runs on a detached thread and reports through a one-shot channel whose receiver is kept in the
 * state.
 */
#include "cloud/online_permission.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/files.h"
#include "cloud/api/server_url.h"
#include "cloud/endpoints/packages.h"
#include "cloud/mod_link.h"
#include "protocol/link_file.h"
#include "sys/data_files.h"

namespace cloud {
namespace {

// Larger link or consents files are not the small records they should be; reading them
// every frame would stall it.
constexpr std::uintmax_t kMaxSmallFile = 64 * 1024;

// Looks at the path itself without following it, so a symbolic link counts as not regular, even
// one to a small file. A file of exactly 65536 bytes passes and one of 65537 does not; any file
// system error gives false.
bool small_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxSmallFile;
}

std::optional<protocol::Installed> read_link(const std::filesystem::path& folder) {
    if (!small_regular_file(folder / protocol::link_file_name)) return std::nullopt;
    return read_mod_link(folder);
}

bool holds(const std::vector<protocol::Scope>& scopes, protocol::Scope scope) {
    return std::ranges::find(scopes, scope) != scopes.end();
}

// True when nothing is wanted. Extra allowed scopes do no harm: allowed {A, B} covers wanted {A},
// but not the other way round.
bool has_all(const std::vector<protocol::Scope>& allowed, const std::vector<protocol::Scope>& wanted) {
    return std::ranges::all_of(wanted, [&](protocol::Scope s) { return holds(allowed, s); });
}

// Cuts to whole seconds, and a clock set before 1970 gives 0 rather than a negative time.
std::int64_t wall_clock_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace

// The empty result of a missing or malformed file is cached too, so later edits of the file go
// unseen while the cache is filled. The reference points into `cloud.online_consents` and dies
// when that is reset.
const OnlineConsents& read_online_consents(CloudState& cloud, const std::filesystem::path& saves) {
    if (cloud.online_consents) return *cloud.online_consents;
    OnlineConsents consents;
    const std::filesystem::path path = saves / kConsentsFile;
    if (auto bytes = sys::read_data_file(saves.parent_path(), path, kMaxSmallFile))
        if (auto read = protocol::from_json<OnlineConsents>(*bytes)) consents = std::move(*read);
    return cloud.online_consents.emplace(std::move(consents));
}

OnlinePermission check_online_permission(CloudState& cloud, const std::filesystem::path& mods,
                                         const std::filesystem::path& saves, std::string_view mod_id,
                                         std::int64_t now) {
    using P = OnlinePermission;
    const auto session = cloud.server_url();
    if (!session) return {P::SignedOut{}};
    const auto& [server_url, token] = *session;

    const std::optional<protocol::Installed> link = read_link(mods / base::path_from_utf8(mod_id));
    if (!link) return {P::Session{server_url, token}};
    // Until the lists arrive nobody can tell whether the player belongs to the project, and going
    // on could refuse a developer's own mod.
    if (!cloud.lists_loaded) return {P::Pending{}};
    // A tester does not count as a member here and goes through the consent steps like any other
    // player.
    const bool member = std::ranges::any_of(cloud.projects, [&](const protocol::Project& p) {
        return p.id == link->project && p.role != protocol::ProjectRole::Tester;
    });
    if (member) return {P::Session{server_url, token}};
    if (link->server != server_url) return {P::Refused{"this mod came from another server"}};

    OnlineCheck& check = cloud.online_check;
    const std::string& release = link->revision;
    // Refusals are recorded per release, so a newer release of the same mod is judged afresh. They
    // come before the grant lookup: a declined release stays refused even while a usable grant
    // exists.
    if (check.declined_releases.contains(release))
        return {P::Refused{fmt::format("you didn't allow {} to play online", mod_id)}};
    if (auto error = check.grant_errors.find(release); error != check.grant_errors.end())
        return {P::Refused{fmt::format("couldn't connect {} to play online: {}", mod_id, error->second)}};
    if (link->permissions.empty()) return {P::Refused{fmt::format("{} didn't ask to play online", mod_id)}};
    // A grant that is no longer usable at `now` falls through to the consents, where a remembered
    // yes requests a new one without asking again.
    if (auto grant = check.grants_by_release.find(release);
        grant != check.grants_by_release.end() && grant->second.grant.usable_at(now))
        return {P::Grant{server_url, grant->second.token}};

    const OnlineConsents& consents = read_online_consents(cloud, saves);
    // Consent for the whole project comes first; the release's own entry is looked up only when
    // the project has none. If the player agreed to {A} and the link now wants {A, B}, has_all
    // fails and the question is put again.
    auto entry = consents.find(link->project);
    if (entry == consents.end()) entry = consents.find(release);
    if (entry != consents.end() && has_all(entry->second, link->permissions)) {
        cloud.request_mod_grant(release, link->permissions);
        return {P::Pending{}};
    }
    // Holds one question at a time. Another mod that needs an answer stays Pending and can set its
    // own question on a check made after this one is cleared.
    if (!check.online_question)
        check.online_question = OnlineQuestion{link->project, release, std::string(mod_id), link->version,
                                               link->permissions};
    return {P::Pending{}};
}

OnlinePermission check_online_permission(CloudState& cloud, const std::filesystem::path& mods,
                                         const std::filesystem::path& saves, std::string_view mod_id) {
    return check_online_permission(cloud, mods, saves, mod_id, wall_clock_seconds());
}

void job_mod_grant(sys::OneShotSender<base::Result<protocol::ModGrant>> answer, api::CloudClient client, std::string release,
                   std::vector<protocol::Scope> permissions) {
    answer.send(endpoints::post_mod_grant(client, protocol::ModGrantRequest{std::move(release), std::move(permissions), std::nullopt}));
}

void CloudState::request_mod_grant(std::string release, std::vector<protocol::Scope> permissions) {
    // Calls made while a request is outstanding are dropped, so repeated checks do not pile up
    // threads.
    if (mod_grant_request || !token) return;
    auto client = api::normalize_server_url(server, token);
    if (!client) return;
    auto [sender, receiver] = sys::open_one_shot<base::Result<protocol::ModGrant>>();
    try {
        // `release` is copied into the thread because the record below still needs it. That record
        // is made only after the thread has started; made earlier, a failed start would leave a
        // request that blocks all later ones.
        std::thread(job_mod_grant, std::move(sender), std::move(*client), release, std::move(permissions)).detach();
    } catch (const std::system_error&) {
        return;  // no thread: the release is asked again on a later check
    }
    mod_grant_request = GrantRequest{std::move(release), origin(), std::move(receiver)};
}

}  // namespace cloud
