// Reusing a passed package check: only the same cache file, unchanged, against the same lock
// entry hits; anything else is checked again, and the held text stays within its budget.
#include <gtest/gtest.h>

#include "dependency_packages.h"
#include "mod_runtime/locked_dependencies.h"
#include "mod_runtime/verified_packages.h"
#include "temp_folder.h"

using namespace mod_runtime;

namespace {

protocol::LockedDependency entry() { return {"1.0.0", "proj", "rel", std::string(64, 'a')}; }

std::shared_ptr<const PackageModules> modules(std::string text) {
    return std::make_shared<const PackageModules>(PackageModules{{"ns/lib/mod.rn", std::move(text)}});
}

}  // namespace

TEST(VerifiedPackages, EveryPartOfTheKeyCounts) {
    VerifiedPackages packages(1024);
    const base::FileStamp stamp{100, std::filesystem::file_time_type(std::chrono::seconds(7))};
    const VerifiedPackageKey key{"deps/a.json", stamp, "@ns/lib", entry()};
    packages.remember(key, modules("text"));
    ASSERT_TRUE(packages.find(key));
    EXPECT_EQ(packages.find(key)->front().second, "text");

    const auto changed = [&](auto change) {
        VerifiedPackageKey other = key;
        change(other);
        return packages.find(other);
    };
    EXPECT_FALSE(changed([](VerifiedPackageKey& k) { k.cache_file = "deps/b.json"; }));
    EXPECT_FALSE(changed([](VerifiedPackageKey& k) { k.stamp.size += 1; }));
    EXPECT_FALSE(changed([](VerifiedPackageKey& k) { k.stamp.modified += std::chrono::nanoseconds(1); }));
    EXPECT_FALSE(changed([](VerifiedPackageKey& k) { k.name = "@ns/other"; }));
    for (auto part : {&protocol::LockedDependency::version, &protocol::LockedDependency::project,
                      &protocol::LockedDependency::release, &protocol::LockedDependency::hash})
        EXPECT_FALSE(changed([&](VerifiedPackageKey& k) { k.locked.*part += "x"; }));
}

TEST(VerifiedPackages, LeastRecentlyUsedGoFirst) {
    // Each entry holds 13 bytes of key plus 7 of text.
    VerifiedPackages packages(45);
    const auto key = [](std::string_view file) { return VerifiedPackageKey{file, {}, "@ns/lib", entry()}; };
    packages.remember(key("a"), modules("aaaaaaa"));
    packages.remember(key("b"), modules("bbbbbbb"));
    ASSERT_TRUE(packages.find(key("a")));  // now b is the oldest
    packages.remember(key("c"), modules("ccccccc"));
    EXPECT_TRUE(packages.find(key("a")));
    EXPECT_FALSE(packages.find(key("b")));
    EXPECT_TRUE(packages.find(key("c")));
    // A package larger than the whole budget is not kept and pushes nothing out.
    packages.remember(key("d"), modules(std::string(100, 'd')));
    EXPECT_FALSE(packages.find(key("d")));
    EXPECT_TRUE(packages.find(key("a")) && packages.find(key("c")));
}

TEST(VerifiedPackages, ChangedCacheFilesAndLocksAreCheckedAgain) {
    TempFolder mod;
    const PinnedPackage lib = pinned_package("@ns/kept", {package_file("mod.rn", "pub fn kept() {}\n")});
    install(mod.path(), {lib});
    for (int load = 0; load < 2; ++load) {
        const ModSources sources = load_locked_dependencies(ModSources{}, mod.path());
        EXPECT_FALSE(sources.load_error) << *sources.load_error;
        EXPECT_EQ(sources.dependency_modules.at("ns/kept/mod.rn"), "pub fn kept() {}\n");
    }
    const std::string mismatch = "dependency @ns/kept does not match its locked release and content hash";

    // The same lock entry over edited bytes: the edited package is checked and refused.
    PinnedPackage edited = lib;
    edited.download.package.files[0] = package_file("mod.rn", "pub fn swapped() {}\n");
    const auto cache_file = *protocol::dependency_cache_path(mod.path(), lib.locked);
    ASSERT_TRUE(base::write_file_atomic(cache_file, protocol::to_json(edited.download)));
    EXPECT_EQ(load_locked_dependencies(ModSources{}, mod.path()).load_error, mismatch);

    // The original bytes under a lock entry that names another release.
    write_cache(mod.path(), lib);
    PinnedPackage relocked = lib;
    relocked.locked.release = "other";
    write_lock(mod.path(), {relocked});
    EXPECT_EQ(load_locked_dependencies(ModSources{}, mod.path()).load_error, mismatch);
    write_lock(mod.path(), {lib});
    EXPECT_FALSE(load_locked_dependencies(ModSources{}, mod.path()).load_error);
}
