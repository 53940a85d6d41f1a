// Construction, cloud.json, the server choice and the session accessor of the cloud state.
#include <fmt/format.h>

#include <cstdlib>
#include <system_error>

#include "base/files.h"
#include "base/text.h"
#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/cover.h"
#include "cloud/session_jobs.h"
#include "sys/data_files.h"
#include "sys/process.h"
#include "sys/secrets.h"

#ifndef MORVIC_DEFAULT_SERVER_URL
#error "MORVIC_DEFAULT_SERVER_URL is a build setting (src/CMakeLists.txt)"
#endif

namespace cloud {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSettingsFile = "cloud.json";
// A server, a short list of servers and a user name, with room to spare.
constexpr std::size_t kCloudSettingsBytes = 65536;

// Only presence counts, not the value: MORVIC_SHARING=0 still opens the sharing window.
bool environment_has(const char* name) { return std::getenv(name) != nullptr; }

bool accepted(std::string_view server) { return api::normalize_server_url(server, std::nullopt).has_value(); }

}  // namespace

// Normalised so that save_config can compare it with an equally normalised server.
std::string default_server_url() {
    auto client = api::normalize_server_url(MORVIC_DEFAULT_SERVER_URL, std::nullopt);
    return client ? std::move(client->server) : std::string(MORVIC_DEFAULT_SERVER_URL);
}

std::string settings_json(const Settings& settings) { return protocol::to_json(settings); }

Settings read_settings(std::string_view text) {
    auto settings = protocol::from_json<Settings>(text);
    return settings ? std::move(*settings) : Settings{};
}

Settings load_settings(const fs::path& saves) {
    const std::optional<std::string> text =
        sys::read_data_file(saves.parent_path(), saves / kSettingsFile, kCloudSettingsBytes);
    return text ? read_settings(*text) : Settings{};
}

// The address is kept as given; launch, save_config and server_url each normalise it when they use
// it.
CloudState::CloudState()
    : server(sys::environment_variable("MORVIC_SERVER_URL").value_or(std::string(MORVIC_DEFAULT_SERVER_URL))),
      sharing_open(environment_has("MORVIC_SHARING")) {}

void CloudState::load_config(const fs::path& saves) {
    if (config_loaded) return;
    config_loaded = true;
    sync_scan_needed = true;
    device_lock = load_device_lock(saves);

    Settings settings = load_settings(saves);
    // The file's server stands as written; only a server the normaliser takes is used.
    if (!environment_has("MORVIC_SERVER_URL") && settings.server && accepted(*settings.server))
        server = std::move(*settings.server);
    // Entries the normaliser refuses are dropped here, so the next save_config writes the list
    // without them.
    servers.clear();
    for (auto& entry : settings.servers)
        if (accepted(entry)) servers.push_back(std::move(entry));
    if (settings.username) username = std::move(*settings.username);

    // The device lock has the last word on the server, over both the environment variable and
    // cloud.json, so this step must follow them.
    if (device_lock) {
        if (auto lock_client = api::normalize_server_url(device_lock->server, std::nullopt)) {
            server = std::move(lock_client->server);
        } else {
            // The lock's own address is empty or refused: the lock is bound to the server in use
            // now, normalised where possible.
            auto current = api::normalize_server_url(server, std::nullopt);
            device_lock->server = current ? std::move(current->server) : server;
            (void)save_device_lock(saves, device_lock);  // a lock that cannot be kept still holds for this run
        }
    }

    // The server must be final by now, because the key of the stored session is made from it. The
    // token is set before the check starts, since launch builds the job's client from it. With
    // MORVIC_SCREENSHOT set, no stored session is read and no check runs.
    if (!environment_has("MORVIC_SCREENSHOT")) {
        if (auto stored = sys::secrets::get(credential_key(server))) {
            token = std::move(*stored);
            start_job(job_check_session());
        }
    }
    set_shared_session(server, token);
}

// A server the normaliser refuses ends the save early, leaving an existing file as it was.
void CloudState::save_config(const fs::path& saves) const {
    auto client = api::normalize_server_url(server, std::nullopt);
    if (!client) return;
    Settings settings;
    // The built-in server is left out, so a later run without an entry uses its own built-in one.
    if (client->server != default_server_url()) settings.server = std::move(client->server);
    settings.servers = servers;
    if (account && !account->username.empty()) settings.username = account->username;

    std::error_code ignored;
    const fs::path file = saves / kSettingsFile;
    // With the built-in server, no recent servers and nobody signed in, nothing differs from the
    // defaults and the file goes away.
    if (settings == Settings{}) {
        if (sys::check_data_path(saves.parent_path(), file)) fs::remove(file, ignored);
        return;
    }
    // Nothing is shown for a failed write: the old file, if any, stays.
    (void)sys::write_data_file(saves.parent_path(), file, settings_json(settings));
}

// True means the address was taken, not that the health check started: start_job may drop it. The
// status is cleared before that call, which may set it to the working text.
bool CloudState::use_server(const fs::path& saves) {
    const std::string_view typed = base::trim_unicode(server);
    if (typed.empty()) {
        switch_server(default_server_url());
    } else {
        // `typed` is a view into `server`, which switch_server may replace, so only the client's
        // own string is handed on.
        auto client = api::normalize_server_url(typed, std::nullopt);
        if (!client) {
            status = client.error();
            return false;
        }
        switch_server(std::move(client->server));
    }
    save_config(saves);
    status.clear();
    start_job(job_health());
    return true;
}

std::optional<std::pair<std::string, std::string>> CloudState::server_url() const {
    if (!token) return std::nullopt;
    // Normalised on each call, since `server` can hold an address still being typed.
    auto client = api::normalize_server_url(server, token);
    if (!client) return std::nullopt;
    return std::pair{std::move(client->server), std::move(*client->token)};
}

}  // namespace cloud
