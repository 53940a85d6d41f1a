// The built-in home experience: the first start on a data folder with nothing of the user's,
// its welcome photographed with the built-in games and the public list asked for; each game
// opened from its tile with no server to ask; the welcome's two actions and a new
// experience's hint through real X input; the page of tiles made from the data folder's
// experiences, photographed, and a real pointer click on a tile's picture that opens that
// experience; a morvic.md written while the app runs. Then the author's form,
// `morvic <mods folder>`, on a folder without a home of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_runs.h"
#include "live_app.h"
#include "private_home.h"
#include "routed_app_server.h"

using testing::Contains;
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

TEST(HomeRun, TheFirstStartWelcomesAndAsksForThePublicList) {
    PrivateHome home;
    TempFolder data;
    RoutedAppServer server({});
    expect_screen(data, "home-welcome",
                  {{"MORVIC_SCREENSHOT_AT", "60"}, {"MORVIC_WINDOW", "1280x720"}, {"MORVIC_SERVER_URL", server.url()}}, {},
                  true);
    // Signed out, nothing but the home page asks for the public list.
    EXPECT_THAT(server.seen(), Contains("GET /api/v1/mods")) << testing::PrintToString(server.seen());
    EXPECT_THAT(server.seen(), Contains("GET /api/v1/health"));
    EXPECT_THAT(data.read("morvic.log"), Not(HasSubstr("ERROR")));
}

TEST(HomeRun, TheWelcomesActionsOpenTheGuideAndTheNewExperienceDialog) {
    PrivateHome home;
    TempFolder data;
    RoutedAppServer server({});
    LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", server.url()}});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("Getting started guide"));
    ASSERT_TRUE(app.click("Getting started")) << "the guide leads the Guides panel";
    EXPECT_TRUE(app.wait_for_widget("Step 1 of 5")) << "the guide plays";
    ASSERT_TRUE(app.click("Make your first experience"));
    EXPECT_TRUE(app.wait_for_widget("Title (My game)")) << "the new experience dialog asks for a title";
}

// The games that ship with the built-in mods, on a first start with no server to ask: each
// tile opens its game with a real click, and the game answers.
TEST(HomeRun, TheBuiltInGamesOpenFromAFreshStartWithoutAServer) {
    struct Sample {
        const char* title;
        const char* experience;
        const char* first_shows;  // a text of the game's screen as it starts
        const char* then_shows;   // what shows once it has run on after a click on `click` or a press of `key`
        const char* click;
        const char* key;
    };
    for (const Sample& sample : {Sample{"Pairs", "@morvic/pairs", "No best score yet", "Moves 0   Time 1 s", "?", nullptr},
                                 Sample{"Coin Dash", "@morvic/coins", "Coins 0", "28 s left", nullptr, "Right"}}) {
        SCOPED_TRACE(sample.title);
        PrivateHome home;
        TempFolder data;
        LiveApp app(data, "1280x720", {{"MORVIC_SERVER_URL", "http://127.0.0.1:9"}});
        ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
        ASSERT_TRUE(app.find_window());
        ASSERT_TRUE(app.wait_for_widget("Games to play")) << app.tree_text();
        ASSERT_TRUE(app.click(sample.title)) << app.tree_text();
        ASSERT_TRUE(app.wait_for(std::string("experience: ") + sample.experience + "\n")) << app.seen();
        ASSERT_TRUE(app.wait_for_widget(sample.first_shows)) << app.tree_text();
        // A card turned up starts the clock, and so does the first step after the coins.
        if (sample.click) ASSERT_TRUE(app.click(sample.click)) << app.tree_text();
        // The key goes to the game once the tile clicked has let go of the keyboard.
        if (sample.key) {
            ASSERT_TRUE(app.wait_frames(3));
            ASSERT_TRUE(app.press(sample.key));
        }
        EXPECT_TRUE(app.wait_for_widget(sample.then_shows)) << app.tree_text();
        EXPECT_THAT(data.read("morvic.log"), Not(HasSubstr("ERROR")));
    }
}

// An experience just made from the template, as the new experience dialog leaves it.
TEST(HomeRun, ANewExperienceSaysOnceWhereItsFilesAre) {
    TempFolder data;
    data.write("mods/my_game/morvic.md",
               "---\ntitle: My game\nmods:\n---\nWhat it is, in a sentence or two. Shown on the home screen.\n");
    data.write("mods/my_game/mod.rn", "pub fn init() {\n    #{}\n}\n");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("My game"));
    ASSERT_TRUE(app.wait_for("experience: my_game\n")) << app.seen();
    EXPECT_TRUE(app.wait_for_widget("Your new experience is the folder mods/my_game in Morvic's data folder: morvic.md holds its "
                         "title and text on Home, mod.rn what it shows and does."));
    ASSERT_TRUE(app.click("Got it"));
    EXPECT_TRUE(app.wait_until([&] { return !app.shows("Got it"); })) << "the hint goes away once read";
}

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

TEST(HomeRun, AMorvicMdWrittenWhileTheAppRunsShowsItsTile) {
    TempFolder data;
    data.write("mods/catcher/mod.rn", "pub fn init() { println!(\"catching\"); }\n");
    LiveApp app(data);
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.wait_for_widget("Make your first experience"));
    data.write("mods/catcher/morvic.md", "---\ntitle: Catcher\n---\nCatch what falls.\n");
    ASSERT_TRUE(app.click("Catcher"));
    ASSERT_TRUE(app.wait_for("[catcher] catching", std::chrono::seconds(30))) << app.seen();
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
