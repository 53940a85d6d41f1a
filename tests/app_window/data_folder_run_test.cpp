// The app started on a mods folder whose parent, its data folder, came from someone else (a
// cloned repository, an unpacked archive): links planted there are never written through,
// damaged files of its own are set aside instead of ending every start, and a log that can't
// be written is said on the console and in the window while the single-app lock still holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "live_app.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Saves a value, as a game keeps its progress, and prints what the previous run had saved.
constexpr const char* kSavingProbe =
    "pub fn init() {\n"
    "    println!(\"runs before: {}\", saved(\"runs\").unwrap_or(\"none\"));\n"
    "    save(\"runs\", \"one\");\n"
    "    println!(\"saved\");\n"
    "}\n";

// The app on the mods folder of `data`, which keeps its log and saves beside that folder.
std::vector<std::string> on_mods_folder(const TempFolder& data) { return {(data / "mods").string()}; }

// A link at `at` to `target` given relative to the link's own folder, as an archive keeps it.
void plant_relative_link(const fs::path& target, const fs::path& at) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target.lexically_relative(at.parent_path()), at);
}

// Whether the window's problems show one of the log's: its tag, whose message is drawn below it.
bool shows_log_problem(LiveApp& app) { return app.wait_for_widget("log").has_value(); }

}  // namespace

TEST(DataFolderRun, LinksPlantedAtTheAppsFilesAreReplacedOrRefusedNeverWrittenThrough) {
    TempFolder data, outside;
    write_mods(data, kSavingProbe);
    const std::vector<std::string> victims = {"log.txt", "current.txt", "cloud_saves.txt"};
    for (const std::string& name : victims) outside.write(name, "the user's own " + name + "\n");
    plant_relative_link(outside / "log.txt", data / "morvic.log");
    plant_relative_link(outside / "current.txt", data / "saves/current_experience.txt");
    plant_relative_link(outside / "cloud_saves.txt", data / "saves/cloud_saves.json");
    {
        LiveApp app(data, "800x600", {}, on_mods_folder(data));
        ASSERT_TRUE(app.wait_for("[probe] saved")) << app.seen() << app.errors();
        EXPECT_TRUE(app.wait_until([&] { return data.read("saves/mods/probe.txt") == "runs\tone\n"; }));
        EXPECT_TRUE(app.wait_until([&] { return fs::is_regular_file(fs::symlink_status(data / "saves/cloud_saves.json")); }));
        const std::string refused = "Could not write " + (data / "morvic.log").string() + ": Too many levels of symbolic links";
        EXPECT_TRUE(app.wait_until([&] { return app.errors().find("[log] " + refused) != std::string::npos; }))
            << app.errors();
        EXPECT_TRUE(shows_log_problem(app)) << app.tree_text();
    }
    for (const std::string& name : victims) EXPECT_EQ(outside.read(name), "the user's own " + name + "\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(data / "morvic.log")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "saves/current_experience.txt")));
    EXPECT_EQ(data.read("saves/current_experience.txt"), "@morvic/home");
}

TEST(DataFolderRun, AFolderOfTheDataFolderLinkedOutOfItIsNotWrittenInto) {
    TempFolder data, outside;
    write_mods(data, kSavingProbe);
    fs::create_directories(outside / "mods");
    plant_relative_link(outside / "mods", data / "saves/mods");
    LiveApp app(data, "800x600", {}, on_mods_folder(data));
    ASSERT_TRUE(app.wait_for("[probe] saved")) << app.seen() << app.errors();
    const std::string said = (data / "saves/mods").string() + " is a link to " + (outside / "mods").string() +
                             ", out of the data folder " + fs::canonical(data.path()).string() +
                             ": nothing is written into it";
    EXPECT_TRUE(app.wait_until([&] { return app.errors().find(said) != std::string::npos; })) << app.errors();
    EXPECT_TRUE(fs::is_empty(outside / "mods"));
    EXPECT_EQ(count(app.errors(), said), 1u) << app.errors();
}

// Each of the app's own files that a start reads as a 3 GB file (sparse, as a damaged disk or a
// copied folder can leave one), and the mod's save over its 1 MiB limit, under a 4 GB
// address-space cap: the app starts as it would without them, sets each aside under a new name
// and says so in the log. (The window's placement is read only without MORVIC_WINDOW, which
// these runs set.)
TEST(DataFolderRun, DamagedFilesOfTheAppAreSetAsideAndEveryStartGoesOn) {
    TempFolder data;
    write_mods(data, kSavingProbe);
    // The home experience lists the recent ones, as the built-in one does.
    data.write("mods/@morvic/home/mod.rn", "pub fn init() {\n    println!(\"recent: {}\", app::recent_experiences().len());\n}\n");
    const std::vector<std::string> damaged = {
        "saves/current_experience.txt", "saves/recent_experiences.txt", "saves/text_size.txt",
        "saves/always_on.txt", "saves/cloud.json", "saves/cloud_saves.json", "saves/ui/@morvic~home.txt",
        "saves/experiences/@morvic~home.txt", "saves/mods/probe.txt",
    };
    for (const std::string& file : damaged) {
        data.write(file, "");
        fs::resize_file(data / file, std::uintmax_t(3) << 30);
    }
    LiveApp app(data, "800x600", {}, on_mods_folder(data), ChildLimits{.address_space = rlim_t(4) << 30});
    ASSERT_TRUE(app.wait_for("[@morvic/home] recent: 0")) << app.seen() << app.errors();
    ASSERT_TRUE(app.wait_for("[probe] runs before: none")) << app.seen() << app.errors();
    ASSERT_TRUE(app.wait_for("[probe] saved")) << app.seen() << app.errors();
    for (const std::string& file : damaged) {
        const std::string said = (data / file).string() + " could not be read (larger than the ";
        EXPECT_TRUE(app.wait_until([&] { return app.seen().find(said) != std::string::npos; })) << file << app.seen();
        EXPECT_EQ(fs::file_size(data / (file + ".unreadable")), std::uintmax_t(3) << 30) << file;
    }
    EXPECT_TRUE(app.wait_until([&] { return data.read("saves/mods/probe.txt") == "runs\tone\n"; }));
}

// The log as a folder (as a dangling link or a file of another user would be): the run says
// so on the console and in the window, and a second start on the folder still finds the first.
TEST(DataFolderRun, ALogThatCannotBeWrittenIsSaidAndTheFolderStaysHeld) {
    TempFolder data;
    write_mods(data, kSavingProbe);
    fs::create_directories(data / "morvic.log");
    LiveApp app(data, "800x600", {}, on_mods_folder(data));
    ASSERT_TRUE(app.wait_for("[probe] saved")) << app.seen() << app.errors();
    const std::string said = "Could not write " + (data / "morvic.log").string() + ": Is a directory";
    EXPECT_TRUE(app.wait_until([&] { return app.errors().find("[log] " + said) != std::string::npos; })) << app.errors();
    EXPECT_TRUE(shows_log_problem(app)) << app.tree_text();

    const ChildResult second =
        ChildProcess({MORVIC_EXECUTABLE, (data / "mods").string()}, {}, data.path().string()).wait(std::chrono::seconds(20));
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_EQ(second.err, "Morvic is already running on the data folder " + data.path().string() + ", so this one ends\n");
    EXPECT_TRUE(fs::is_empty(data / "morvic.log"));
}
