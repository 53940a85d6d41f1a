// Resolving a mod's declared dependencies against the recording server: the order of the
// requests, the lock and the cache it leaves, what a second run reuses, and its texts.
#include <gtest/gtest.h>

#include "base/base64.h"
#include "cloud/dependency_resolution.h"
#include "dependency_rig.h"
#include "protocol/dependency_cache.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Resolves the dependencies in a mod's manifest and checks what is left behind: requests, lock and
// cache. A test creates the mod with rig.game, queues replies in the order the requests are
// expected, runs resolve_and_lock_dependencies and compares rig.seen() with the lines it should
// have sent. The last argument tells whether to update: false keeps locked releases where
// possible, true asks again by range. Lock and cache live in the mod's folder, so a second run in
// the same test builds on the first.
std::string release_of(const protocol::DownloadPackage& download) {
    return download.revision.release.attribution.release_id;
}

// The path is used unchecked, so the download must have a pin that gives a valid cache path.
std::string cache_file(const cloud::publish::LocalMod& mod, const protocol::DownloadPackage& download) {
    return base::path_to_utf8(*protocol::dependency_cache_path(mod.folder, pinned(download)));
}

TEST(ResolveDependencies, WritesAnIndentedLockAndTheCacheThenReusesThem) {
    DependencyRig rig;
    const protocol::DownloadPackage cars = library("@friend/cars", "1.4.0");
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1.0.0"}})");
    rig.serve({answer(cars)});
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    EXPECT_EQ(rig.seen(), Lines{resolve_line("@friend/cars", "^1.0.0")});
    const std::string lock = rig.root.read("mods/@me/game/morvic.lock");
    EXPECT_EQ(lock, protocol::write_lock(lock_of({cars})));
    // The comparison above uses write_lock on both sides and would not notice a change of layout,
    // so the opening of the file is also spelled out.
    EXPECT_TRUE(lock.starts_with("{\n  \"version\": 1,\n  \"packages\": {\n    \"@friend/cars\": {\n      ")) << lock;
    EXPECT_EQ(protocol::read_dependency_cache(game.folder, "@friend/cars", pinned(cars)), cars);

    // A second run finds the kept entry in the cache and leaves the lock file alone.
    fs::last_write_time(game.folder / "morvic.lock", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto stamp = fs::last_write_time(game.folder / "morvic.lock");
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    EXPECT_EQ(rig.seen().size(), 1u);
    EXPECT_EQ(fs::last_write_time(game.folder / "morvic.lock"), stamp);
    // A temporary file left in the mod's folder would show that a write did not finish its
    // replacement.
    for (const fs::directory_entry& entry : fs::directory_iterator(game.folder))
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();

    // Update asks the server again, and the newer release replaces the entry.
    const protocol::DownloadPackage newer = library("@friend/cars", "1.5.0");
    rig.serve({answer(newer)});
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, true));
    // No release id is sent although the lock holds 1.4.0; with it, the server would be asked for
    // the old release again.
    EXPECT_EQ(rig.seen().back(), resolve_line("@friend/cars", "^1.0.0"));
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), protocol::write_lock(lock_of({newer})));
}

TEST(ResolveDependencies, ModsWithoutAManifestLockNothing) {
    DependencyRig rig;
    rig.root.write("mods/loose.rn", "fn main() {}");
    rig.root.write("mods/morvic.lock", "kept as it is");
    // The folder of a single-script mod is the mods folder itself, so a lock written for it would
    // land among all the other mods.
    const cloud::publish::LocalMod loose{.name = "loose", .folder = rig.mods, .entry = rig.mods / "loose.rn"};
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(loose, rig.client, false));
    const cloud::publish::LocalMod bare = rig.game("");
    rig.root.write("mods/@me/game/morvic.lock", "kept as it is");
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(bare, rig.client, true));
    EXPECT_EQ(rig.root.read("mods/morvic.lock"), "kept as it is");
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), "kept as it is");

    // A manifest without dependencies locks none.
    const cloud::publish::LocalMod plain = rig.game(R"({"version":"1.0.0"})");
    // The earlier text is removed so that the check below sees a lock written by this run: one
    // with no packages, rather than no file.
    fs::remove(plain.folder / "morvic.lock");
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(plain, rig.client, false));
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), protocol::write_lock({}));
    EXPECT_TRUE(rig.seen().empty());
}

TEST(ResolveDependencies, WalksBreadthFirstFetchingThroughEachParent) {
    DependencyRig rig;
    const protocol::DownloadPackage wheels = library("@friend/wheels", "3.0.0");
    const protocol::DownloadPackage cars = library("@friend/cars", "1.0.0", {wheels});
    const protocol::DownloadPackage roads = library("@friend/roads", "2.0.0");
    // The manifest names roads first, but requests follow the order of the names, so cars is asked
    // for first.
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/roads":"^2","@friend/cars":"^1"}})");
    // Both direct dependencies come before wheels, which only the lock inside cars brings in.
    // Going depth first would ask for wheels second and get the answer for roads.
    rig.serve({answer(cars), answer(roads), answer(wheels)});
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    // Direct dependencies are resolved by range. A nested one is fetched through the project and
    // release of the package that locks it, so it is the release its parent was published with.
    EXPECT_EQ(rig.seen(), (Lines{resolve_line("@friend/cars", "^1"), resolve_line("@friend/roads", "^2"),
                                 fetch_line(cars.revision.project_id, release_of(cars), "@friend/wheels")}));
    // The lock is flat: wheels stands beside the libraries the manifest names.
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), protocol::write_lock(lock_of({cars, roads, wheels})));
    EXPECT_EQ(protocol::read_dependency_cache(game.folder, "@friend/wheels", pinned(wheels)), wheels);

    // A fetch that fails ends the run: nothing is resolved after it and the lock stays.
    DependencyRig failing;
    const cloud::publish::LocalMod again = failing.game(R"({"dependencies":{"@friend/roads":"^2","@friend/cars":"^1"}})");
    // A valid empty lock is in place beforehand, so that a partial result written before the
    // failure would be seen.
    failing.root.write("mods/@me/game/morvic.lock", protocol::write_lock({}));
    // The refused fetch of wheels is not followed by a resolve request, unlike in
    // fetch_package_dependencies, so the run stops at three requests.
    failing.serve({answer(cars), answer(roads), refusal("no such dependency")});
    EXPECT_EQ(cloud::resolve_and_lock_dependencies(again, failing.client, false).error(), "no such dependency");
    EXPECT_EQ(failing.seen().size(), 3u);
    EXPECT_EQ(failing.root.read("mods/@me/game/morvic.lock"), protocol::write_lock({}));
}

TEST(ResolveDependencies, AKeptReleaseThatCannotBeHadGivesWayToAnyMatchingOne) {
    DependencyRig rig;
    const protocol::DownloadPackage old = library("@friend/cars", "1.0.0");
    const protocol::DownloadPackage later = library("@friend/cars", "1.2.0");
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1.0.0"}})");
    // Only the lock is written, not the cache, so the kept release has to be downloaded.
    rig.root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock_of({old})));
    rig.serve({refusal("release withdrawn"), answer(later)});
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    // Both requests use the manifest's range; the first adds the kept release id, and the second
    // drops it so that 1.2.0 may answer.
    EXPECT_EQ(rig.seen(), (Lines{resolve_line("@friend/cars", "^1.0.0", release_of(old)),
                                 resolve_line("@friend/cars", "^1.0.0")}));
    EXPECT_EQ(rig.root.read("mods/@me/game/morvic.lock"), protocol::write_lock(lock_of({later})));

    // Both refused: the second text.
    rig.root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock_of({old})));
    rig.serve({refusal("first"), refusal("second")});
    EXPECT_EQ(cloud::resolve_and_lock_dependencies(game, rig.client, false).error(), "second");
}

TEST(ResolveDependencies, ACorruptCacheFileIsDownloadedAgain) {
    DependencyRig rig;
    const protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"=1.0.0"}})");
    // One answer for each run: the second is needed only because the cache file is damaged in
    // between.
    rig.serve({answer(cars), answer(cars)});
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    // JSON cut off after its first key, at the path where the cached package is looked up.
    ASSERT_TRUE(base::write_file_atomic(cache_file(game, cars), R"({"revision":)"));
    ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
    // The lock entry survives the damaged file, so the request names the same release rather than
    // just the range.
    EXPECT_EQ(rig.seen().back(), resolve_line("@friend/cars", "=1.0.0", release_of(cars)));
    EXPECT_EQ(protocol::read_dependency_cache(game.folder, "@friend/cars", pinned(cars)), cars);
}

TEST(ResolveDependencies, TheCacheMustBeAnOrdinaryFolder) {
    DependencyRig rig;
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    rig.root.write("mods/@me/game/.morvic-deps", "a file");
    rig.serve({answer(library("@friend/cars", "1.0.0"))});
    EXPECT_EQ(cloud::resolve_and_lock_dependencies(game, rig.client, false).error(),
              "dependency cache must be an ordinary directory");
    // The lock is not written when the cache cannot be, so it never pins a package this run failed
    // to store.
    EXPECT_FALSE(fs::exists(game.folder / "morvic.lock"));
}

TEST(ResolveDependencies, RefusesWhatCannotBeLocked) {
    const protocol::DownloadPackage shared1 = library("@friend/shared", "1.0.0");
    const protocol::DownloadPackage shared2 = library("@friend/shared", "2.0.0");
    const protocol::DownloadPackage cars = library("@friend/cars", "1.0.0", {shared1});
    const protocol::DownloadPackage roads = library("@friend/roads", "1.0.0", {shared2});
    // The package is unchanged but its stated content hash is replaced, so the two disagree.
    protocol::DownloadPackage misnamed = cars;
    misnamed.revision.release.attribution.content_hash = std::string(64, '0');
    // In the first row cars locks shared 1.0.0 and roads locks 2.0.0, and one name can have only
    // one release. shared is fetched once, through cars, and the clash is found without asking for
    // the other. The second row asks for "^2" and is given 1.0.0. The last row has a name without
    // its @ and fails before any request, so it has no replies.
    const struct {
        std::string manifest;
        std::vector<ScriptedReply> replies;
        std::string error;
    } cases[] = {
        {R"({"dependencies":{"@friend/cars":"^1","@friend/roads":"^1"}})",
         {answer(cars), answer(roads), answer(shared1)},
         "conflicting versions of @friend/shared; align dependency requirements before publishing"},
        {R"({"dependencies":{"@friend/cars":"^2"}})", {answer(cars)},
         "resolved version of @friend/cars does not match the requested lock"},
        {R"({"dependencies":{"@friend/cars":"^1"}})", {answer(misnamed)},
         "dependency @friend/cars does not match its locked release and content hash"},
        {R"({"dependencies":{"friend/cars":"^1"}})", {}, "dependency names use @namespace/name"},
    };
    for (const auto& c : cases) {
        DependencyRig rig;
        const cloud::publish::LocalMod game = rig.game(c.manifest);
        rig.serve(c.replies);
        EXPECT_EQ(cloud::resolve_and_lock_dependencies(game, rig.client, false).error(), c.error) << c.manifest;
        EXPECT_FALSE(fs::exists(game.folder / "morvic.lock"));
        // As many requests as replies: each scripted answer was reached, and nothing was asked
        // after the failure.
        EXPECT_EQ(rig.seen().size(), c.replies.size());
    }

    DependencyRig rig;
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    // An unreadable lock stops the run before the first request instead of being treated as empty
    // and overwritten.
    rig.root.write("mods/@me/game/morvic.lock", "{not json");
    const std::string parser = protocol::from_json<protocol::DependencyLock>("{not json").error();
    EXPECT_EQ(cloud::resolve_and_lock_dependencies(game, rig.client, false).error(), "morvic.lock: " + parser);
    EXPECT_TRUE(rig.seen().empty());
}

TEST(ResolveDependencies, SixtyFourNamesAtMost) {
    std::vector<protocol::DownloadPackage> libraries;
    std::string declared;
    for (int i = 0; i < 64; ++i) {
        // Two digits make name order equal to number order: lib02 comes before lib10, where lib2
        // would come after it. The replies queued by number therefore match the requests.
        libraries.push_back(library(fmt::format("@friend/lib{:02}", i), "1.0.0"));
        declared += fmt::format("{}\"@friend/lib{:02}\":\"^1\"", i ? "," : "", i);
    }
    // Doubled braces are literal ones to fmt, so the result is {"dependencies":{...}} with the
    // declared names inside.
    const std::string manifest = fmt::format(R"({{"dependencies":{{{}}}}})", declared);
    {
        DependencyRig rig;
        const cloud::publish::LocalMod game = rig.game(manifest);
        // Each call adds to the queue, so the 64 answers wait in order.
        for (const protocol::DownloadPackage& package : libraries) rig.serve({answer(package)});
        ASSERT_TRUE(cloud::resolve_and_lock_dependencies(game, rig.client, false));
        EXPECT_EQ(protocol::from_json<protocol::DependencyLock>(rig.root.read("mods/@me/game/morvic.lock"))->packages.size(),
                  64u);
    }
    // The last library's own dependency is a 65th name.
    libraries.back() = library("@friend/lib63", "1.0.0", {library("@friend/extra", "1.0.0")});
    // A new rig has neither the lock nor the cache of the first run, so all the libraries are
    // asked for again.
    DependencyRig rig;
    const cloud::publish::LocalMod game = rig.game(manifest);
    for (const protocol::DownloadPackage& package : libraries) rig.serve({answer(package)});
    EXPECT_EQ(cloud::resolve_and_lock_dependencies(game, rig.client, false).error(), "too many dependencies");
    // The 64 direct libraries are all downloaded before the limit is met; the 65th name is refused
    // without a request of its own.
    EXPECT_EQ(rig.seen().size(), 64u);
}

TEST(ResolveDependencies, ACycleEndsWhenEveryNameIsResolved) {
    // Two releases that lock each other: the one reached second brings back the first, whose
    // resolution already satisfies it.
    const protocol::DownloadPackage a1 = library("@friend/a", "1.0.0");
    // Two packages cannot each contain the other's finished lock, so b pins a1, a release built
    // without dependencies, and a is built around b afterwards. The server hands out a, never a1.
    const protocol::DownloadPackage b = library("@friend/b", "1.0.0", {a1});
    const protocol::DownloadPackage a = library("@friend/a", "1.0.0", {b});
    DependencyRig rig;
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/a":"^1"}})");
    rig.serve({answer(a), answer(b)});
    const auto resolved = cloud::resolve_and_lock_dependencies(game, rig.client, false);
    ASSERT_TRUE(resolved) << resolved.error();
    // One request for each name. Following the cycle back to the first would need a third, for
    // which no reply is queued.
    EXPECT_EQ(rig.seen().size(), 2u);
}

TEST(PrepareUpload, LocksTheDependenciesThenBuildsThePackage) {
    DependencyRig rig;
    const protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    const cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    rig.serve({answer(cars)});
    const auto package = cloud::prepare_upload(game, "game", "0.3.0", {}, rig.client);
    ASSERT_TRUE(package) << package.error();
    // The lock is read out of the built package, not from the mod's folder, so this shows that
    // resolving comes before packing.
    EXPECT_EQ(protocol::read_package_lock(*package), lock_of({cars}));
    EXPECT_EQ(package->dependency_format, 1u);
    // The manifest has no version; the package takes the one passed as an argument.
    EXPECT_EQ(package->version, "0.3.0");

    DependencyRig refused;
    const cloud::publish::LocalMod other = refused.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    refused.serve({refusal("Session expired")});
    // A failed resolution ends the upload with the server's own text, and no package is built.
    EXPECT_EQ(cloud::prepare_upload(other, "game", "0.3.0", {}, refused.client).error(), "Session expired");
    cloud::publish::LocalMod edited = rig.game(R"({"dependencies":{"@friend/cars":"^1"}})");
    // The rig's lock and cache from the first upload are still there, so the unsaved edits are the
    // one thing that stands in the way.
    edited.has_unsaved_edits = true;
    EXPECT_EQ(cloud::prepare_upload(edited, "game", "0.3.0", {}, rig.client).error(),
              "Save edited files before uploading a draft");
}

}  // namespace
