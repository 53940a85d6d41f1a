// The whole mods of the mod author's guide (the first mod, the lit shader's, the saved rank and
// the paused clock), copied out of mods/README.md into an empty folder as a reader would: their
// files are all there and their tests pass through `morvic test`. Every markup and stylesheet
// the guide shows is one the app reads without a problem, and every key name it lists is one a
// key press delivers.
#include <SDL3/SDL_keyboard.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "child_process.h"
#include "guide_files.h"
#include "ui/components/css.h"
#include "ui/components/markup.h"

TEST(GuideFiles, EachBlockRightUnderABoldFileNameIsThatFile) {
    const auto files = guide_files(
        "Intro.\n\n**`a/one.rn`**\n\n```rune\nfn one() {}\n```\n"
        "```\nunnamed\n```\n"
        "**`a/two.css`**\nSome words between.\n```css\nx {}\n```\n"
        "**`a/three.ui`**\n```html\n<text>3</text>\n\n<text>4</text>\n```\n");
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"a/one.rn", "fn one() {}\n"},
                                                         {"a/three.ui", "<text>3</text>\n\n<text>4</text>\n"}}));
}

TEST(GuideMods, EachWholeModCopiedFromTheGuideIntoAnEmptyFolderPassesItsTests) {
    struct Case {
        const char* mod;
        std::vector<std::string> files;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"cube",
         {"cube/hud.css", "cube/hud.ui", "cube/mod.rn", "cube/morvic.md", "cube/tests.rn"},
         {"ok    tests::a_step_moves_the_cube_and_scores", "ok    tests::the_best_score_outlives_a_restart",
          "cube: 2 passed, 0 failed"}},
        {"lamp",
         {"lamp/lit.frag", "lamp/mod.rn", "lamp/morvic.md", "lamp/tests.rn"},
         {"ok    tests::space_turns_the_glow_on_and_off", "lamp: 1 passed, 0 failed"}},
        {"ranks",
         {"ranks/mod.rn", "ranks/tests.rn"},
         {"ok    tests::no_rank_yet_outlives_a_restart", "ok    tests::the_best_rank_outlives_a_restart",
          "ok    tests::options_and_tuples_come_back_in_their_json_shape", "ranks: 3 passed, 0 failed"}},
        {"pause",
         {"pause/mod.rn", "pause/tests.rn"},
         {"ok    tests::the_clock_stands_still_while_paused", "pause: 1 passed, 0 failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        TempFolder folder;
        std::vector<std::string> names;
        for (const auto& [name, text] : write_guide_files(folder, "mods", c.mod)) names.push_back(name);
        EXPECT_EQ(names, c.files);

        ChildProcess run({MORVIC_EXECUTABLE, "test", (folder / "mods" / c.mod).string()},
                         {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}}, folder.path().string());
        const ChildResult r = run.wait(std::chrono::seconds(60));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& line : c.printed) EXPECT_THAT(r.out, testing::HasSubstr(line)) << r.err;
    }
}

TEST(GuideExamples, EveryMarkupAndStylesheetBlockReadsWithoutAProblem) {
    const auto guide = base::read_file(MORVIC_MODS "/README.md");
    ASSERT_TRUE(guide) << guide.error();
    int markups = 0, sheets = 0;
    for (std::size_t at = guide->find("\n```"); at != std::string::npos; at = guide->find("\n```", at + 1)) {
        const std::size_t body = guide->find('\n', at + 1);
        const std::size_t end = guide->find("\n```", body);
        ASSERT_NE(end, std::string::npos);
        const std::string lang = guide->substr(at + 4, body - at - 4);
        const std::string text = guide->substr(body + 1, end - body);
        if (lang == "html") {
            ++markups;
            ui::components::markup::MarkupParser parser;
            parser.source = text;
            const auto nodes = ui::components::markup::parse(parser);
            EXPECT_TRUE(nodes && !nodes->empty()) << (nodes ? "no elements" : nodes.error()) << "\n" << text;
        } else if (lang == "css") {
            ++sheets;
            const engine::world::css::Stylesheet sheet = ui::components::css::parse_stylesheet(text);
            EXPECT_TRUE(sheet.errors.empty() && !sheet.rules.empty()) << text;
        }
        at = end + 1;
    }
    EXPECT_GE(markups, 2);
    EXPECT_GE(sheets, 3);  // the first mod's, the guide's example and the built-in one
}

TEST(GuideExamples, EveryKeyNameTheGuideListsIsTheNameOfAKeyPress) {
    const auto guide = base::read_file(MORVIC_MODS "/README.md");
    ASSERT_TRUE(guide) << guide.error();
    const std::size_t start = guide->find("\nKey names: ");
    ASSERT_NE(start, std::string::npos);
    const std::string list = guide->substr(start, guide->find("\n\n", start) - start);
    int names = 0;
    for (std::size_t open = list.find('`'); open != std::string::npos; open = list.find('`', open + 1)) {
        const std::size_t close = list.find('`', open + 1);
        ASSERT_NE(close, std::string::npos) << list;
        const std::string name = list.substr(open + 1, close - open - 1);
        open = close;
        ++names;
        // The app hands a key press to the mods under this name, which they match in any case.
        const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
        EXPECT_NE(key, SDLK_UNKNOWN) << name;
        EXPECT_EQ(base::to_lower(SDL_GetKeyName(key)), base::to_lower(name)) << name;
    }
    EXPECT_GE(names, 40);
}
