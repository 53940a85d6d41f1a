// The built-in home experience on a fresh data folder: the page of tiles made from the data
// folder's experiences, photographed and compared with its reference, and a real pointer click
// on a tile that opens that experience. Then the author's form, `morvic <mods folder>`, on a
// folder without a home of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_runs.h"
#include "live_app.h"

using testing::HasSubstr;
using testing::Not;

namespace {

// Three experiences, the last one played lately.
void write_experiences(const TempFolder& data) {
    data.write("mods/racer/morvic.md", "---\ntitle: Racer\norder: 1\n---\nFast cars on a short track.\n");
    data.write("mods/racer/mod.rn", "pub fn init() { println!(\"racing\"); }\n");
    data.write("mods/@arcade/kart/morvic.md", "---\ntitle: Kart\norder: 2\n---\nSmall cars.\n");
    data.write("mods/@arcade/kart/mod.rn", "pub fn init() {}\n");
    data.write("mods/moon/morvic.md", "---\ntitle: Moon\norder: 3\n---\nA quiet walk on the moon.\n");
    data.write("mods/moon/mod.rn", "pub fn init() {}\n");
    data.write("saves/recent_experiences.txt", "moon\n");
}

}  // namespace

TEST(HomeRun, AFreshDataFolderShowsItsExperiencesAsTiles) {
    TempFolder data;
    write_experiences(data);
    expect_screen(data, "home", {{"MORVIC_SCREENSHOT_AT", "60"}}, {}, true);
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("[@morvic/home] loaded\n"));
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
}

TEST(HomeRun, AClickOnATileOpensItsExperience) {
    TempFolder data;
    write_experiences(data);
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    // The middle of Racer's tile, clear of its play button.
    ASSERT_TRUE(app.click_until("Racer", [&] { return app.seen().find("experience: racer\n") != std::string::npos; }))
        << app.tree_text();
    ASSERT_TRUE(app.wait_for("experience: racer\n", std::chrono::seconds(30))) << app.seen();
    ASSERT_TRUE(app.wait_for("[racer] racing", std::chrono::seconds(30))) << app.seen();
}

TEST(HomeRun, AModsFolderWithoutAHomeRunsTheBuiltInOnesWithoutAnError) {
    TempFolder data;
    write_experiences(data);
    expect_screen(data, "home", {{"MORVIC_SCREENSHOT_AT", "60"}});
    const std::string log = data.read("morvic.log");
    EXPECT_THAT(log, HasSubstr("experience: @morvic/home\n"));
    EXPECT_THAT(log, HasSubstr("[@morvic/home] loaded\n"));
    EXPECT_THAT(log, Not(HasSubstr("ERROR"))) << log;
    EXPECT_FALSE(std::filesystem::exists(data / "mods/@morvic")) << "nothing is written into the author's folder";
    EXPECT_FALSE(std::filesystem::exists(data / "mods/.installed"));
}
