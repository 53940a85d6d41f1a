// The dependencies of a downloaded game: fetched through the game's revision, else resolved
// to their locked release, each answer checked against the game's lock; and the artifacts
// checked against that lock once the game is installed.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "cloud/dependency_artifacts.h"
#include "dependency_rig.h"
#include "protocol/dependency_cache.h"

namespace {

namespace fs = std::filesystem;

// Sets up a game whose lock pins two libraries, so that a test can script the server's answers for
// them or hand them over as artifacts. Member order matters: game is built from cars and roads,
// and project and revision are read out of game, so each must be declared after what it uses. The
// fetch tests go through the client of a DependencyRig and compare both the result and the
// recorded requests. The verification tests need no server and use a TempFolder as the installed
// game's folder.
struct DownloadedGame {
    protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    protocol::DownloadPackage roads = library("@friend/roads", "2.1.0");
    protocol::DownloadPackage game = library("@studio/kart", "1.2.0", {cars, roads});
    std::string project = game.revision.project_id;
    std::string revision = game.revision.release.attribution.release_id;
};

TEST(FetchPackageDependencies, FetchesThroughTheGameThenResolvesTheLockedRelease) {
    DependencyRig rig;
    const DownloadedGame d;
    // Replies are used in order: cars is had at once, the fetch of roads is refused, and the third
    // reply answers the resolve request that follows the refusal.
    rig.serve({answer(d.cars), refusal("not in that revision"), answer(d.roads)});
    const auto artifacts = cloud::fetch_package_dependencies(rig.client, d.game);
    ASSERT_TRUE(artifacts) << artifacts.error();
    EXPECT_EQ(*artifacts, (std::vector<cloud::DependencyArtifact>{{"@friend/cars", d.cars}, {"@friend/roads", d.roads}}));
    // The fallback asks for "=2.1.0" together with the release id, both read from the lock, so it
    // cannot move on to a newer release as a range could.
    EXPECT_EQ(rig.seen(), (std::vector<std::string>{
                              fetch_line(d.project, d.revision, "@friend/cars"),
                              fetch_line(d.project, d.revision, "@friend/roads"),
                              resolve_line("@friend/roads", "=2.1.0", d.roads.revision.release.attribution.release_id),
                          }));
}

TEST(FetchPackageDependencies, EndsAtTheFirstDependencyThatCannotBeHad) {
    DependencyRig rig;
    const DownloadedGame d;
    // Both replies go to cars: its fetch is refused, then its resolve. The later text is the one
    // reported, and roads is not asked for, which gives two requests.
    rig.serve({refusal("first text"), refusal("second text")});
    EXPECT_EQ(cloud::fetch_package_dependencies(rig.client, d.game).error(), "second text");
    EXPECT_EQ(rig.seen().size(), 2u);

    // Another release of the right library is not what the lock pins.
    DependencyRig other;
    // A wrong answer is not treated like a refusal: 1.0.1 in place of 1.0.0 ends the run with no
    // resolve attempt, so one request is recorded.
    other.serve({answer(library("@friend/cars", "1.0.1"))});
    EXPECT_EQ(cloud::fetch_package_dependencies(other.client, d.game).error(),
              "dependency @friend/cars does not match its locked release and content hash");
    EXPECT_EQ(other.seen().size(), 1u);
}

TEST(FetchPackageDependencies, AGameWithoutALockNeedsNothing) {
    DependencyRig rig;
    const auto artifacts = cloud::fetch_package_dependencies(rig.client, library("@studio/solo", "1.0.0"));
    ASSERT_TRUE(artifacts) << artifacts.error();
    EXPECT_TRUE(artifacts->empty());
    EXPECT_TRUE(rig.seen().empty());
}

TEST(FetchPackageDependencies, AnOversizedLockSendsNothing) {
    DependencyRig rig;
    DownloadedGame d;
    // A thousand names exceed the lock file's size limit; a hundred fit in it.
    const auto with_names = [&](int count) {
        // Every name pins the same release, since only the number of entries matters here. The
        // lock is put into a copy of the game, so the second call starts from the same package as
        // the first.
        protocol::DependencyLock lock;
        for (int i = 0; i < count; ++i) lock.packages.emplace(fmt::format("@friend/lib{}", i), pinned(d.cars));
        protocol::DownloadPackage game = d.game;
        for (protocol::PackageFile& file : game.package.files)
            if (file.path == "morvic.lock") file.data = base::base64_encode(protocol::write_lock(lock));
        return cloud::fetch_package_dependencies(rig.client, game);
    };
    // The size is checked before the number of entries: 1000 names stop at the byte limit, while
    // 100 pass it and are refused by the check on the lock itself.
    EXPECT_EQ(with_names(1000).error(), "morvic.lock exceeds 64 KiB");
    EXPECT_EQ(with_names(100).error(), "unsupported or oversized dependency lock");
    EXPECT_TRUE(rig.seen().empty());
}

TEST(VerifyDependencyArtifacts, TheArtifactsMustBeExactlyTheLockedOnes) {
    const DownloadedGame d;
    const cloud::DependencyArtifact cars{"@friend/cars", d.cars}, roads{"@friend/roads", d.roads};
    // The number of artifacts is judged first: one, or three with a repeat, gets the "missing"
    // text for a lock of two. Only lists of the right length reach the checks for a repeated name,
    // a name the lock lacks, and a release that differs from the pinned one.
    const struct {
        std::vector<cloud::DependencyArtifact> artifacts;
        std::string error;
    } cases[] = {
        {{cars}, "missing dependency artifacts; download the game again"},
        {{cars, roads, roads}, "missing dependency artifacts; download the game again"},
        {{cars, cars}, "duplicate dependency artifact"},
        {{cars, {"@friend/boats", d.roads}}, "unexpected dependency artifact"},
        {{cars, {"@friend/roads", d.cars}}, "dependency @friend/roads does not match its locked release and content hash"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps a cache left by one from affecting the next.
        TempFolder folder;
        EXPECT_EQ(cloud::verify_dependency_artifacts(folder.path(), d.game.package, c.artifacts).error(), c.error);
    }
    TempFolder folder;
    // The order of the artifacts is free, here the reverse of the lock's. Success also fills the
    // cache, which the reads below depend on.
    ASSERT_TRUE(cloud::verify_dependency_artifacts(folder.path(), d.game.package, {roads, cars}));
    EXPECT_EQ(protocol::read_dependency_cache(folder.path(), "@friend/roads", pinned(d.roads)), d.roads);
    EXPECT_EQ(protocol::read_dependency_cache(folder.path(), "@friend/cars", pinned(d.cars)), d.cars);
}

TEST(VerifyDependencyArtifacts, TheCacheMustBeAnOrdinaryFolder) {
    const DownloadedGame d;
    TempFolder folder, elsewhere;
    folder.write(".morvic-deps", "a file");
    const std::vector<cloud::DependencyArtifact> artifacts{{"@friend/cars", d.cars}, {"@friend/roads", d.roads}};
    EXPECT_EQ(cloud::verify_dependency_artifacts(folder.path(), d.game.package, artifacts).error(),
              "dependency cache must be an ordinary directory");
    fs::remove(folder / ".morvic-deps");
    // A link to a real folder is refused as well. Following it would write packages outside the
    // game, so the target must still be empty at the end.
    fs::create_directory_symlink(elsewhere.path(), folder / ".morvic-deps");
    EXPECT_EQ(cloud::verify_dependency_artifacts(folder.path(), d.game.package, artifacts).error(),
              "dependency cache must be an ordinary directory");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
