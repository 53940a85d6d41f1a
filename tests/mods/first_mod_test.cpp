// The first mod of the mod author's guide, copied out of mods/README.md into an empty folder as a
// reader would: its files are all there and its tests pass through `morvic test`. And every
// markup and stylesheet the guide shows is one the app reads without a problem.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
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

TEST(FirstMod, CopiedFromTheGuideIntoAnEmptyFolderItPassesItsTests) {
    TempFolder folder;
    std::vector<std::string> names;
    for (const auto& [name, text] : write_guide_files(folder, "mods")) names.push_back(name);
    EXPECT_THAT(names, testing::ElementsAre("cube/hud.css", "cube/hud.ui", "cube/mod.rn", "cube/morvic.md", "cube/tests.rn"));

    ChildProcess run({MORVIC_EXECUTABLE, "test", (folder / "mods/cube").string()},
                     {{"SDL_VIDEO_DRIVER", "none"}, {"DISPLAY", ""}}, folder.path().string());
    const ChildResult r = run.wait(std::chrono::seconds(60));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, testing::HasSubstr("ok    tests::a_step_moves_the_cube_and_scores"));
    EXPECT_THAT(r.out, testing::HasSubstr("ok    tests::the_best_score_outlives_a_restart"));
    EXPECT_THAT(r.out, testing::HasSubstr("cube: 2 passed, 0 failed")) << r.out << r.err;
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
            markup::MarkupParser parser;
            parser.source = text;
            const auto nodes = markup::parse(parser);
            EXPECT_TRUE(nodes && !nodes->empty()) << (nodes ? "no elements" : nodes.error()) << "\n" << text;
        } else if (lang == "css") {
            ++sheets;
            const css::Stylesheet sheet = css::parse_stylesheet(text);
            EXPECT_TRUE(sheet.errors.empty() && !sheet.rules.empty()) << text;
        }
        at = end + 1;
    }
    EXPECT_GE(markups, 2);
    EXPECT_GE(sheets, 3);  // the first mod's, the guide's example and the built-in one
}
