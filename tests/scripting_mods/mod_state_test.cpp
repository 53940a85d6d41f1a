// What mods keep and tell each other across frames and reloads: events delivered to other
// mods, shared values owned by their last writer, and save files on disk.
#include <map>
#include <string>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/world/cloud_saves.h"
#include "mod_host.h"

using testing::Contains;
using testing::StartsWith;

TEST(ModState, EventsReachOtherModsAndASharedValueStaysWithItsLastWriter) {
    ModHost host;
    host.write_mod("a/mod.rn", "pub fn init() { share(\"who\", \"a\"); share(\"mine\", 1); emit(\"room\", \"hello\"); }\n");
    host.write_mod("b/mod.rn",
                   "pub fn init() { share(\"who\", \"b\"); }\n"
                   "pub fn on_room(data) { println!(\"room {}\", data); }\n"
                   "pub fn update() { println!(\"{:?} {:?}\", shared(\"who\"), shared(\"mine\")); }\n");
    host.start();
    host.frame();
    const std::vector<std::string> first = host.logged();
    EXPECT_THAT(first, Contains("[b] room hello"));
    EXPECT_THAT(first, Contains("[b] Some(\"b\") Some(1)"));

    // A reload of a takes what a wrote last with it, and nothing that b overwrote.
    host.write_mod("a/mod.rn", "pub fn init() { }\n");
    touch(host.root / "mods/a/mod.rn");
    host.frame();
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[b] Some(\"b\") None"));
}

TEST(ModState, SavesMoveOlderEntriesOverAndStopAtTheLimit) {
    ModHost host;
    const auto saves = host.root / "saves";
    host.root.write("saves/old.txt", "level\t3\nname\tbob\n");
    host.write_mod("old/mod.rn", "pub fn init() { println!(\"{:?}\", saved(\"name\")); save(\"level\", \"4\"); }\n");
    // "n\t1\n" is four bytes: the first file's save reaches the limit exactly, the second's passes it.
    const std::string exact = "big\t" + std::string(1048576 - 4 - 5, 'x') + "\n";
    const std::string near = "big\t" + std::string(1048576 - 4 - 4, 'x') + "\n";
    host.root.write("saves/mods/exact.txt", exact);
    host.root.write("saves/mods/near.txt", near);
    host.write_mod("exact/mod.rn", "pub fn init() { save(\"n\", \"1\"); }\n");
    host.write_mod("near/mod.rn", "pub fn init() { save(\"n\", \"1\"); }\n");
    // A file over the limit, which the app never writes, is set aside: its mod starts without it.
    const std::string over = "big\t" + std::string(1048576 - 4, 'x') + "\n";
    host.root.write("saves/mods/over.txt", over);
    host.write_mod("over/mod.rn", "pub fn init() { println!(\"{:?}\", saved(\"big\")); save(\"n\", \"1\"); }\n");
    host.start();
    host.frame();

    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[old] Some(\"bob\")"));
    EXPECT_THAT(lines, Contains("[over] None"));
    EXPECT_EQ(host.root.read("saves/mods/old.txt"), "name\tbob\nlevel\t4\n");
    EXPECT_EQ(host.root.read("saves/mods/exact.txt").size(), 1048576u);
    EXPECT_THAT(ModHost::problem("mod near"), testing::HasSubstr("mod save exceeds the 1048576 byte limit"));
    EXPECT_EQ(host.root.read("saves/mods/near.txt"), near);
    EXPECT_EQ(host.root.read("saves/mods/over.txt"), "n\t1\n");
    EXPECT_EQ(host.root.read("saves/mods/over.txt.unreadable"), over);
    EXPECT_EQ(ModHost::problem("mod over"), "");

    // Each written key is marked for the cloud, and the app told that saves changed.
    const auto index = engine::world::read_save_sync_index(saves);
    ASSERT_TRUE(index.entries.contains("old"));
    EXPECT_TRUE(index.entries.at("old").at("level").changed);
    EXPECT_TRUE(index.entries.at("exact").at("n").changed);
    EXPECT_TRUE(index.entries.at("over").at("n").changed);
    EXPECT_FALSE(index.entries.contains("near"));
    EXPECT_TRUE(host.world.app_flags.save_written);
}

// The file is written when the call ends: within the call the script sees its save, after it
// the failure is in the problems list and the next call finds nothing saved.
TEST(ModState, AFailedSaveWriteIsTheModsProblemAndTheScriptGoesOn) {
    ModHost host;
    std::filesystem::create_directories(host.root / "saves/mods/blocked.txt");  // a folder where the file goes
    host.write_mod("blocked/mod.rn", "pub fn init() { save(\"k\", \"v\"); println!(\"after {:?}\", saved(\"k\")); }\n"
                                     "pub fn update() { println!(\"later {:?}\", saved(\"k\")); }\n");
    host.start();
    host.frame();
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[blocked] after Some(\"v\")"));
    EXPECT_THAT(lines, Contains("[blocked] later None"));
    EXPECT_THAT(ModHost::problem("mod blocked"), StartsWith("save failed: "));
    EXPECT_FALSE(host.world.app_flags.save_written);
}

TEST(ModState, SavedDataNestedPastTheDepthLimitIsAbsentWithItsMessage) {
    ModHost host;
    host.write_mod("deep/mod.rn",
                   "fn nested(n) { let s = String::new(); for i in 0..n { s.push('['); } for i in 0..n { s.push(']'); } s }\n"
                   "pub fn init() { save(\"edge\", nested(1000)); save(\"deep\", nested(32768)); }\n"
                   "pub fn update() { println!(\"{} {:?}\", saved_data(\"edge\").is_some(), saved_data(\"deep\")); }\n");
    host.write_mod("other/mod.rn", "pub fn update() { println!(\"still here\"); }\n");
    host.start();
    host.frame();
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[deep] true None"));
    EXPECT_THAT(lines, Contains("[other] still here"));
    EXPECT_EQ(ModHost::problem("mod deep"), "saved data \"deep\": cannot read JSON nested deeper than 1000 levels");
}

// 20,000 saves in one call are one write of the file and one of the cloud index.
// How many times each file of a folder was put in place since the watch began: a write that
// closed it, or a rename onto it (an atomic write's temporary sibling shows under its own name).
class PlacedFiles {
public:
    explicit PlacedFiles(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~PlacedFiles() { ::close(fd_); }
    std::map<std::string, int> counts() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0) ++counts_[event->name];
                at += sizeof(inotify_event) + event->len;
            }
        }
        return counts_;
    }

private:
    int fd_;
    std::map<std::string, int> counts_;
};

TEST(ModState, ManySavesInOneCallWriteTheFileOnce) {
    ModHost host;
    host.write_mod("many/mod.rn",
                   "pub fn init() { for i in 0..20000 { save(`k${i % 100}`, `${i}`); } save(\"last\", \"x\"); }\n");
    std::filesystem::create_directories(host.root / "saves/mods");
    PlacedFiles saves(host.root / "saves"), mod_saves(host.root / "saves/mods");
    host.start();
    host.frame();
    EXPECT_EQ(mod_saves.counts()["many.txt"], 1);
    EXPECT_EQ(saves.counts()["cloud_saves.json"], 1);
    const std::string text = host.root.read("saves/mods/many.txt");
    EXPECT_TRUE(text.starts_with("k0\t19900\nk1\t19901\n")) << text.substr(0, 40);
    EXPECT_TRUE(text.ends_with("k99\t19999\nlast\tx\n"));
    const auto index = engine::world::read_save_sync_index(host.root / "saves");
    EXPECT_EQ(index.entries.at("many").size(), 101u);
    EXPECT_TRUE(host.world.app_flags.save_written);
}

// A FIFO where the save file goes is never opened for reading: the mod finds nothing saved,
// and its save replaces the FIFO with a file.
TEST(ModState, AFifoInPlaceOfTheSaveFileNeitherBlocksNorBreaksSaving) {
    ModHost host;
    std::filesystem::create_directories(host.root / "saves/mods");
    ASSERT_EQ(::mkfifo((host.root / "saves/mods/piped.txt").c_str(), 0600), 0);
    host.write_mod("piped/mod.rn", "pub fn init() { println!(\"{:?}\", saved(\"k\")); save(\"k\", \"v\"); }\n");
    host.start();
    host.frame();
    EXPECT_THAT(host.logged(), Contains("[piped] None"));
    EXPECT_EQ(host.root.read("saves/mods/piped.txt"), "k\tv\n");
}
