// The save sync: the players' per-mod save values go up to the account and the account's
// come back, 2 seconds after the last save, so saves follow the account between devices.
#include <fmt/format.h>

#include <mutex>
#include <system_error>
#include <thread>

#include "cloud/api/server_url.h"
#include "cloud/cloud_state.h"
#include "cloud/endpoints/account.h"
#include "cloud/side_jobs.h"
#include "engine/world/cloud_saves.h"
#include "sys/log.h"

namespace cloud {

// The merge writes up to one file per mod: here, not on the main thread, where it would hold
// up a frame for as long as the disk takes.
void job_save_sync(SaveSyncSender sender, api::CloudClient client, std::vector<protocol::SaveEntry> entries,
                   std::filesystem::path saves) {
    auto answer = endpoints::post_saves_sync(client, protocol::SyncSavesRequest{std::move(entries)});
    if (!answer) return sender.send(base::fail(answer.error()));
    {
        std::lock_guard lock(engine::world::saves_folder_mutex());
        engine::world::apply_cloud_saves(saves, answer->entries);
    }
    sender.send(base::Status{});
}

void CloudState::sync_saves(const std::filesystem::path& saves, bool force) {
    if (save_sync_job) {
        auto received = save_sync_job->try_receive();
        if (received.state != SaveSyncReceiver::State::Waiting) save_sync_job.reset();
        if (received.state == SaveSyncReceiver::State::Arrived && !*received.message) {
            sys::log_info(fmt::format("[cloud] save sync deferred: {}", received.message->error()));
            if (engine::world::load_cloud_saves(saves)) save_sync_at = now() + kSaveSyncRetry;
        }
    }
    if (force) save_sync_at = now() + kSaveSyncDelay;
    if (!account) {
        save_sync_account.reset();
        return;
    }
    if (save_sync_job) return;
    // The first sync of a run and account sends every value, so the server sees each at least
    // once; later ones only what waits.
    const bool full = save_sync_account != account->id;
    if (!full && !(save_sync_at && now() >= *save_sync_at)) return;

    std::vector<protocol::SaveEntry> entries = engine::world::collect_local_saves(saves, full);
    save_sync_at.reset();
    if (!full && entries.empty()) return;
    auto client = api::normalize_server_url(server, token);
    if (!client) return;
    auto [sender, receiver] = sys::open_one_shot<base::Status>();
    try {
        std::thread(job_save_sync, std::move(sender), std::move(*client), std::move(entries), saves).detach();
    } catch (const std::system_error&) {
        return;
    }
    save_sync_account = account->id;
    save_sync_job = std::move(receiver);
}

}  // namespace cloud
