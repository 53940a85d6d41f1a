// The editor beside docked tool panels under real X input: while three docks open its bar
// keeps the actions menu and the close button inside the window, and once they close (and
// F2 hides and shows the editor) the code stands where it stood before.
#include <gtest/gtest.h>

#include <string>

#include "app_runs.h"

namespace {

constexpr int kWindowWidth = 1280;

// The controls at the end of the editor's bar are in the window, in their order.
void expect_bar_end_inside(const LiveApp& app) {
    const std::optional<LiveWidget> menu = app.control("Editor actions & view settings");
    const std::optional<LiveWidget> close = app.control("Close editor (F2)");
    ASSERT_TRUE(menu && menu->bounds && close && close->bounds) << app.tree_text();
    EXPECT_LT((*menu->bounds)[2], (*close->bounds)[0]);
    EXPECT_LE((*close->bounds)[2], kWindowWidth) << app.tree_text();
}

}  // namespace

TEST(EditorDocksRun, ClosingTheDocksGivesTheEditorBackItsPlace) {
    TempFolder data;
    write_home(data);
    data.write("mods/@morvic/probe/mod.rn",
               "pub fn init() {\n"
               "    ui::panel(\"Notes\").label(\"one\");\n"
               "    ui::panel(\"Tools\").label(\"two\");\n"
               "    ui::panel(\"Scores\").label(\"three\");\n"
               "}\n");
    data.write("saves/ui/@morvic~home.txt", "editor = 1\ntab = @morvic/probe/mod.rn\n");
    LiveApp app(data, std::to_string(kWindowWidth) + "x720");
    ASSERT_TRUE(app.wait_for("[@morvic/probe] loaded")) << app.seen();
    ASSERT_TRUE(app.find_window());
    const std::optional<LiveWidget> before = app.wait_for_still("Code, mod.rn");
    ASSERT_TRUE(before && before->bounds) << app.tree_text();

    for (const std::string title : {"Notes", "Tools", "Scores"}) {
        ASSERT_TRUE(app.click(title)) << app.tree_text();
        ASSERT_TRUE(app.wait_for_still("Close " + title)) << app.tree_text();
        expect_bar_end_inside(app);
    }
    ASSERT_TRUE(app.wait_for_still("Code, mod.rn"));
    EXPECT_NE(app.control("Code, mod.rn")->bounds, before->bounds) << "the docks took room from the editor";

    for (const std::string title : {"Scores", "Tools", "Notes"}) {
        ASSERT_TRUE(app.click("Close " + title)) << app.tree_text();
        ASSERT_TRUE(app.wait_until([&] { return !app.control("Close " + title); })) << app.tree_text();
    }
    const auto back_in_place = [&] {
        const std::optional<LiveWidget> code = app.control("Code, mod.rn");
        return code && code->bounds == before->bounds;
    };
    EXPECT_TRUE(app.wait_until(back_in_place)) << app.tree_text();
    expect_bar_end_inside(app);

    ASSERT_TRUE(app.press("F2"));
    ASSERT_TRUE(app.wait_until([&] { return !app.control("Code, mod.rn"); })) << app.tree_text();
    ASSERT_TRUE(app.press("F2"));
    EXPECT_TRUE(app.wait_until(back_in_place)) << app.tree_text();
}
