// The per-frame start of the sync scan's jobs and the panel's two requests, against the
// recording loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cloud/publish/upload_package.h"
#include "cloud_state_fixture.h"
#include "job_in_flight.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Kind = cloud::SyncStatus::Kind;

// Every test drives a signed-in state by hand: it writes mod folders, sets the lists or the job in
// flight, and makes a call. It then reads the job, the queues and the status text. `settle` has to
// finish a started job before the next call, since a running one holds back scans and requests.
class SyncRequests : public CloudStateTest {
protected:
    // An unedited copy of zoe's "@zoe/kart" 1.0.0 from the test server, and a newer release of it.
    void install_kart(cloud::CloudState& state) {
        // The script has to be on disk before the package is built below, because the recorded
        // hash is taken from the folder's files.
        mods.write("@zoe/kart/mod.rn", "fn main() {}");
        protocol::Installed link{.entry = "mod.rn", .project = "p1", .revision = "r1", .name = "kart",
                                 .version = "1.0.0", .server = state.server, .publisher = "zoe-id"};
        const cloud::publish::LocalMod mod{"@zoe/kart", mods / "@zoe/kart", mods / "@zoe/kart/mod.rn", true};
        // The hash is built with the same name and version that the link records, so the copy
        // counts as unedited and may be replaced by a download.
        link.hash = cloud::publish::build_upload_package(mod, "kart", "1.0.0", {}).value().content_hash().value();
        ASSERT_TRUE(protocol::write_link_file(mods / "@zoe/kart" / protocol::link_file_name, link));
        protocol::ModRelease newer;
        // Same project as the link, but r2 at 1.1.0 against the installed r1 at 1.0.0, which makes
        // it an update.
        newer.project_id = "p1";
        newer.attribution = {"r2", "@zoe/kart", "1.1.0", "h"};
        state.mods = {newer};
    }
    void frame(cloud::CloudState& state) { state.start_sync_scan(mods.path(), {}); }
    // The comparison test repeats this entry, the false and the 42 in its `ComparisonKey`, so a
    // change here has to be made there too.
    cloud::publish::LocalMod game() const { return {"game", mods / "game", mods / "game/mod.rn", true, false, 42}; }
    TempFolder mods;
};

TEST_F(SyncRequests, ADownloadStartsFirstThenTheDependencyJobOnceNothingRuns) {
    cloud::CloudState state = signed_in();
    install_kart(state);
    mods.write("needs/mod.rn", "");
    // A lock file that can't be parsed is still enough to get the folder queued for a dependency
    // job.
    mods.write("needs/morvic.lock", "not a lock");
    state.sync_scan_needed = true;

    // One frame runs the scan and also starts a job from what it found. The download wins over the
    // dependency job, which stays in its queue.
    frame(state);
    ASSERT_TRUE(state.job);
    EXPECT_FALSE(state.job_is_background);
    EXPECT_EQ(state.status, cloud::kWorkingText);
    EXPECT_EQ(state.pending_dependency_jobs, (std::deque<fs::path>{mods / "needs"})) << "waits for a later frame";
    ASSERT_TRUE(settle(state));
    ASSERT_FALSE(api.requests().empty());
    // The revision fetched is r2 from the release, not r1 from the link.
    EXPECT_EQ(api.requests()[0].path, "/api/v1/projects/p1/revisions/r2/package");

    // Whatever text the finished download left is kept here, so the next check doesn't depend on
    // its wording.
    const std::string status = state.status;
    frame(state);
    ASSERT_TRUE(state.job);
    EXPECT_TRUE(state.job_is_background);
    EXPECT_EQ(state.status, status) << "a background job leaves the status alone";
    EXPECT_TRUE(state.sync_started.contains(mods / "needs"));
    ASSERT_TRUE(settle(state));

    // Started once: a new scan does not queue it again until a new mods list arrives.
    state.sync_scan_needed = true;
    // The folder is in `sync_started` by now, which keeps it out of the queue.
    frame(state);
    EXPECT_TRUE(state.pending_dependency_jobs.empty());
    EXPECT_FALSE(state.job && state.job_is_background);
}

TEST_F(SyncRequests, TheScanWaitsWhileAJobRunsAndABadServerDropsTheDownload) {
    cloud::CloudState state = signed_in();
    install_kart(state);
    state.sync_scan_needed = true;
    // True puts a background job in flight, false a foreground one, and `std::nullopt` none.
    set_job_in_flight(state, true);
    // The flag stays set when the scan is held back, so a later frame can still do it.
    frame(state);
    EXPECT_TRUE(state.sync_scan_needed) << "no scan while a job runs";
    EXPECT_TRUE(state.pending_downloads.empty());

    set_job_in_flight(state, std::nullopt);
    state.server = "not a server";
    // Filling the queue by hand with the scan flag off takes the frame straight to the download.
    // The entry is removed when the address is refused, so later frames don't retry it.
    state.pending_downloads = {{"p1", "r2", mods / "@zoe/kart"}};
    state.sync_scan_needed = false;
    frame(state);
    EXPECT_FALSE(state.job);
    EXPECT_TRUE(state.pending_downloads.empty());
    EXPECT_EQ(state.status, "Enter a full server URL");
}

TEST_F(SyncRequests, AComparisonStartsWaitsBehindABackgroundJobOrIsDropped) {
    cloud::CloudState state = signed_in();
    mods.write("game/mod.rn", "fn main() {}");
    protocol::Project unreleased{.id = "p1",
                                 .name = "game",
                                 .owner = {"a1", "ada"},
                                 .role = protocol::ProjectRole::Owner,
                                 .latest = std::nullopt,
                                 .versions = {}};

    state.submit.name = "game";
    // A failed comparison of this mod is forgotten before the new one starts.
    state.submit.failed_comparison = cloud::ComparisonKey{game().entry, false, 42};
    // With neither a latest release nor versions, the server side of the comparison is empty and
    // the job ends without a request.
    state.compare_with_server(game(), unreleased);
    EXPECT_FALSE(state.submit.failed_comparison);
    EXPECT_EQ(state.status, cloud::kWorkingText);
    ASSERT_TRUE(settle(state));
    EXPECT_TRUE(api.requests().empty()) << "a project without releases has no revision to fetch";
    ASSERT_TRUE(state.submit.comparison) << state.status;
    EXPECT_TRUE(state.submit.comparison->server_files.empty());
    EXPECT_FALSE(state.submit.comparison->local_files.empty());

    set_job_in_flight(state, true);
    state.compare_with_server(game(), std::nullopt);
    EXPECT_TRUE(state.queued_job) << "queued behind the background job";
    // Emptied so that the check after the second call can only see what that call queued.
    state.queued_job.reset();
    set_job_in_flight(state, false);
    // Cleared so that an empty status afterwards proves that the dropped request wrote nothing.
    state.status.clear();
    state.compare_with_server(game(), std::nullopt);
    EXPECT_FALSE(state.queued_job);
    EXPECT_EQ(state.status, "") << "dropped without a word: the panel asks again";
}

TEST_F(SyncRequests, SubmitAllWaitsBehindABackgroundJobAndNotBehindAComparison) {
    cloud::CloudState state = signed_in();
    // One mod ahead of the server gives the request something to submit. No folder is written for
    // it, since neither call gets past the job in flight.
    state.sync_statuses = {{"game", {Kind::LocalAhead, "1.0.0", ""}}};
    set_job_in_flight(state, true);
    state.submit_changed(mods.path());
    EXPECT_TRUE(state.queued_job);

    state.queued_job.reset();
    set_job_in_flight(state, false);
    state.status.clear();
    state.submit_changed(mods.path());
    EXPECT_FALSE(state.queued_job);
    EXPECT_EQ(state.status, "") << "dropped without a word";
}

}  // namespace
