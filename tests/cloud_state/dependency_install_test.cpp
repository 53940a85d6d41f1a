// The sync scan's starter of the dependency install job: one queued mod folder at a time, as a
// background job and only while nothing is in flight, reported as DependenciesLocked.
#include <gtest/gtest.h>

#include "cloud_state_fixture.h"
#include "dependency_rig.h"
#include "job_in_flight.h"
#include "protocol/dependency_cache.h"

namespace {

class DependencyInstall : public CloudStateTest {};

TEST_F(DependencyInstall, StartsTheOldestQueuedFolderInTheBackground) {
    DependencyRig rig;
    const protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    rig.root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock_of({cars})));
    cloud::CloudState state = on_server(api.url());
    state.pending_dependency_jobs = {game.folder, rig.mods / "@me/other"};

    set_job_in_flight(state, false);
    state.start_dependency_install();
    EXPECT_EQ(state.pending_dependency_jobs.size(), 2u);  // a job is in flight
    set_job_in_flight(state, std::nullopt);

    state.status = "Connected";
    api.reply_next(answer(cars));
    state.start_dependency_install();
    ASSERT_TRUE(state.job);
    EXPECT_TRUE(state.job_is_background);
    EXPECT_EQ(state.status, "Connected");
    EXPECT_EQ(state.pending_dependency_jobs.size(), 1u);
    ASSERT_TRUE(settle(state));
    EXPECT_EQ(state.downloaded_slot, game.folder / "mod.rn");
    EXPECT_TRUE(state.sync_scan_needed);
    EXPECT_EQ(state.status, "Connected");  // a background job leaves the status line alone
    EXPECT_TRUE(protocol::has_dependency_cache(game.folder, "@friend/cars", pinned(cars)));
    EXPECT_EQ(api.requests().back().path, "/api/v1/dependencies/resolve");
}

}  // namespace
