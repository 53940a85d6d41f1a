/*
 * Checks how shipped mods are copied into the user's mods folder at each start, using a temporary
 * folder that holds both sides. A test ships files, runs the installer, often changes either side
 * and runs it again, then reads what is left. The runs are linked by mods/.installed, which
 * records a content hash for each installed file: a file that still matches its hash may be
 * updated or removed, while one that differs belongs to the user. Other tests cover mods that came
 * from the server, the parsing of the manifest, and links or paths that lead out of the mods
 * folder.
 */
#include "app/builtin_mods.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "temp_folder.h"

using namespace app;
namespace fs = std::filesystem;

namespace {

// A built-in folder and a mods folder side by side.
struct Install {
    TempFolder root;
    fs::path builtin() const { return root / "builtin"; }
    fs::path mods() const { return root / "mods"; }
    void ship(std::string_view rel, std::string_view content) const { root.write(fmt::format("builtin/{}", rel), content); }
    void user_writes(std::string_view rel, std::string_view content) const { root.write(fmt::format("mods/{}", rel), content); }
    std::string installed(std::string_view rel) const { return root.read(fmt::format("mods/{}", rel)); }
    bool has(std::string_view rel) const { return fs::exists(mods() / rel); }
    // The built-in folder is created first, so a test that deleted it runs against an empty set of
    // built-in mods and not a missing folder.
    void run() const {
        fs::create_directories(builtin());
        install_builtin_mods(builtin(), mods());
    }
    // Read from disk on each call, so it shows the state after the latest run.
    InstallManifest manifest() const { return InstallManifest::parse(root.read("mods/.installed")); }
};

}  // namespace

TEST(BuiltinMods, FreshInstallCopiesEverythingAndRecordsHashes) {
    Install t;
    t.ship("@morvic/home/mod.rn", "home");
    t.ship("@morvic/home/ui/main.ui", "<ui/>");
    t.ship("tools/mod.rn", "tools");
    t.ship("loose.txt", "loose");
    t.run();
    EXPECT_EQ(t.installed("@morvic/home/ui/main.ui"), "<ui/>");
    EXPECT_EQ(t.installed("loose.txt"), "loose");
    // Each line is a hash padded to 16 hex digits, a tab and the path relative to the mods folder.
    // Lines are ordered by path, which puts "@morvic" before the letters.
    EXPECT_EQ(t.root.read("mods/.installed"),
              fmt::format("{:016x}\t@morvic/home/mod.rn\n{:016x}\t@morvic/home/ui/main.ui\n{:016x}\tloose.txt\n"
                          "{:016x}\ttools/mod.rn\n",
                          file_hash("home"), file_hash("<ui/>"), file_hash("loose"), file_hash("tools")));
}

// The first run records the hash of "v1" for each file. Then both the user and the shipped set
// change, and the second run has to decide file by file who changed what.
TEST(BuiltinMods, LaterStartsKeepWhatTheUserChanged) {
    Install t;
    t.ship("m/edited.rn", "v1");
    t.ship("m/deleted.rn", "v1");
    t.ship("m/updated.rn", "v1");
    t.ship("m/dropped/unchanged.rn", "v1");
    t.ship("m/dropped_changed.rn", "v1");
    t.run();

    t.user_writes("m/edited.rn", "mine");
    fs::remove(t.mods() / "m/deleted.rn");
    t.user_writes("m/dropped_changed.rn", "mine too");
    t.user_writes("m/own.rn", "my own file");
    // The edited, deleted and updated files all get the same new version, so only what the user
    // did to them can explain the different results.
    t.ship("m/edited.rn", "v2");
    t.ship("m/deleted.rn", "v2");
    t.ship("m/updated.rn", "v2");
    fs::remove_all(t.builtin() / "m/dropped");
    fs::remove(t.builtin() / "m/dropped_changed.rn");
    t.run();

    EXPECT_EQ(t.installed("m/edited.rn"), "mine");
    // A file that is recorded but absent was deleted by the user, so its new version must not
    // bring it back.
    EXPECT_FALSE(t.has("m/deleted.rn"));
    EXPECT_EQ(t.installed("m/updated.rn"), "v2");
    EXPECT_FALSE(t.has("m/dropped")) << "an unchanged dropped file goes, with its emptied folder";
    EXPECT_EQ(t.installed("m/dropped_changed.rn"), "mine too");
    EXPECT_EQ(t.installed("m/own.rn"), "my own file");
    const InstallManifest m = t.manifest();
    // Were the hash of "mine" recorded instead, the next start would take the edit for an
    // unchanged installed file and overwrite it.
    EXPECT_EQ(m.files.at("m/edited.rn"), file_hash("v1")) << "keeps the hash installed before the edit";
    EXPECT_EQ(m.files.at("m/updated.rn"), file_hash("v2"));
    // Once it is no longer shipped, a changed file leaves the manifest and is treated like the
    // user's own files.
    EXPECT_FALSE(m.files.contains("m/dropped_changed.rn"));
    EXPECT_FALSE(m.files.contains("m/own.rn"));
}

TEST(BuiltinMods, ServerInstalledModsAreReplacedOnlyByANewerBuiltIn) {
    struct Case {
        const char* installed;
        const char* shipped;
        bool replaced;
    };
    // Only a strictly higher version replaces the folder. Equal versions keep the server's copy,
    // and 1.3.0-beta is a pre-release that ranks below 1.3.0.
    for (auto [installed, shipped, replaced] : {Case{"1.2.0", "1.1.0", false}, {"1.2.0", "1.2.0", false},
                                                {"1.3.0", "1.3.0-beta", false}, {"1.2.0", "1.3.0", true}}) {
        Install t;
        t.user_writes("@morvic/home/.morvic-cloud.json", fmt::format(R"({{"version": "{}"}})", installed));
        t.user_writes("@morvic/home/mod.rn", "from the server");
        t.ship("@morvic/home/mod.rn", "shipped");
        // The blanks around the version must be trimmed: the last case is replaced only if " 1.3.0
        // " still reads as 1.3.0.
        t.ship("@morvic/home/morvic.json", fmt::format(R"({{"version": " {} "}})", shipped));
        t.run();
        EXPECT_EQ(t.installed("@morvic/home/mod.rn"), replaced ? "shipped" : "from the server") << shipped;
        // The folder changes as a whole: either the shipped files arrive and the server's marker
        // goes, or the marker stays and no shipped file is mixed in.
        EXPECT_EQ(t.has("@morvic/home/.morvic-cloud.json"), !replaced) << shipped;
        EXPECT_EQ(t.has("@morvic/home/morvic.json"), replaced) << shipped;
    }
}

TEST(BuiltinMods, ShippedVersionFallsBackToTheFrontMatter) {
    TempFolder dir;
    // Windows line endings, a capitalised key and a quoted value are all accepted.
    dir.write("a/morvic.md", "---\r\ntitle: A\r\nVersion: \"2.0.0\"\r\n---\r\nbody\r\n");
    // A version that does not parse counts as absent, so morvic.md is read next; there the later
    // of the two version lines wins, giving 1.5.0.
    dir.write("b/morvic.json", R"({"version": "not a version"})");
    dir.write("b/morvic.md", "---\nversion: 1.0.0\nversion: 1.5.0\n---\n");
    dir.write("c/morvic.md", "---\nversion: 1.0.0\n");  // never closed: no front matter
    dir.write("d/morvic.json", R"({"version": "3.1.4"})");
    EXPECT_EQ(shipped_version(dir / "a"), base::SemVer::parse("2.0.0"));
    EXPECT_EQ(shipped_version(dir / "b"), base::SemVer::parse("1.5.0"));
    EXPECT_EQ(shipped_version(dir / "c"), std::nullopt);
    EXPECT_EQ(shipped_version(dir / "d"), base::SemVer::parse("3.1.4"));
    EXPECT_EQ(shipped_version(dir / "missing"), std::nullopt);
}

TEST(BuiltinMods, BuiltInFolderThatIsTheModsFolderIsLeftAlone) {
    Install t;
    t.ship("m/mod.rn", "x");
    // The second path is spelt differently but leads to the same folder, so comparing the two as
    // text would miss it and a manifest would be written among the built-in mods.
    install_builtin_mods(t.builtin(), t.root / "builtin/../builtin");
    EXPECT_FALSE(fs::exists(t.builtin() / ".installed"));
}

TEST(BuiltinMods, EmptyBuiltInSetRemovesOnlyUnchangedFiles) {
    Install t;
    t.ship("m/a.rn", "a");
    t.ship("m/b.rn", "b");
    t.run();
    t.user_writes("m/b.rn", "changed");
    fs::remove_all(t.builtin());
    // Nothing is shipped any more: "a" still matches its hash and is removed, while "b" was
    // changed and stays. The manifest ends up empty, as neither file is tracked any longer.
    t.run();
    EXPECT_FALSE(t.has("m/a.rn"));
    EXPECT_EQ(t.installed("m/b.rn"), "changed");
    EXPECT_EQ(t.root.read("mods/.installed"), "");
}

TEST(BuiltinMods, ManifestReadingRules) {
    // The hash ends at the first tab, so later tabs belong to the path. The number is hexadecimal
    // in either case with an optional plus, a carriage return at the line's end is dropped, and
    // the last line for a path wins, which gives dup.rn the value 2. A bad line is skipped without
    // losing the others.
    const InstallManifest m = InstallManifest::parse(
        "00000000000000ab\ta.rn\n"
        "+FF\tb.rn\r\n"
        "0000000000000000000000001\tc.rn\n"   // extra leading zeros are harmless
        "10000000000000000\ttoo-big.rn\n"     // over 64 bits: ignored
        "no tab here\n"
        "\tempty-hash.rn\n"
        "xyz\tbad-hash.rn\n"
        "1\tdup.rn\n2\tdup.rn\n"
        "3\twith\ttabs.rn\n");
    EXPECT_EQ(m.files, (std::map<std::string, uint64_t>{
                           {"a.rn", 0xab}, {"b.rn", 0xff}, {"c.rn", 1}, {"dup.rn", 2}, {"with\ttabs.rn", 3}}));
    EXPECT_TRUE(InstallManifest::parse("1\ta.rn\n\xff\n").files.empty()) << "not UTF-8: empty";
}

TEST(BuiltinMods, UnsafeOrBrokenStateNeverTouchesOutsideFiles) {
    Install t;
    t.root.write("outside.rn", "precious");
    // The entry names a file above the mods folder with its correct hash, and no such file is
    // shipped. By the hash rule alone it would be an unchanged dropped file and be deleted, so the
    // path itself has to be refused.
    t.user_writes(".installed", fmt::format("{:016x}\t../outside.rn\n", file_hash("precious")));
    t.ship("m/mod.rn", "x");
    // A plain file sits where the mod needs a folder, so that mod cannot be written. The failure
    // must not stop "m" from being installed.
    t.user_writes("blocked", "a file where a mod folder should be");
    t.ship("blocked/mod.rn", "y");
    t.run();
    EXPECT_EQ(t.root.read("outside.rn"), "precious");
    EXPECT_FALSE(t.manifest().files.contains("../outside.rn"));
    EXPECT_EQ(t.installed("blocked"), "a file where a mod folder should be");
    EXPECT_FALSE(t.manifest().files.contains("blocked/mod.rn")) << "a failed write is retried next start";
    EXPECT_EQ(t.installed("m/mod.rn"), "x");
}

TEST(BuiltinMods, CleanUpNeverFollowsALinkOutOfTheModsFolder) {
    Install t;
    t.root.write("outside/keep.rn", "precious");
    t.root.write("outside/sub/deep.rn", "deep");
    t.root.write("elsewhere.rn", "single");
    t.ship("m/mod.rn", "x");
    // The first run creates mods/m, which has to exist before links can be placed in it.
    t.run();
    // Three ways out are tried: a linked folder at the top, a linked folder inside an installed
    // mod, and a link to a single file.
    fs::create_directory_symlink(t.root / "outside", t.mods() / "link");
    fs::create_directory_symlink(t.root / "outside", t.mods() / "m" / "inner");
    fs::create_symlink(t.root / "elsewhere.rn", t.mods() / "m" / "file.rn");
    // Entries matching the outside files, as a careless or hostile folder could hold them.
    t.user_writes(".installed", fmt::format("{:016x}\tlink/keep.rn\n{:016x}\tm/inner/sub/deep.rn\n{:016x}\tm/file.rn\n",
                                            file_hash("precious"), file_hash("deep"), file_hash("single")));
    t.run();
    EXPECT_EQ(t.root.read("outside/keep.rn"), "precious");
    EXPECT_EQ(t.root.read("outside/sub/deep.rn"), "deep");
    EXPECT_EQ(t.root.read("elsewhere.rn"), "single");
    // symlink_status looks at the link itself and not at its target, so these checks prove that
    // the links were left in place too.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.mods() / "link")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.mods() / "m" / "inner")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(t.mods() / "m" / "file.rn")));
    // The entries that pass through links are dropped from the manifest, so later starts do not
    // consider them again.
    EXPECT_EQ(t.manifest().files, (std::map<std::string, uint64_t>{{"m/mod.rn", file_hash("x")}}));
}

TEST(BuiltinMods, UnreadableManifestCountsAsEmpty) {
    Install t;
    // Without a readable record, an existing file that differs from the shipped one has to be
    // taken for the user's and kept.
    fs::create_directories(t.mods() / ".installed");  // a folder where the file should be
    t.ship("m/mod.rn", "x");
    t.user_writes("m/mod.rn", "the user's");
    t.run();
    EXPECT_EQ(t.installed("m/mod.rn"), "the user's");
}
