// Filling a mod's dependency cache from local copies of its locked packages, and the sync
// scan's question whether a mod's dependencies still need downloading.
#include <gtest/gtest.h>

#include "cloud/local_dependencies.h"
#include "dependency_rig.h"
#include "protocol/dependency_cache.h"

namespace {

namespace fs = std::filesystem;

// Fills the cache of a mod that declares two libraries from copies in the mods folder, without
// using the server. A test writes a lock, places copies with write_local_copy, and then calls
// read_mod_lock or install_dependencies, both of which compare the copies with the lock and store
// those that match. read_mod_lock answers true while something still has to be downloaded, or when
// the lock cannot be used.
struct LocalCopies : ::testing::Test {
    DependencyRig rig;
    protocol::DownloadPackage cars = library("@friend/cars", "1.0.0");
    protocol::DownloadPackage roads = library("@friend/roads", "2.0.0");
    cloud::publish::LocalMod game = rig.game(R"({"dependencies":{"@friend/cars":"^1","@friend/roads":"^2"}})");

    void lock(const protocol::DependencyLock& lock) const {
        rig.root.write("mods/@me/game/morvic.lock", protocol::write_lock(lock));
    }
    // Looks the package up under its own name and pin, so a cached file for another release does
    // not count.
    bool cached(const protocol::DownloadPackage& download) const {
        return protocol::read_dependency_cache(game.folder, download.revision.release.attribution.mod_id, pinned(download))
            .has_value();
    }
};

TEST_F(LocalCopies, ACopyWhosePackageIsTheLockedOneFillsTheCache) {
    lock(lock_of({cars, roads}));
    write_local_copy(rig.mods, cars);
    write_local_copy(rig.mods, roads);
    // The changed script no longer gives the content hash in the lock, so this copy must not be
    // used even though its name is right.
    rig.root.write("mods/@friend/roads/mod.rn", "pub fn version() { \"2.0.1\" }\n");  // edited by one byte
    // This call fills the cache as well as answering, so it has to come before the cached()
    // checks. It is true because roads is still missing.
    EXPECT_TRUE(cloud::read_mod_lock(game.folder));
    EXPECT_TRUE(cached(cars));
    EXPECT_FALSE(cached(roads));
    // The copy is kept as the server would hand it out: its script is what the cache holds.
    const auto copy = protocol::read_dependency_cache(game.folder, "@friend/cars", pinned(cars));
    EXPECT_EQ(copy->package, cars.package);
    EXPECT_EQ(copy->revision.release.publisher, (protocol::Account{"local", "friend"}));

    // Writing the copy again restores the script, and the next scan takes it without any request.
    write_local_copy(rig.mods, roads);
    EXPECT_FALSE(cloud::read_mod_lock(game.folder));
    EXPECT_TRUE(cached(roads));
    EXPECT_TRUE(rig.seen().empty());
}

TEST_F(LocalCopies, AModOutsideANamespaceFindsCopiesInTheModsFolder) {
    // This mod lies directly in the mods folder instead of under an @name folder, so its libraries
    // are beside it rather than one level up.
    rig.root.write("mods/plain/mod.rn", "fn main() {}");
    rig.root.write("mods/plain/morvic.lock", protocol::write_lock(lock_of({cars})));
    write_local_copy(rig.mods, cars);
    ASSERT_TRUE(cloud::install_dependencies(rig.mods / "plain"));
    EXPECT_TRUE(protocol::read_dependency_cache(rig.mods / "plain", "@friend/cars", pinned(cars)));
}

TEST_F(LocalCopies, WhatTheSyncScanIsTold) {
    EXPECT_FALSE(cloud::read_mod_lock(game.folder));  // no lock
    lock({});
    EXPECT_FALSE(cloud::read_mod_lock(game.folder));
    lock(lock_of({cars}));
    EXPECT_TRUE(cloud::read_mod_lock(game.folder));  // nothing to copy it from
    // Written straight into the cache, with no local copy to take it from: a cached entry is
    // enough.
    ASSERT_TRUE(protocol::write_dependency_cache(game.folder, "@friend/cars", pinned(cars), cars));
    EXPECT_FALSE(cloud::read_mod_lock(game.folder));
    rig.root.write("mods/@me/game/morvic.lock", "[");
    EXPECT_TRUE(cloud::read_mod_lock(game.folder));
    // The expected text is taken from the parser for the same input, so the test holds if the
    // parser's wording changes.
    const std::string parser = protocol::from_json<protocol::DependencyLock>("[").error();
    EXPECT_EQ(cloud::install_dependencies(game.folder).error(), "morvic.lock: " + parser);
    // A lock larger than any package may carry is not read.
    rig.root.write("mods/@me/game/morvic.lock", std::string(70'000, ' '));
    EXPECT_EQ(cloud::install_dependencies(game.folder).error(), "morvic.lock: larger than the 65536 byte limit");
    fs::remove(game.folder / "morvic.lock");
    // A folder in the lock's place is an error, unlike a lock that is absent, which means nothing
    // to do.
    fs::create_directory(game.folder / "morvic.lock");
    EXPECT_TRUE(cloud::read_mod_lock(game.folder));
    EXPECT_TRUE(cloud::install_dependencies(game.folder).error().starts_with("morvic.lock: "));
}

TEST_F(LocalCopies, HostileLockEntriesReachNothingOutsideTheMod) {
    protocol::DependencyLock hostile = lock_of({cars});
    // The entries fail in different ways: a hash that is a path, a name that climbs out of its
    // folder, and a well-formed hash that does not belong to the copy.
    hostile.packages["@friend/cars"].hash = "../../../x";
    hostile.packages["@../escape"] = pinned(roads);
    hostile.packages["@friend/roads"] = pinned(roads);
    hostile.packages["@friend/roads"].hash = std::string(64, 'a');
    lock(hostile);
    write_local_copy(rig.mods, cars);
    write_local_copy(rig.mods, roads);
    rig.root.write("x.json", protocol::to_json(cars));
    // Entries that cannot be filled are no error for the install; they stay missing, as the scan
    // then reports. Nothing was stored, so the cache folder is not even created.
    ASSERT_TRUE(cloud::install_dependencies(game.folder));
    EXPECT_TRUE(cloud::read_mod_lock(game.folder));
    EXPECT_FALSE(fs::exists(game.folder / ".morvic-deps"));
    EXPECT_EQ(rig.root.read("x.json"), protocol::to_json(cars));
}

}  // namespace
