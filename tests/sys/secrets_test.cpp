// The secret store on this platform: sealed values under a per-user key, the file rules of
// an unchanged value and an empty map, where the store lives, unreadable stores kept aside,
// the rename retry and many threads at once.
#include "sys/secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/files.h"
#include "private_home.h"
#include "sys/log.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The permission bits of what the path leads to, or 0 if it can't be examined, so a missing file
// fails a comparison with 0600.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// A missing or unreadable file gives the same empty string as an empty one, so a test that needs
// the file to exist must check that apart.
std::string bytes_of(const fs::path& path) { return base::read_file(path).value_or(""); }

// Runs `body` in a child process, which starts with nothing of the store loaded.
int in_child(const std::function<int()>& body) {
    // The child begins with a copy of the parent's memory, a loaded store included, hence the
    // reset. It leaves through _exit so that the destructors and exit handlers it inherited don't
    // run a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        sys::secrets::reset();
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code; -1 can't be mistaken for one, as those run from
    // 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The child's change reaches the parent through the file alone, as the two share no memory after
// the fork. The parent resets before reading, so the value must come from the sealed store.
TEST(SecretStore, AValueWrittenByOneProcessIsReadByAFreshOneAndNeverLiesInClear) {
    PrivateHome home;
    // Quotes, a backslash, control characters and non-ASCII letters all have to survive being
    // written into JSON and read back.
    const std::string key = "account:https://x.test/\"q\"\n\t\x01";
    const std::string value = "tok\"en\\ \x02 \u00e9 \u2603";
    EXPECT_EQ(in_child([&] { return sys::secrets::set(key, value) ? 0 : 1; }), 0);
    sys::secrets::reset();
    EXPECT_EQ(sys::secrets::get(key), value);
    EXPECT_EQ(sys::secrets::get("account:other"), std::nullopt);

    const fs::path store = home.store_folder() / "secrets.dpapi";
    ASSERT_EQ(sys::secrets::file_path(), store);
    const std::string sealed = bytes_of(store);
    // Without this, a missing store would pass the two searches for clear text below.
    EXPECT_FALSE(sealed.empty());
    EXPECT_EQ(sealed.find("tok"), std::string::npos);
    EXPECT_EQ(sealed.find("account"), std::string::npos);
    EXPECT_EQ(mode_of(store), 0600u);
    EXPECT_EQ(mode_of(home.store_folder() / "secrets.key"), 0600u);
    EXPECT_EQ(mode_of(home.store_folder()), 0700u);
    // The temporary file has been renamed over the store, so none is left after a good write.
    EXPECT_FALSE(fs::exists(home.store_folder() / "secrets.tmp"));

    // The sealed bytes open to the compact JSON of the map, keys in byte order.
    ASSERT_TRUE(sys::secrets::set("a", "1"));
    const auto opened = sys::secrets::unprotect(bytes_of(store));
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, R"({"a":"1","account:https://x.test/\"q\"\n\t\u0001":"tok\"en\\ \u0002 )" "\u00e9 \u2603\"}");
}

TEST(SecretStore, UnchangedValuesAndMissingKeysWriteNothingAndTheLastKeyTakesTheFile) {
    PrivateHome home;
    ASSERT_TRUE(sys::secrets::set("device-lock", "{}"));
    ASSERT_TRUE(sys::secrets::set("account:a", "t"));
    const fs::path store = *sys::secrets::file_path();
    // With the file's time set an hour back, even a rewrite of the same content a moment later
    // would show.
    const auto old_time = fs::file_time_type::clock::now() - 1h;
    fs::last_write_time(store, old_time);
    const std::string before = bytes_of(store);

    // Setting the value a key already has changes nothing. An empty value removes its key, so for
    // a key that isn't there it changes nothing either.
    EXPECT_TRUE(sys::secrets::set("account:a", "t"));
    EXPECT_TRUE(sys::secrets::set("account:none", ""));
    EXPECT_EQ(fs::last_write_time(store), old_time);
    EXPECT_EQ(bytes_of(store), before);

    // One of two keys goes, so the file stays for device-lock; removing that one empties the map
    // and deletes the file.
    EXPECT_TRUE(sys::secrets::set("account:a", ""));
    EXPECT_TRUE(fs::exists(store));
    EXPECT_TRUE(sys::secrets::set("device-lock", ""));
    EXPECT_FALSE(fs::exists(store)) << "an empty map has no file";
    EXPECT_EQ(sys::secrets::get("device-lock"), std::nullopt);
}

TEST(SecretStore, TheFolderFollowsTheEnvironment) {
    PrivateHome home;
    const fs::path root = home.folder().path();
    // The variables to set, and the folder the store must then use, or nullopt where none can be
    // found.
    struct Case {
        std::map<std::string, std::string> set;
        std::optional<fs::path> folder;
    };
    // LOCALAPPDATA wins over APPDATA, and XDG_DATA_HOME over the .local/share folder under HOME. A
    // variable set to the empty string counts as unset, so the third case falls through to HOME.
    const std::vector<Case> cases = {
        {{{"LOCALAPPDATA", (root / "local").string()}, {"APPDATA", (root / "roaming").string()}}, root / "local/Morvic"},
        {{{"APPDATA", (root / "roaming").string()}}, root / "roaming/Morvic"},
        {{{"LOCALAPPDATA", ""}, {"APPDATA", ""}, {"HOME", (root / "h").string()}}, root / "h/.local/share/Morvic"},
        {{{"XDG_DATA_HOME", (root / "xdg").string()}, {"HOME", (root / "h").string()}}, root / "xdg/Morvic"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", (root / "h").string()}}, root / "h/.local/share/Morvic"},
        {{{"HOME", (root / "h").string()}}, root / "h/.local/share/Morvic"},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // All four are cleared first, so that nothing from the case before or from the user's own
        // environment picks the folder.
        for (const char* name : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME", "HOME"}) ::unsetenv(name);
        for (const auto& [name, value] : c.set) ::setenv(name.c_str(), value.c_str(), 1);
        sys::secrets::reset();
        const auto written = sys::secrets::set("account:x", "v");
        if (c.folder) {
            EXPECT_TRUE(written) << written.error();
            EXPECT_TRUE(fs::exists(*c.folder / "secrets.dpapi")) << *c.folder;
            EXPECT_EQ(sys::secrets::file_path(), *c.folder / "secrets.dpapi");
            // Several cases share the folder under "h". Left in place, the value would be loaded
            // by the next of them, whose set would then change nothing and so test no write.
            ASSERT_TRUE(sys::secrets::set("account:x", ""));
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), "no private storage directory available");
            EXPECT_EQ(sys::secrets::file_path(), std::nullopt);
            // The change stays in memory though it could not be written; the reset drops it, and
            // with no file to load it is gone.
            EXPECT_EQ(sys::secrets::get("account:x"), "v") << "the map keeps the change";
            sys::secrets::reset();
            EXPECT_EQ(sys::secrets::get("account:x"), std::nullopt);
        }
    }
}

TEST(SecretStore, AStoreThatCannotBeOpenedReadsEmptyAndIsKeptAsideBeforeTheFirstWrite) {
    PrivateHome home;
    const fs::path folder = home.store_folder(), store = folder / "secrets.dpapi", aside = folder / "secrets.dpapi.unreadable";
    struct Case {
        std::string name;
        std::function<void()> spoil;
    };
    // Each case spoils either the key or the store after a good write has made both. The binary
    // one passes its length, since a plain C string would end at its leading null. The list is
    // sealed properly and opens, but holds JSON that is not a map.
    const std::vector<Case> cases = {
        {"another key", [&] { base::write_file_atomic(folder / "secrets.key", std::string(32, 'k')).value(); }},
        {"no key", [&] { fs::remove(folder / "secrets.key"); }},
        {"damaged key", [&] { base::write_file_atomic(folder / "secrets.key", "short").value(); }},
        {"binary", [&] { base::write_file_atomic(store, std::string("\0\xff\x01MVS1", 8)).value(); }},
        {"huge", [&] { base::write_file_atomic(store, std::string(20u << 20, 'M')).value(); }},
        {"a list inside", [&] { base::write_file_atomic(store, sys::secrets::protect(R"(["not", "a map"])").value()).value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with no folder and nothing loaded, so the set below makes a fresh key
        // and store.
        fs::remove_all(folder);
        sys::secrets::reset();
        ASSERT_TRUE(sys::secrets::set("account:old", "kept"));
        c.spoil();
        const std::string spoiled = bytes_of(store);
        sys::secrets::reset();
        EXPECT_EQ(sys::secrets::get("account:old"), std::nullopt);
        EXPECT_EQ(bytes_of(store), spoiled) << "reading changes nothing";
        // The ring gives at most kRecentLogLines however many are asked for. The expected count
        // after one more line is therefore capped: from 50 it is 51, from a full ring it stays the
        // same.
        const size_t lines = sys::recent_log_lines(1000).size();
        const auto written = sys::secrets::set("account:new", "fresh");
        if (c.name == "damaged key") {
            // The key that may still open the old store is never replaced.
            EXPECT_FALSE(written);
            EXPECT_EQ(written.error(), "couldn't read the secrets key: it is damaged");
        } else {
            ASSERT_TRUE(written) << written.error();
        }
        // This holds for the damaged key too: the old store is moved aside even though the write
        // itself then fails.
        EXPECT_EQ(bytes_of(aside), spoiled);
        const auto log = sys::recent_log_lines(1000);
        ASSERT_EQ(log.size(), std::min<size_t>(lines + 1, sys::kRecentLogLines));
        EXPECT_NE(log.back().text.find("secrets.dpapi.unreadable"), std::string::npos) << log.back().text;
        // The set stands first in the condition so that it runs in every case; with the damaged
        // key it may fail.
        EXPECT_TRUE(sys::secrets::set("account:newer", "2") || c.name == "damaged key");
        EXPECT_EQ(sys::recent_log_lines(1000).size(), log.size()) << "one line per run";
        if (c.name != "damaged key") {
            // Reading after a reset shows that the new store on disk opens with the key now in
            // place.
            sys::secrets::reset();
            EXPECT_EQ(sys::secrets::get("account:new"), "fresh");
        }
    }
}

TEST(SecretStore, EachUnreadableStoreIsKeptBesideTheOnesBefore) {
    PrivateHome home;
    const fs::path store = home.store_folder() / "secrets.dpapi";
    const std::vector<std::string> kept = {"secrets.dpapi.unreadable", "secrets.dpapi.unreadable.1",
                                           "secrets.dpapi.unreadable.2"};
    // Each round saves a good store, overwrites it with bytes that can't be opened, and resets so
    // that the next set has to load them. That set moves them to the first free name: round 0
    // takes ".unreadable", round 1 ".unreadable.1", round 2 ".unreadable.2".
    for (size_t run = 0; run < kept.size(); ++run) {
        ASSERT_TRUE(sys::secrets::set("account:a", fmt::format("run {}", run)));
        const std::string spoiled = fmt::format("spoiled in run {}", run);
        base::write_file_atomic(store, spoiled).value();
        sys::secrets::reset();
        ASSERT_TRUE(sys::secrets::set("account:b", "x"));
        EXPECT_EQ(sys::secrets::get("account:a"), std::nullopt);
        for (size_t earlier = 0; earlier <= run; ++earlier)
            EXPECT_EQ(bytes_of(home.store_folder() / kept[earlier]), fmt::format("spoiled in run {}", earlier)) << run;
        // The name for the next round must still be free, so one spoiled store is kept once.
        EXPECT_FALSE(fs::exists(home.store_folder() / fmt::format("secrets.dpapi.unreadable.{}", run + 1)));
        EXPECT_NE(sys::recent_log_lines(1).back().text.find(kept[run]), std::string::npos);
        // The map now holds account:b alone, so removing it deletes the store and the next round
        // starts without one.
        ASSERT_TRUE(sys::secrets::set("account:b", ""));
    }
}

TEST(SecretStore, AKeyFileOpenToOthersIsMadePrivateBeforeUse) {
    PrivateHome home;
    ASSERT_TRUE(sys::secrets::set("account:a", "t"));
    const fs::path key = home.store_folder() / "secrets.key";
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    ASSERT_EQ(mode_of(key), 0644u);
    // The reset makes the next get read the key file again. That read alone brings the mode back
    // to 0600, and the old value still opens, so the key itself was kept.
    sys::secrets::reset();
    EXPECT_EQ(sys::secrets::get("account:a"), "t");
    EXPECT_EQ(mode_of(key), 0600u);
}

TEST(SecretStore, AFailedRenameDeletesTheStoreAndTriesOnceMore) {
    PrivateHome home;
    const fs::path store = home.store_folder() / "secrets.dpapi";
    EXPECT_EQ(sys::secrets::get("k"), std::nullopt);  // loaded while there is no file
    // A folder in the store's place makes the rename over it fail.
    fs::create_directories(store);
    // The folder is empty, so it can be deleted, and the second rename puts the store in its
    // place.
    ASSERT_TRUE(sys::secrets::set("k", "v"));
    EXPECT_TRUE(fs::is_regular_file(store));
    sys::secrets::reset();
    EXPECT_EQ(sys::secrets::get("k"), "v");

    // Removing the last key deletes the store file, which frees its name for a folder. This one
    // has something inside, so it can't simply be deleted, and the second rename fails as well.
    ASSERT_TRUE(sys::secrets::set("k", ""));
    fs::create_directories(store / "inside");
    const auto failed = sys::secrets::set("k", "w");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("couldn't save secrets: ")) << failed.error();
    EXPECT_EQ(sys::secrets::get("k"), "w") << "the map keeps the change";
    EXPECT_TRUE(fs::exists(home.store_folder() / "secrets.tmp")) << "the temporary file may remain";
}

TEST(SecretStore, AFolderThatCannotBeMadeIsReported) {
    PrivateHome home;
    // A plain file stands on the way to the store's folder, so no folder can be made below it.
    home.folder().write("data", "a file where the folder should be");
    const auto failed = sys::secrets::set("k", "v");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("couldn't create secrets folder: ")) << failed.error();
}

TEST(SecretStore, ManyThreadsAtOnceLoseNothing) {
    PrivateHome home;
    std::vector<std::jthread> threads;
    // Eight threads write 20 keys each, 160 in all, and no two share a key. Each can therefore
    // expect its own value back at once, whatever the others write in between.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_TRUE(sys::secrets::set(fmt::format("k{}-{}", t, i), fmt::format("v{}", i)));
                EXPECT_EQ(sys::secrets::get(fmt::format("k{}-{}", t, i)), fmt::format("v{}", i));
            }
        });
    // Destroying a jthread joins it, so every write is done before the reset. The reads after it
    // come from the file, which must hold all 160 keys.
    threads.clear();
    sys::secrets::reset();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < 20; ++i) EXPECT_EQ(sys::secrets::get(fmt::format("k{}-{}", t, i)), fmt::format("v{}", i));
}
