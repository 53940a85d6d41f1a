/*
 * Checks how a mod's lock file, its optional manifest and its package cache become in-memory
 * modules, and the exact error texts for bad combinations. The tests build a mod in a temporary
 * folder, where cache files sit under .morvic-deps and are named after the locked hash, then load
 * it into an empty ModSources. A failure is reported through load_error while modules gathered
 * before it stay in dependency_modules, so both can be inspected. The last test goes on through
 * mod_sources and load_module to see how a lock narrows the places a module may come from.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dependency_packages.h"
#include "mod_runtime/locked_dependencies.h"
#include "temp_folder.h"

using namespace mod_runtime;
namespace fs = std::filesystem;

namespace {

PinnedPackage lib(std::string name = "@ns/lib", std::string version = "1.2.0") {
    // Each package's text names it, so that different packages have different content hashes.
    const std::string text = name == "@ns/lib" ? "pub fn hello() { \"lib\" }\n" : fmt::format("// {}\n", name);
    // The text above has to be built first, because this call moves name away and a later read
    // would see a moved-from string.
    return pinned_package(std::move(name), {package_file("mod.rn", text)}, "mod.rn", std::move(version));
}

// Doubled braces are literal braces to fmt. With no entries and version 1 the result is
// {"version":1,"packages":{}}, 27 characters long, and the trailing-characters case depends on
// that length for its column.
std::string lock_text(std::string_view entries, int version = 1) {
    return fmt::format(R"({{"version":{},"packages":{{{}}}}})", version, entries);
}

// Project and release are fixed texts, so these entries suit failures that come no later than the
// cache lookup, before a release is compared.
std::string lock_entry(std::string_view name, std::string_view hash, std::string_view version = "1.2.0") {
    return fmt::format(R"("{}":{{"version":"{}","project":"proj","release":"rel","hash":"{}"}})", name, version, hash);
}

struct Loaded {
    ModSources sources;
    std::string error() const { return sources.load_error.value_or("<none>"); }
};

Loaded load(const TempFolder& mod) { return {load_locked_dependencies(ModSources{}, mod.path())}; }

}  // namespace

TEST(LockedDependencies, NoLockMeansNoDependencies) {
    TempFolder mod;
    mod.write("morvic.json", R"({"dependencies":{"@ns/lib":"^1"}})");
    const Loaded loaded = load(mod);
    EXPECT_FALSE(loaded.sources.has_lock);
    EXPECT_FALSE(loaded.sources.load_error);
    EXPECT_TRUE(loaded.sources.dependency_modules.empty());
}

TEST(LockedDependencies, PackagesBecomeModules) {
    TempFolder mod;
    const PinnedPackage cards = pinned_package(
        "@games/cards",
        {package_file("main.rn", "pub fn deal() {}\n"), package_file("util.rn", "pub fn shuffle() {}\n"),
         package_file("deck/suits.rn", "pub fn all() {}\n"), package_file("art.png", "\x89PNG"),
         package_file("notes.txt", "x")},
        "main.rn");
    install(mod.path(), {cards, lib()});
    const Loaded loaded = load(mod);  // no manifest: no manifest check
    EXPECT_TRUE(loaded.sources.has_lock);
    EXPECT_FALSE(loaded.sources.load_error) << loaded.error();
    // Keys are the package name without its "@" plus the file's path. The entry file main.rn is
    // stored as mod.rn, which is how the path ns::lib finds a package's root. The .png and .txt
    // files do not become modules.
    const std::map<std::string, std::string> expected{
        {"games/cards/deck/suits.rn", "pub fn all() {}\n"},
        {"games/cards/mod.rn", "pub fn deal() {}\n"},
        {"games/cards/util.rn", "pub fn shuffle() {}\n"},
        {"ns/lib/mod.rn", "pub fn hello() { \"lib\" }\n"},
    };
    EXPECT_EQ(loaded.sources.dependency_modules, expected);

    // Both requirements admit the locked 1.2.0, so adding a manifest to the same folder must not
    // change the outcome.
    mod.write("morvic.json", R"({"name":"game","dependencies":{"@ns/lib":"^1.2","@games/cards":"=1.2.0"}})");
    EXPECT_FALSE(load(mod).sources.load_error) << load(mod).error();
}

TEST(LockedDependencies, FailureTexts) {
    const PinnedPackage good = lib();
    const std::string hash = good.locked.hash;
    // 65 entries are refused as a lock, while 64 pass the count and fail later at the cache
    // lookup, where @ns/lib0 comes first in name order. The names must differ because packages is
    // an object keyed by name.
    std::string many;
    for (int i = 0; i < 65; ++i) many += (i ? "," : "") + lock_entry(fmt::format("@ns/lib{}", i), hash);
    std::string sixty_four;
    for (int i = 0; i < 64; ++i) sixty_four += (i ? "," : "") + lock_entry(fmt::format("@ns/lib{}", i), hash);
    const std::string missing = missing_dependency_error("@ns/lib", "1.2.0");

    // The texts also pin the order of checks. Of two unlocked manifest entries, @ns/other is
    // reported before @ns/zed although it is written second. A 63-digit hash or one starting with
    // "g" is refused by its form, whereas 64 times "A" is valid hex and gets as far as the missing
    // cache file. In the trailing-characters case the lock has 27 characters and a blank follows,
    // which puts "x" at column 29.
    struct Case {
        const char* what;
        std::string lock;
        // Left empty, no morvic.json is written and the lock is loaded without a manifest check.
        std::optional<std::string> manifest;
        std::string expected;
    } cases[] = {
        {"lock version 2", lock_text("", 2), {}, "invalid dependency lock"},
        {"65 packages", lock_text(many), {}, "invalid dependency lock"},
        {"64 packages pass the count", lock_text(sixty_four), {},
         missing_dependency_error("@ns/lib0", "1.2.0")},
        {"trailing characters", lock_text("") + " x", {}, "trailing characters at line 1 column 29"},
        {"manifest entry not locked", lock_text(lock_entry("@ns/lib", hash)),
         R"({"dependencies":{"@ns/zed":"^1","@ns/other":"^2"}})",
         "@ns/other no longer matches ^2; resolve dependencies before reloading"},
        {"locked version outside the requirement", lock_text(lock_entry("@ns/lib", hash)),
         R"({"dependencies":{"@ns/lib":">=2.0.0"}})",
         "@ns/lib no longer matches >=2.0.0; resolve dependencies before reloading"},
        {"invalid manifest", lock_text(""), R"({"version":"one"})", "invalid version: one"},
        {"bad dependency name", lock_text(lock_entry("ns/lib", hash)), {}, "dependency names use @namespace/name"},
        {"hash of 63 digits", lock_text(lock_entry("@ns/lib", hash.substr(1))), {}, "invalid dependency hash"},
        {"hash with a non-hex digit", lock_text(lock_entry("@ns/lib", "g" + hash.substr(1))), {},
         "invalid dependency hash"},
        {"no cache file", lock_text(lock_entry("@ns/lib", hash)), {}, missing},
        {"upper-case hash looked up as written", lock_text(lock_entry("@ns/lib", std::string(64, 'A'))), {},
         missing_dependency_error("@ns/lib", "1.2.0")},
    };
    for (const Case& c : cases) {
        TempFolder mod;
        mod.write("morvic.lock", c.lock);
        if (c.manifest) mod.write("morvic.json", *c.manifest);
        const Loaded loaded = load(mod);
        // has_lock must stay true even for an invalid lock; otherwise the mod would look like one
        // without dependencies.
        EXPECT_TRUE(loaded.sources.has_lock) << c.what;
        EXPECT_EQ(loaded.error(), c.expected) << c.what;
    }
}

TEST(LockedDependencies, CacheFileProblems) {
    const PinnedPackage good = lib();
    // Writes a valid lock but no cache, leaving it to prepare to put something broken at the cache
    // path, so the error can come only from there.
    const auto failure = [&](auto prepare) {
        TempFolder mod;
        write_lock(mod.path(), {good});
        prepare(mod);
        return load(mod).error();
    };
    const std::string cache = fmt::format(".morvic-deps/{}.json", good.locked.hash);
    EXPECT_EQ(failure([&](const TempFolder& mod) { mod.write(cache, "{"); }),
              "EOF while parsing an object at line 1 column 1");
    EXPECT_EQ(failure([&](const TempFolder& mod) {
                  protocol::DownloadPackage other = good.download;
                  // The file is well-formed and its package content is untouched; the changed
                  // project alone must break the match with the lock.
                  other.revision.project_id = "another";
                  mod.write(cache, protocol::to_json(other));
              }),
              "dependency @ns/lib does not match its locked release and content hash");
    // A folder at the cache path counts as a missing file, not as a read error.
    EXPECT_EQ(failure([&](const TempFolder& mod) { fs::create_directories(mod / cache); }),
              missing_dependency_error("@ns/lib", "1.2.0"));

    // An upper-case hash names its cache file as written; the file is then found and read.
    TempFolder upper;
    // Only the locked hash changes case, while the download keeps its content. The lookup succeeds
    // under the upper-case name, but the comparison with the content hash is case-sensitive and
    // fails.
    PinnedPackage shouting = good;
    for (char& c : shouting.locked.hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    write_lock(upper.path(), {shouting});
    upper.write(fmt::format(".morvic-deps/{}.json", shouting.locked.hash), protocol::to_json(good.download));
    EXPECT_EQ(load(upper).error(), "dependency @ns/lib does not match its locked release and content hash");
}

TEST(LockedDependencies, ScriptFileProblems) {
    TempFolder bad_text;
    // The bytes ff fe can't start any UTF-8 sequence, so bad.rn is refused as script text although
    // the package itself matches its lock.
    install(bad_text.path(), {pinned_package("@ns/lib", {package_file("mod.rn", "pub fn a() {}\n"),
                                                         package_file("bad.rn", "\xff\xfe")})});
    EXPECT_EQ(load(bad_text).error(), "stream did not contain valid UTF-8");

    TempFolder collision;
    // The entry file main.rn is stored as ns/lib/mod.rn, the same key the package's real mod.rn
    // needs. One of the two stays in the map and the load reports the collision.
    install(collision.path(), {pinned_package("@ns/lib", {package_file("main.rn", "pub fn a() {}\n"),
                                                          package_file("mod.rn", "pub fn b() {}\n")},
                                              "main.rn")});
    const Loaded loaded = load(collision);
    EXPECT_EQ(loaded.error(), "dependency module collision: @ns/lib");
    EXPECT_EQ(loaded.sources.dependency_modules.size(), 1u);
}

TEST(LockedDependencies, FirstFailingPackageInNameOrderStops) {
    TempFolder mod;
    const PinnedPackage first = lib("@aa/first");
    const PinnedPackage broken = lib("@bb/broken", "1.3.0");
    const PinnedPackage last = lib("@cc/last");
    // All three are locked, but the middle one gets no cache file. The first package's module
    // survives the failure, and the last is not loaded even though its cache is present.
    write_lock(mod.path(), {first, broken, last});
    write_cache(mod.path(), first);
    write_cache(mod.path(), last);
    const Loaded loaded = load(mod);
    EXPECT_EQ(loaded.error(), missing_dependency_error("@bb/broken", "1.3.0"));
    EXPECT_EQ(loaded.sources.dependency_modules.size(), 1u);
    EXPECT_TRUE(loaded.sources.dependency_modules.contains("aa/first/mod.rn"));
}

TEST(LockedDependencies, UnreadableLock) {
    TempFolder mod;
    // A folder named like the lock exists but can't be read as a file, so the system's error text
    // is passed on instead of treating the lock as absent.
    fs::create_directories(mod / "morvic.lock");
    const Loaded loaded = load(mod);
    EXPECT_TRUE(loaded.sources.has_lock);
    EXPECT_EQ(loaded.error(), "Is a directory");
}

TEST(LockedDependencies, ResolutionWithALock) {
    TempFolder data;
    const fs::path mods = data / "mods";
    const fs::path game = mods / "@team" / "game";
    data.write("mods/@team/tools/mod.rn", "pub fn sibling() {}\n");
    data.write("mods/@morvic/kit.rn", "pub fn builtin() {}\n");
    data.write("mods/@team/game/lib.rn", "pub fn own() {}\n");
    data.write("mods/@team/game/own.rn", "pub fn own() {}\n");
    const PinnedPackage dep = pinned_package("@ns/lib", {package_file("mod.rn", "pub fn f() { return |x| x; }\n"),
                                                         package_file("util.rn", "pub fn u() {}\n")});
    install(game, {dep});
    // The lock and cache must be in place before this call, which loads the dependencies into
    // sources; later lookups use that result.
    const ModSources sources = mod_sources(mods, game);
    // The dereference is evaluated only if the assertion fails, that is, when load_error holds a
    // value.
    ASSERT_FALSE(sources.load_error) << *sources.load_error;
    const fs::path root = game / "main.rn";
    const auto load_path = [&](std::vector<std::string> path) { return load_module(sources, root, path); };

    const auto dependency = load_path({"ns", "lib"});
    ASSERT_TRUE(dependency);
    EXPECT_EQ(dependency->name(), "ns/lib/mod.rn");
    // The path of a dependency module is its key in the map, not a file on disk.
    EXPECT_EQ(dependency->path(), fs::path("ns/lib/mod.rn"));
    // Dependency texts get the same return wrapping as files of the mod.
    EXPECT_EQ(dependency->text(), "pub fn f() { return (|x| x); }\n");
    EXPECT_EQ(load_path({"ns", "lib", "util"})->name(), "ns/lib/util.rn");
    EXPECT_EQ(load_path({"own"})->path(), game / "own.rn");
    // tools exists in the mod's own namespace and kit among the built-in mods, and both would be
    // found without a lock. With one, the search ends at the mod's own files and its dependencies.
    EXPECT_EQ(load_path({"tools"}).error(), "module tools is not in this game or its locked dependencies");
    EXPECT_EQ(load_path({"kit"}).error(), "module kit is not in this game or its locked dependencies");

    // A dependency module wins over a file of the mod with the same module path.
    data.write("mods/@team/game/ns/lib/mod.rn", "pub fn shadow() {}\n");
    EXPECT_EQ(load_path({"ns", "lib"})->name(), "ns/lib/mod.rn");

    // Even a lock without packages closes the other places.
    TempFolder empty_lock;
    empty_lock.write("mods/@team/tools/mod.rn", "");
    // The lock is valid but lists no packages, so it loads without error and still rules out the
    // sibling tools.
    empty_lock.write("mods/@team/game/morvic.lock", lock_text(""));
    const ModSources closed = mod_sources(empty_lock / "mods", empty_lock / "mods/@team/game");
    EXPECT_FALSE(closed.load_error);
    const std::vector<std::string> tools{"tools"};
    EXPECT_EQ(load_module(closed, empty_lock / "mods/@team/game/main.rn", tools).error(),
              "module tools is not in this game or its locked dependencies");
}
