// The sample games that ship with the built-in mods, by real X input: Home lists them beside
// an author's own experience when the app runs on a mods folder given on the command line, a
// played one moves to the "Recent" row, and the getting-started guide names that folder; Coin
// Dash's round waits for the first arrow key under a line naming the keys, and its result is
// legible on its field; Pairs' board keeps its place when the result line shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_runs.h"
#include "guide_files.h"
#include "live_app.h"
#include "private_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// A server address that refuses at once, so that no test waits on the network.
const std::map<std::string, std::string> kNoServer{{"MORVIC_SERVER_URL", "http://127.0.0.1:9"}};

// The WCAG contrast ratio of two colours.
double luminance(const std::array<int, 3>& rgb) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
}
double contrast(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a text drawn in `box` stands out from what is behind it: the commonest colour of the box
// is taken for the background, and the pixel that differs most from it for the text.
double text_contrast(const Image& image, const std::array<int, 4>& box) {
    std::map<std::array<int, 3>, int> seen;
    for (int y = std::max(box[1], 0); y < std::min(box[3], image.height); ++y)
        for (int x = std::max(box[0], 0); x < std::min(box[2], image.width); ++x) {
            const std::size_t at = (std::size_t(y) * image.width + x) * 4;
            ++seen[{image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]}];
        }
    if (seen.empty()) return 0;
    const auto background = std::ranges::max_element(seen, {}, [](const auto& entry) { return entry.second; })->first;
    double most = 1;
    for (const auto& [colour, pixels] : seen) most = std::max(most, contrast(colour, background));
    return most;
}

// The widget of `app` whose label holds `part`.
std::optional<LiveWidget> widget_with(const LiveApp& app, const std::string& part) {
    for (const LiveWidget& w : app.widgets())
        if (w.label.find(part) != std::string::npos && w.bounds) return w;
    return std::nullopt;
}

int top(const LiveWidget& w) { return (*w.bounds)[1]; }

}  // namespace

// The guide's first mod, run as the guide says: `morvic <mods folder>`.
TEST(SampleGamesRun, HomeOnAModsFolderListsThemAndAPlayedOneAsRecentAndTheGuideNamesTheFolder) {
    TempFolder data;
    ASSERT_FALSE(write_guide_files(data, "mods", "cube").empty());
    LiveApp app(data, "1280x720", kNoServer, {(data / "mods").string()});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.wait_for_widget("Games to play")) << app.tree_text();
    for (const char* tile : {"Cube", "Pairs", "Coin Dash"}) EXPECT_TRUE(app.wait_for_still(tile)) << tile << app.tree_text();
    photograph(app, "home-mods-folder");

    // Played once, a game leads the Recent row and leaves the games to play.
    ASSERT_TRUE(app.click("Pairs"));
    ASSERT_TRUE(app.wait_for("experience: @morvic/pairs\n")) << app.seen();
    ASSERT_TRUE(app.wait_for_widget("No best score yet")) << app.tree_text();
    ASSERT_TRUE(app.click("Menu"));
    ASSERT_TRUE(app.click("Home")) << app.tree_text();
    ASSERT_TRUE(app.wait_for("experience: @morvic/home\n")) << app.seen();
    const std::optional<LiveWidget> recent = app.wait_for_widget("Recent");
    ASSERT_TRUE(recent && recent->bounds) << app.tree_text();
    const std::optional<LiveWidget> pairs = app.wait_for_still("Pairs");
    const std::optional<LiveWidget> own = app.widget("Your experiences");
    ASSERT_TRUE(pairs && own && own->bounds) << app.tree_text();
    EXPECT_LT(top(*recent), top(*pairs));
    EXPECT_LT(top(*pairs), top(*own)) << "Pairs is in the Recent row: " << app.tree_text();
    EXPECT_FALSE(app.control("Pairs", 1)) << "Pairs shows once: " << app.tree_text();

    // The built-in guides ship beside the app too; the guide mod's own tests check that the
    // step on the files names this folder, as the tree holds no guide text.
    ASSERT_TRUE(app.click("Getting started guide"));
    ASSERT_TRUE(app.click("Getting started")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("Step 1 of 5")) << app.tree_text();
    ASSERT_TRUE(app.click("Next"));
    ASSERT_TRUE(app.wait_for_widget("Step 2 of 5")) << app.tree_text();
    photograph(app, "guide-mods-folder");
    EXPECT_THAT(data.read("morvic.log"), testing::Not(testing::HasSubstr("ERROR")));
}

// The built-in mods copied into a mods folder of the test's, Coin Dash's round cut to three
// seconds: a whole round of thirty takes minutes on a loaded machine that draws a frame or two a
// second, as a frame counts a tenth of a second at most.
TEST(SampleGamesRun, CoinDashWaitsForTheFirstArrowKeyAndItsResultStandsOutFromTheField) {
    TempFolder data;
    std::filesystem::copy(MORVIC_MODS, data / "mods", std::filesystem::copy_options::recursive);
    const std::string script = data.read("mods/@morvic/coins/mod.rn");
    const std::string round = "const ROUND = 30.0;";
    ASSERT_NE(script.find(round), std::string::npos);
    data.write("mods/@morvic/coins/mod.rn", script.substr(0, script.find(round)) + "const ROUND = 3.0;" +
                                                script.substr(script.find(round) + round.size()));
    LiveApp app(data, "1280x720", kNoServer, {(data / "mods").string()});
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("Coin Dash")) << app.tree_text();
    ASSERT_TRUE(app.wait_for("experience: @morvic/coins\n")) << app.seen();
    const std::string keys = "Run with the arrow keys (or W A S D) and pick up the coins.";
    const std::optional<LiveWidget> line = app.wait_for_widget(keys);
    ASSERT_TRUE(line && line->bounds) << app.tree_text();
    const std::optional<Image> first = load_png(photograph(app, "coin-dash-first-second"));
    ASSERT_TRUE(first);
    EXPECT_GE(text_contrast(*first, *line->bounds), 4.5) << "the keys' line on the field";

    // Two seconds and thirty frames on, the clock has not moved: it waits for a key.
    const auto since = Clock::now();
    const std::uint64_t from = app.frame();
    ASSERT_TRUE(app.wait_until([&] { return Clock::now() - since >= std::chrono::seconds(2) && app.frame() >= from + 30; },
                               std::chrono::seconds(60)));
    EXPECT_TRUE(app.shows("3 s left")) << app.tree_text();
    EXPECT_TRUE(app.shows(keys));
    ASSERT_TRUE(app.press("Right"));
    EXPECT_TRUE(app.wait_for_widget("2 s left")) << app.tree_text();
    EXPECT_FALSE(app.shows(keys)) << "the line goes once the round runs";

    const std::optional<LiveWidget> space = app.wait_for_widget("or press Space", 0, std::chrono::minutes(1));
    std::optional<LiveWidget> result;
    for (const LiveWidget& w : app.widgets())
        if (w.role == "heading" && w.bounds) result = w;
    ASSERT_TRUE(space && space->bounds && result) << app.tree_text();
    const std::optional<Image> end = load_png(photograph(app, "coin-dash-result"));
    ASSERT_TRUE(end);
    EXPECT_GE(text_contrast(*end, *space->bounds), 4.5) << "\"or press Space\" on the field";
    EXPECT_GE(text_contrast(*end, *result->bounds), 4.5) << result->label << " on the field";
}

// Every pair found by real clicks, each card learnt as it turns up; the heading and the first
// card are where they were before the result line showed.
TEST(SampleGamesRun, PairsKeepsItsBoardInPlaceWhenTheResultShows) {
    PrivateHome home;
    TempFolder data;
    LiveApp app(data, "1280x720", kNoServer);
    ASSERT_TRUE(app.wait_for("[@morvic/home] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    ASSERT_TRUE(app.click("Pairs")) << app.tree_text();
    ASSERT_TRUE(app.wait_for_widget("No best score yet")) << app.tree_text();
    const std::optional<LiveWidget> heading = app.wait_for_widget("Pairs");
    ASSERT_TRUE(heading && heading->bounds);
    std::vector<std::array<int, 4>> cards;
    ASSERT_TRUE(app.wait_until([&] {
        cards.clear();
        for (const LiveWidget& w : app.widgets())
            if (w.role == "button" && w.label == "?" && w.bounds) cards.push_back(*w.bounds);
        return cards.size() == 12;
    })) << app.tree_text();

    // What the card at `box` shows now.
    const auto face = [&](const std::array<int, 4>& box) {
        for (const LiveWidget& w : app.widgets())
            if (w.role == "button" && w.bounds == box) return w.label;
        return std::string();
    };
    const auto won = [&] { return widget_with(app, "Every pair in").has_value(); };
    std::vector<std::string> letters(cards.size());
    std::vector<bool> found(cards.size(), false);
    // Turns the cards at `a` and `b` up, learning their letters, and waits for the move to end:
    // a pair stays up, two that differ turn back.
    const auto move = [&](std::size_t a, std::size_t b) {
        for (const std::size_t at : {a, b}) {
            app.click(LiveWidget{"button", true, std::nullopt, cards[at], "?"});
            // A board that jumped as the last pair showed the result has no card at the place.
            ASSERT_TRUE(app.wait_until([&] { return face(cards[at]) != "?" || won(); })) << at << app.tree_text();
            letters[at] = face(cards[at]);
        }
        if (letters[a] == letters[b] || won()) {
            found[a] = found[b] = true;
            return;
        }
        ASSERT_TRUE(app.wait_until([&] { return face(cards[a]) == "?" && face(cards[b]) == "?"; })) << app.tree_text();
    };
    for (std::size_t at = 0; at + 1 < cards.size(); at += 2) ASSERT_NO_FATAL_FAILURE(move(at, at + 1));
    for (std::size_t a = 0; a < cards.size(); ++a)
        for (std::size_t b = a + 1; b < cards.size(); ++b)
            if (!found[a] && letters[a] == letters[b]) {
                ASSERT_NO_FATAL_FAILURE(move(a, b));
            }
    ASSERT_TRUE(app.wait_until(won)) << app.tree_text();
    ASSERT_TRUE(app.wait_for_still("Play again"));
    photograph(app, "pairs-result");
    const std::optional<LiveWidget> heading_after = app.widget("Pairs");
    ASSERT_TRUE(heading_after);
    EXPECT_EQ(heading_after->bounds, heading->bounds) << app.tree_text();
    EXPECT_FALSE(face(cards[0]).empty()) << "the first card moved: " << app.tree_text();
}
