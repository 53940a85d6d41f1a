// The lock job and the install job, run as the job worker runs them, against the recording
// server.
#include <gtest/gtest.h>

#include "cloud/dependency_jobs.h"
#include "dependency_rig.h"
#include "protocol/dependency_cache.h"
#include "protocol/link_file.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs the install job on a mod whose lock pins cars 1.0.0 while its manifest accepts "^1",
// starting with an empty cache. A test scripts the replies, may call link() first, and then run()
// gives the event that failure() or locked_entry() unpacks. Whether link() was called decides the
// first request: through the linked revision, or straight to the locked release. The request
// record grows over the whole test, so counts after a second run include the first.
struct InstallJob : ::testing::Test {
    DependencyRig rig;
    protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");

    InstallJob() { rig.root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock_of({cars}))); }
    // Records which project and revision the mod belongs to, and must be called before run() to
    // have an effect. A failed ASSERT returns from this helper only, so the calling test continues
    // with the failure noted.
    void link(const std::string& project, const std::string& revision) const {
        protocol::Installed installed;
        installed.project = project;
        installed.revision = revision;
        installed.entry = "mod.rn";
        installed.hash = std::string(64, 'c');
        installed.name = "game";
        installed.version = "1.0.0";
        ASSERT_TRUE(protocol::write_link_file(game.folder / protocol::link_file_name, installed));
    }
    // The job is a callable made for the folder; calling it with the client yields its event.
    cloud::CloudEvent run() { return cloud::job_install_dependencies(game.folder)(rig.client); }
    std::string release() const { return cars.revision.release.attribution.release_id; }
    bool cached() const { return protocol::read_dependency_cache(game.folder, "@friend/cars", pinned(cars)).has_value(); }
};

// Gives a marker text for any other event, so that a comparison fails readably instead of reading
// through a null pointer.
std::string failure(const cloud::CloudEvent& event) {
    const auto* failed = std::get_if<cloud::CloudEvent::Failed>(&event.value);
    return failed ? failed->message : "<no failure>";
}

std::optional<fs::path> locked_entry(const cloud::CloudEvent& event) {
    const auto* locked = std::get_if<cloud::CloudEvent::DependenciesLocked>(&event.value);
    return locked ? std::optional(locked->entry) : std::nullopt;
}

TEST_F(InstallJob, ALinkedModFetchesThroughItsRevisionThenResolvesTheLockedRelease) {
    link("proj-game", "rev-game");
    rig.serve({answer(cars)});
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    EXPECT_EQ(rig.seen(), Lines{fetch_line("proj-game", "rev-game", "@friend/cars")});
    EXPECT_TRUE(cached());

    // Removing the cache but not the lock makes the same entry missing again, so the next run has
    // to download it.
    fs::remove_all(game.folder / ".morvic-deps");
    rig.serve({refusal("not in that revision"), answer(cars)});
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    EXPECT_EQ(rig.seen().back(), resolve_line("@friend/cars", "=1.0.0", release()));
    EXPECT_TRUE(cached());

    // Nothing missing: nothing asked.
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    // One request from the first run, two from the second and none from the third.
    EXPECT_EQ(rig.seen().size(), 3u);
}

TEST_F(InstallJob, AnUnlinkedModResolvesItsLockedRelease) {
    rig.serve({answer(cars)});
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    EXPECT_EQ(rig.seen(), Lines{resolve_line("@friend/cars", "=1.0.0", release())});
}

TEST_F(InstallJob, AFailedDownloadResolvesTheWholeModAgain) {
    const protocol::DownloadPackage newer = library("@friend/cars", "1.1.0");
    // The first refusal is for the exact locked release. The job then resolves from the manifest,
    // which tries the kept release under "^1", is refused again, and takes 1.1.0 once the release
    // id is dropped.
    rig.serve({refusal("release withdrawn"), refusal("release withdrawn"), answer(newer)});
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    EXPECT_EQ(rig.seen(), (Lines{resolve_line("@friend/cars", "=1.0.0", release()),
                                 resolve_line("@friend/cars", "^1", release()), resolve_line("@friend/cars", "^1")}));
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), protocol::write_lock(lock_of({newer})));

    // The resolution's own failure is the job's.
    fs::remove_all(game.folder / ".morvic-deps");
    // The lock now pins 1.1.0 and the cache is gone, so the same three steps run again and the
    // last refusal is what the job reports.
    rig.serve({refusal("first"), refusal("second"), refusal("third")});
    EXPECT_EQ(failure(run()), "third");
}

TEST_F(InstallJob, ADownloadThatIsNotTheLockedOneIsRefused) {
    // A mismatch does not start a new resolution as a refusal does; the single request counted at
    // the end of the test shows it.
    rig.serve({answer(library("@friend/cars", "1.0.1"))});
    EXPECT_EQ(failure(run()), "dependency @friend/cars does not match its locked release and content hash");
    rig.root.write("mods/@me/game/morvic.lock", "{]");
    EXPECT_TRUE(failure(run()).starts_with("morvic.lock: ")) << failure(run());
    // With no lock the job succeeds without asking the server, although the manifest still
    // declares a dependency.
    fs::remove(game.folder / "morvic.lock");
    EXPECT_EQ(locked_entry(run()), game.folder / "mod.rn");
    EXPECT_EQ(rig.seen().size(), 1u);
}

TEST(LockJob, ReportsTheEntryScriptOrTheResolutionsText) {
    DependencyRig rig;
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    rig.serve({answer(library("@friend/cars", "1.0.0")), refusal("Session expired. Sign in again.")});
    EXPECT_EQ(locked_entry(cloud::job_lock_dependencies(game, false)(rig.client)), game.entry);
    // Passing true ignores the lock written by the first job: the request carries the range alone,
    // without the kept release id.
    EXPECT_EQ(failure(cloud::job_lock_dependencies(game, true)(rig.client)), "Session expired. Sign in again.");
    EXPECT_EQ(rig.seen().back(), resolve_line("@friend/cars", "^1"));
}

}  // namespace
