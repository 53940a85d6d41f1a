// Each mod's save file on disk: one of its own whatever its name, and what the built-in mods
// make of a save, or a cloud answer, that holds what they never saved.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/files.h"
#include "engine/world/cloud_saves.h"
#include "engine/world/saves.h"
#include "mod_host.h"

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;

namespace {

// The names of the files in the saves' "mods" folder.
std::vector<std::string> save_files(const ModHost& host) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host.root / "saves/mods")) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

}  // namespace

// Two names that once shared a file each keep their own; a name that had a file of its own still
// reads it; a folder name of 250 bytes saves like any other.
TEST(ModSaveFiles, EveryModSavesToAFileOfItsOwn) {
    ModHost host;
    const std::string long_name(250, 'm');
    const std::string names[] = {"@ns/a~b", "@ns~a/b", "@ns/plain", long_name};
    for (const std::string& name : names)
        host.write_mod(name + "/mod.rn",
                       fmt::format("pub fn init() {{ println!(\"{{:?}}\", saved(\"who\")); save(\"who\", \"{}\"); }}\n"
                                   "pub fn update() {{ println!(\"later {{:?}}\", saved(\"who\")); }}\n",
                                   name));
    host.root.write("saves/mods/@ns~a~b.txt", "who\tshared\n");
    host.root.write("saves/mods/@ns~plain.txt", "who\tearlier\n");
    host.start();
    host.frame();
    host.frame();
    const std::vector<std::string> lines = host.logged();
    EXPECT_THAT(lines, Contains("[@ns/a~b] None"));
    EXPECT_THAT(lines, Contains("[@ns~a/b] None"));
    EXPECT_THAT(lines, Contains("[@ns/plain] Some(\"earlier\")"));
    EXPECT_THAT(lines, Contains("[" + long_name + "] None"));
    EXPECT_THAT(lines, Contains("[@ns/a~b] later Some(\"@ns/a~b\")"));
    EXPECT_THAT(lines, Contains("[@ns~a/b] later Some(\"@ns~a/b\")"));
    EXPECT_THAT(lines, Contains("[" + long_name + "] later Some(\"" + long_name + "\")"));
    EXPECT_EQ(ModHost::problem("mod " + long_name), "");
    const std::vector<std::string> files = save_files(host);
    ASSERT_EQ(files.size(), 5u);
    EXPECT_THAT(files, Contains("@ns~a~b.txt")) << "left as it was";
    EXPECT_EQ(host.root.read("saves/mods/@ns~a~b.txt"), "who\tshared\n");
    EXPECT_EQ(host.root.read("saves/mods/@ns~plain.txt"), "who\t@ns/plain\n");
    for (const std::string& file : files) EXPECT_LE(file.size() + std::string_view(".tmp").size(), 255u) << file;
}

// A save of another kind or out of range, here as one answer of the cloud's save sync, which
// lands in the same files, leaves each built-in game or helper running on its defaults.
TEST(ModSaveFiles, TheBuiltInModsRunOnWhateverTheirSavesHold) {
    struct Case {
        const char* experience;
        const char* mod;
        std::vector<std::string> keys;
        const char* saved_after;  // what the save holds after the first frames, when it saves then
    };
    const Case cases[] = {
        {"@morvic/pairs", "@morvic/pairs", {"games", "best"}, "games\t1\n"},
        {"@morvic/coins", "@morvic/coins", {"best"}, ""},
        {"my_game", "@morvic/guide", {"hinted"}, "hinted\t[\"my_game\"]\n"},
    };
    for (const Case& c : cases) {
        for (const char* value : {"\"x\"", "-5", "9223372036854775807", "2.5"}) {
            SCOPED_TRACE(fmt::format("{} {}", c.mod, value));
            ModHost host;
            host.write_mod("my_game/morvic.md",
                           "---\ntitle: My game\n---\nWhat it is, in a sentence or two. Shown on the home screen.\n");
            host.write_mod("my_game/mod.rn", "pub fn init() { #{} }\n");
            host.root.write("saves/current_experience.txt", c.experience);
            std::vector<engine::world::SaveEntry> answer;
            for (const std::string& key : c.keys) answer.push_back({c.mod, key, value, 5});
            engine::world::apply_cloud_saves(host.root / "saves", answer);
            host.start(fs::path(MORVIC_MODS));
            host.frame();
            host.frame(31.0);  // past the end of a round of Coin Dash
            EXPECT_TRUE(host.mod(c.mod).loaded());
            EXPECT_EQ(ModHost::problem(fmt::format("mod {}", c.mod)), "");
            if (*c.saved_after) {
                EXPECT_THAT(base::read_file(engine::world::mod_save_path(host.root / "saves", c.mod)).value_or(""),
                            HasSubstr(c.saved_after));
            }
        }
    }
}
