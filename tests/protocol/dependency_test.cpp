/*
 * Checks a package's dependency manifest and lock, the match between a downloaded release and its
 * lock entry, and the folder that caches such downloads. The helpers build a small package that
 * passes, and each case changes one thing so that the error can come from nothing else. A lock
 * entry names version, project, release and content hash, and the hash also names the cache file.
 * The cache tests write a download, alter the file on disk and check that it is read only while it
 * still matches the lock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/base64.h"
#include "base/files.h"
#include "protocol/dependencies.h"
#include "protocol/dependency_cache.h"
#include "temp_folder.h"

using namespace protocol;

namespace {

// Package files carry their bytes as base64, so content is encoded here and again wherever a test
// replaces `data`.
PackageFile file(std::string path, std::string_view bytes) { return {std::move(path), base::base64_encode(bytes)}; }

DraftPackage game() {
    return {.name = "game", .version = "1.0.0", .entry = "mod.rn", .files = {file("mod.rn", "pub fn init() {}\n")}};
}

// Must stay above `lib_lock`, which copies it: globals in one file are initialized in the order
// they are written.
const std::string hash64(64, 'a');
const LockedDependency lib_lock{"1.4.0", "proj", "rel", hash64};

// Doubled braces are literal ones for `fmt`, and the single pair in the middle takes the entries.
// `lock_json("")` gives `{"version":1,"packages":{}}`.
std::string lock_json(std::string_view entries, int version = 1) {
    return fmt::format(R"({{"version":{},"packages":{{{}}}}})", version, entries);
}
// The defaults form a valid entry, so a case names just the part it wants to spoil. The result has
// no comma, and joining several entries is up to the caller.
std::string entry(std::string_view name, std::string_view version = "1.4.0", std::string_view project = "proj",
                  std::string_view hash = hash64) {
    return fmt::format(R"("{}":{{"version":"{}","project":"{}","release":"rel","hash":"{}"}})", name, version, project, hash);
}

// Runs `validate` on the small game with the given manifest and lock added. `nullopt` means that
// the file is absent, or for `format` that the field is unset, which differs from an empty text.
// Errors come back as text so that each case is a single comparison.
std::string check(std::optional<std::string> manifest, std::optional<std::string> lock,
                  std::optional<uint32_t> format = 1, std::vector<std::string> extra_files = {}) {
    DraftPackage p = game();
    p.dependency_format = format;
    if (manifest) p.files.push_back(file("morvic.json", *manifest));
    if (lock) p.files.push_back(file("morvic.lock", *lock));
    for (auto& path : extra_files) p.files.push_back(file(path, "x"));
    auto r = p.validate();
    return r ? "ok" : r.error();
}

}  // namespace

TEST(DependencyChecks, ManifestLockAndFiles) {
    // 65 entries with different names, separated by commas. The names must differ so that the
    // count is what gets refused, not a repeated key.
    std::string many;
    for (int i = 0; i < 65; ++i) many += (i ? "," : "") + entry(fmt::format("@ns/lib{}", i));
    std::string many_deps;
    for (int i = 0; i < 65; ++i) many_deps += fmt::format(R"({}"@ns/l{}":"1")", i ? "," : "", i);
    // `result` is already computed when the table is built, and `what` labels the case in a
    // failure.
    struct Case {
        const char* what;
        std::string result;
        std::string expected;
    };
    // A few cases need explaining. A lock without a dependency format is refused even if its
    // entries are fine. `^1.2` takes 1.4.0 but not 2.0.0, nor the pre-release 1.5.0-beta.1.
    // Bundled files are matched by whole path parts: `ns/lib.rn` and `ns/lib/util.rn` belong to
    // `@ns/lib`, while `ns/library.rn` and `ns/lib2/x.rn` don't. The last requirement is 128
    // spaces and a `1`, 129 characters, and the error repeats it whole.
    const Case cases[] = {
        {"nothing", check(std::nullopt, std::nullopt, std::nullopt), "ok"},
        {"format 2", check(std::nullopt, std::nullopt, 2), "unsupported or missing dependency package format"},
        {"pinned without format", check(std::nullopt, lock_json(entry("@ns/lib")), std::nullopt),
         "unsupported or missing dependency package format"},
        {"lock version 2", check(std::nullopt, lock_json("", 2)), "unsupported or oversized dependency lock"},
        {"65 locked", check(std::nullopt, lock_json(many)), "unsupported or oversized dependency lock"},
        {"bad locked name", check(std::nullopt, lock_json(entry("ns/lib"))), "dependency names use @namespace/name"},
        {"hash 63", check(std::nullopt, lock_json(entry("@ns/lib", "1.4.0", "proj", std::string(63, 'a')))),
         "invalid locked dependency: @ns/lib"},
        {"upper hash", check(std::nullopt, lock_json(entry("@ns/lib", "1.4.0", "proj", std::string(64, 'A')))), "ok"},
        {"project slash", check(std::nullopt, lock_json(entry("@ns/lib", "1.4.0", "a/b"))), "invalid locked dependency: @ns/lib"},
        {"version 1.0", check(std::nullopt, lock_json(entry("@ns/lib", "1.0"))), "invalid locked dependency: @ns/lib"},
        {"bundled script", check(std::nullopt, lock_json(entry("@ns/lib")), 1, {"ns/lib.rn"}),
         "@ns/lib must be referenced, not bundled into the game"},
        {"bundled folder", check(std::nullopt, lock_json(entry("@ns/lib")), 1, {"ns/lib/util.rn"}),
         "@ns/lib must be referenced, not bundled into the game"},
        {"lookalikes", check(std::nullopt, lock_json(entry("@ns/lib")), 1, {"ns/library.rn", "ns/lib2/x.rn"}), "ok"},
        {"satisfied", check(R"({"dependencies":{"@ns/lib":"^1.2"}})", lock_json(entry("@ns/lib"))), "ok"},
        {"too new", check(R"({"dependencies":{"@ns/lib":"^1.2"}})", lock_json(entry("@ns/lib", "2.0.0"))),
         "@ns/lib (^1.2) needs a matching locked release; resolve dependencies first"},
        {"pre-release", check(R"({"dependencies":{"@ns/lib":"^1.2"}})", lock_json(entry("@ns/lib", "1.5.0-beta.1"))),
         "@ns/lib (^1.2) needs a matching locked release; resolve dependencies first"},
        {"unlocked", check(R"({"dependencies":{"@ns/lib":"^1.2"}})", std::nullopt),
         "@ns/lib (^1.2) needs a matching locked release; resolve dependencies first"},
        {"manifest version", check(R"({"version":"1.0"})", std::nullopt), "invalid version: 1.0"},
        {"manifest client", check(R"({"client_version":""})", std::nullopt), "invalid client version requirement: "},
        {"api 0", check(R"({"api_version":0})", std::nullopt), "invalid api_version: must be >= 1"},
        {"api 1", check(R"({"api_version":1})", std::nullopt), "ok"},
        {"room api 0", check(R"({"room_api_version":0})", std::nullopt), "invalid room_api_version: must be >= 1"},
        {"65 deps", check(fmt::format(R"({{"dependencies":{{{}}}}})", many_deps), std::nullopt), "too many dependencies"},
        {"bad dep name", check(R"({"dependencies":{"@ns/Lib":"1"}})", std::nullopt), "invalid dependency name: @ns/Lib"},
        {"bad requirement", check(R"({"dependencies":{"@ns/lib":"one"}})", std::nullopt),
         "invalid version requirement for @ns/lib: one"},
        {"requirement 129", check(fmt::format(R"({{"dependencies":{{"@ns/lib":"{}1"}}}})", std::string(128, ' ')), std::nullopt),
         fmt::format("invalid version requirement for @ns/lib: {}1", std::string(128, ' '))},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    // A requirement that can't be parsed counts as not satisfied and raises no error.
    EXPECT_FALSE(lib_lock.satisfies("not a requirement"));
    EXPECT_TRUE(lib_lock.satisfies("~1.4"));
}

namespace {

// Builds a download that agrees with the lock by copying its project, release, version and hash
// into the revision. The mod id is fixed, so the result matches under the name `@ns/lib` only.
DownloadPackage download_of(const DraftPackage& package, const LockedDependency& locked) {
    DownloadPackage d;
    d.package = package;
    d.revision.project_id = locked.project;
    d.revision.entry = package.entry;
    d.revision.release.attribution = {locked.release, "@ns/lib", locked.version, locked.hash};
    return d;
}

struct Pinned {
    LockedDependency locked;
    DownloadPackage download;
};

// The hash is computed from the finished package, after name and version are set, so lock and
// download describe the same content. Changing the package after this point would leave the hash
// behind.
Pinned pinned_lib() {
    DraftPackage lib = game();
    lib.name = "lib";
    lib.version = "1.4.0";
    LockedDependency locked{"1.4.0", "proj", "rel", *lib.content_hash()};
    return {locked, download_of(lib, locked)};
}

}  // namespace

TEST(DependencyChecks, VerifyLockedPackage) {
    const auto [locked, download] = pinned_lib();
    EXPECT_TRUE(verify_locked_package(locked, "@ns/lib", download));
    // One message serves for every kind of mismatch, so it doesn't tell which field differed.
    const std::string mismatch = "dependency @ns/lib does not match its locked release and content hash";
    using Edit = void (*)(DownloadPackage&);
    // Each edit breaks one link between lock and download. The version is recorded twice, in the
    // attribution and in the package, and both are checked. The last edit changes a script but
    // leaves the recorded hash alone, so it is caught only by hashing the package again.
    for (Edit edit : std::initializer_list<Edit>{
             [](DownloadPackage& d) { d.revision.release.attribution.mod_id = "@ns/other"; },
             [](DownloadPackage& d) { d.revision.release.attribution.release_id = "rel2"; },
             [](DownloadPackage& d) { d.revision.project_id = "proj2"; },
             [](DownloadPackage& d) { d.revision.release.attribution.version = "1.4.1"; },
             [](DownloadPackage& d) { d.package.version = "1.4.1"; },
             [](DownloadPackage& d) { d.revision.release.attribution.content_hash[0] = 'x'; },
             [](DownloadPackage& d) { d.package.files[0].data = base::base64_encode("pub fn init() { 1 }\n"); }}) {
        // A fresh copy each time, or the first edit would make the later ones fail for the wrong
        // reason.
        DownloadPackage changed = download;
        edit(changed);
        EXPECT_EQ(verify_locked_package(locked, "@ns/lib", changed).error(), mismatch);
    }
    // The download is untouched here and only the name asked for differs, so the name is part of
    // the match too.
    EXPECT_EQ(verify_locked_package(locked, "@ns/other", download).error(),
              "dependency @ns/other does not match its locked release and content hash");
}

TEST(DependencyCache, WritesAtomicallyAndReadsOnlyMatchingFiles) {
    const TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    const auto [locked, download] = pinned_lib();

    ASSERT_TRUE(write_dependency_cache(folder, "@ns/lib", locked, download));
    // The file is named after the content hash, not after the dependency.
    const auto path = folder / ".morvic-deps" / (locked.hash + ".json");
    EXPECT_EQ(base::read_file(path), to_json(download));
    EXPECT_EQ(read_dependency_cache(folder, "@ns/lib", locked), download);
    // Exactly one entry shows that writing leaves no temporary file beside the finished one.
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder / ".morvic-deps")) ++files;
    EXPECT_EQ(files, 1u);

    // Indented text with unknown keys still reads; a hand-edited file does not.
    std::string indented = to_indented_json(download);
    // Position 1 is just after the opening brace, so the unknown key becomes the first one of the
    // object.
    indented.insert(1, "\"extra\": {\"deep\": [1, 2]},");
    ASSERT_TRUE(base::write_file_atomic(path, indented));
    EXPECT_EQ(read_dependency_cache(folder, "@ns/lib", locked), download);
    DownloadPackage edited = download;
    // The JSON is still well formed and the revision still carries the right hash, but the content
    // no longer gives that hash.
    edited.package.files[0].data = base::base64_encode("changed");
    ASSERT_TRUE(base::write_file_atomic(path, to_json(edited)));
    EXPECT_FALSE(read_dependency_cache(folder, "@ns/lib", locked));

    // A failing check writes nothing.
    LockedDependency other = locked;
    other.release = "rel2";
    // The download still says `rel`, so the check fails against a lock for `rel2`.
    EXPECT_EQ(write_dependency_cache(folder, "@ns/lib", other, download).error(),
              "dependency @ns/lib does not match its locked release and content hash");

    LockedDependency escaping = locked;
    // 6 characters of path and 58 letters make 64, the length of a real hash, so a length check
    // alone would accept it. As the hash becomes a file name, the separators would lead out of the
    // cache folder, and no path is given for it.
    escaping.hash = "../../" + std::string(58, 'a');
    EXPECT_FALSE(dependency_cache_path(folder, escaping));
    EXPECT_FALSE(read_dependency_cache(folder, "@ns/lib", escaping));

    // Not an ordinary directory: a file, or a link to a directory.
    const auto plain = folder / "plain";
    std::filesystem::create_directories(plain);
    // A regular file takes the name that the cache folder needs.
    std::ofstream(plain / ".morvic-deps") << "x";
    EXPECT_EQ(write_dependency_cache(plain, "@ns/lib", locked, download).error(),
              "dependency cache must be an ordinary directory");
    const auto linked = folder / "linked";
    std::filesystem::create_directories(linked);
    // The link leads to the real cache folder, which worked above. It is refused because it is a
    // link, not because of what it points to.
    std::filesystem::create_directory_symlink(folder / ".morvic-deps", linked / ".morvic-deps");
    EXPECT_EQ(write_dependency_cache(linked, "@ns/lib", locked, download).error(),
              "dependency cache must be an ordinary directory");
}

TEST(DependencyCache, APassedCheckHoldsOnlyForTheUnchangedFile) {
    const TempFolder temp;
    const std::filesystem::path& folder = temp.path();
    const auto [locked, download] = pinned_lib();
    // An empty folder is simply a miss.
    EXPECT_FALSE(has_dependency_cache(folder, "@ns/lib", locked));
    ASSERT_TRUE(write_dependency_cache(folder, "@ns/lib", locked, download));
    EXPECT_TRUE(has_dependency_cache(folder, "@ns/lib", locked));
    // The file and lock are the ones that just passed, but a passed check belongs to one
    // dependency name and doesn't carry over to another.
    EXPECT_FALSE(has_dependency_cache(folder, "@ns/other", locked));

    // Replaced by other bytes (a rename, as every writer does): checked again and refused.
    const auto path = *dependency_cache_path(folder, locked);
    // The path stays the same and only the bytes change, so a result remembered by path alone
    // would wrongly still say yes.
    DownloadPackage edited = download;
    edited.package.files[0].data = base::base64_encode("changed");
    ASSERT_TRUE(base::write_file_atomic(path, to_json(edited)));
    EXPECT_FALSE(has_dependency_cache(folder, "@ns/lib", locked));
    std::filesystem::remove(path);
    // Once the file is gone, the earlier pass no longer counts.
    EXPECT_FALSE(has_dependency_cache(folder, "@ns/lib", locked));
    ASSERT_TRUE(write_dependency_cache(folder, "@ns/lib", locked, download));
    // A refusal isn't kept either: with the right bytes back at the same path the check passes
    // again.
    EXPECT_TRUE(has_dependency_cache(folder, "@ns/lib", locked));
}
