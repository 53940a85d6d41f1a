/*
 * Chooses one of four views from the cloud state and draws it with the shared account rows. An
 * account counts as signed in only if there is no device lock or the lock names that same account;
 * after that a lock outranks a stored token, and a token outranks the sign-in forms. The views act
 * on the state directly, so a click in one frame can decide which view the next frame draws. The
 * signed-out view adds the server editor, which edits `cloud.server` in place.
 */
#include "cloud/ui/account_section.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/session_jobs.h"
#include "cloud/ui/controls.h"
#include "cloud/ui/account_rows.h"
#include "cloud/ui/form_field.h"
#include "cloud/ui/screen_text.h"
#include "cloud/ui/sign_in_forms.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

namespace cloud::ui {
namespace {

void signed_in(CloudState& cloud, bool busy, bool locked) {
    // A copy: the line's own buttons may forget the account while it is drawn.
    const std::string username = cloud.account->username;
    const std::string server = cloud.server;
    signed_in_line(username, server, locked, busy, cloud);
    if (locked) small_weak_text("This device is set up for this account.");
}

void kept_session(CloudState& cloud, bool busy, const std::filesystem::path& saves) {
    const std::string who = cloud.username.empty() ? std::string("your saved account") : fmt::format("@{}", cloud.username);
    strong_text(fmt::format("Signed in as {} (offline)", who));
    small_weak_text(fmt::format("Couldn't reach {}. Your session is kept and will reconnect automatically.", cloud.server));
    space(6);
    device_signed_in_row(busy, cloud, saves);
}

// Only the account the device was set up for signs in here, or the guardian lifts the lock.
void locked_device(CloudState& cloud, bool busy, const DeviceLock& lock, const std::filesystem::path& saves) {
    small_weak_text(fmt::format("Server: {}", cloud.server));
    ::ui::gui::label(fmt::format("This device is set up for @{}.", lock.username));
    cloud.username = lock.username;
    password_row(cloud.password);
    // The exchange hands the password to the job and leaves the field empty in the same step.
    if (::ui::gui::button(fmt::format("Sign in as @{}", lock.username), {.enabled = !busy}))
        cloud.start_job(job_sign_in(lock.username, std::exchange(cloud.password, {})));
    guardian_unlock(cloud, saves);
}

// The address field with the default and the recent servers to pick from; what was picked
// or forgotten is acted on after the list, so the list is never changed while it is drawn.
void server_editor(CloudState& cloud, bool busy, const std::filesystem::path& saves) {
    small_text("Server address (empty: the default)");
    // Each edit of the address drops the token and the mod grants and starts a new session
    // generation, so that nothing obtained under the previous address carries over to another one.
    if (form_field("server_address", "Server address", cloud.server, {.enabled = !busy}).changed) {
        cloud.new_session_generation();
        cloud.token.reset();
        cloud.mod_grants.clear();
    }
    const std::string fallback = default_server_url();
    // Normalised without a token, only to compare it with the choices below. Text that is not a
    // valid address matches none of them, so the default and all recent servers stay on offer.
    const auto typed = api::normalize_server_url(base::trim_unicode(cloud.server), std::nullopt);
    const auto is_typed = [&](const std::string& url) { return typed && typed->server == url; };
    std::optional<std::string> use, forget;
    if (!is_typed(fallback) && small_button(fmt::format("Use {} (the default)", fallback), !busy)) use = fallback;
    for (const std::string& entry : cloud.servers)
        if (!is_typed(entry)) recent_server_row(busy, entry, use, forget);
    if (use) {
        cloud.switch_server(std::move(*use));
        cloud.asked_in_form = true;
        cloud.server_editor_open = !cloud.use_server(saves);
    }
    if (forget) {
        std::erase(cloud.servers, *forget);
        cloud.save_config(saves);
    }
}

void signed_out(CloudState& cloud, bool busy, const std::filesystem::path& saves) {
    group_frame([&] { create_account_form(!busy, cloud, saves); });
    space(10);
    server_row(cloud, busy, saves);
    // Comes after server_row, so the editor appears or goes in the same frame as a click on
    // "Change" or an accepted "Done".
    if (cloud.server_editor_open) server_editor(cloud, busy, saves);
}

}  // namespace

// Repeats the conditions under which account_section reaches its last branch, and has to change
// along with them.
bool section_shows_status(const CloudState& cloud) {
    return !cloud.account && !cloud.device_lock && !cloud.token && form_shows_status(cloud);
}

void account_section(CloudState& cloud, const std::filesystem::path& saves) {
    const bool busy = cloud.busy();
    // A copy, so that `lock` stays valid while the locked view is drawn, even if the guardian's
    // unlock clears the one in the state. With a lock for "ann" and the account "bob", the locked
    // view shows.
    const std::optional<DeviceLock> lock = cloud.device_lock;
    if (cloud.account && (!lock || lock->username == cloud.account->username)) signed_in(cloud, busy, lock.has_value());
    else if (lock) locked_device(cloud, busy, *lock, saves);
    else if (cloud.token) kept_session(cloud, busy, saves);
    else signed_out(cloud, busy, saves);
}

}  // namespace cloud::ui
