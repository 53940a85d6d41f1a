// The pieces other screens borrow: a built-in mod's modal header and body, a choice button's
// menu and the package-and-name row, in headless GUI frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "editor/lent_pieces.h"
#include "engine/world/ui_objects.h"
#include "gui_frame_harness.h"

namespace {

// Opens the pop-up in the first frame and keeps drawing it while it stays open.
std::function<void()> open_menu(std::function<void()> entries) {
    // The flag lives in the lambda, so one body must be used for all frames of a menu; a fresh one
    // opens the pop-up again. After a click closes the menu, later frames leave it closed. The
    // callers' entries capture by reference, so their choices and current value must outlive the
    // body.
    return [entries, opened = false]() mutable {
        if (!std::exchange(opened, true)) ImGui::OpenPopup("menu");
        // ImGui wants EndPopup only after a BeginPopup that returned true.
        if (ImGui::BeginPopup("menu")) {
            entries();
            ImGui::EndPopup();
        }
    };
}

TEST(ModalBody, TitleThenCloseAtTheRightEndThenTheWidgets) {
    GuiFrameHarness h;
    engine::world::Panel panel;
    panel.title = "Settings";
    bool close = false;
    float left = 0, scroll_height = 0;
    const auto body = [&] {
        // Taken before anything is drawn, this is the left edge that the 300 wide header is
        // measured from.
        left = ImGui::GetCursorScreenPos().x;
        editor::modal_body(panel, 300, 300, close, [] {
            for (int i = 0; i < 40; ++i) ImGui::Button(("row " + std::to_string(i)).c_str());
        });
        // Reads the last item drawn, which is the scroll area, so nothing may be drawn between
        // modal_body and this line.
        scroll_height = ImGui::GetItemRectSize().y;
    };
    h.frame(body);
    h.frame(body);
    // Bounds are left, top, right and bottom. Close must end exactly at the right edge, start
    // after the title and lie within the title's height.
    const auto& title = *h.node("Settings").bounds;
    const auto& button = *h.node("Close").bounds;
    EXPECT_FLOAT_EQ(button[2], left + 300);
    EXPECT_LT(title[2], button[0]);
    EXPECT_GE(button[1], title[1]);
    EXPECT_LE(button[3], title[3]);
    // The scroll area stops at 0.65 of the screen's height.
    EXPECT_FLOAT_EQ(scroll_height, 0.65f * 300);
    // Drawing alone must leave the flag unset; the click sets it.
    EXPECT_FALSE(close);
    h.click(body, "Close");
    EXPECT_TRUE(close);
}

TEST(ChoiceMenu, MarksEqualChoicesAndPicksTheClickedOne) {
    struct Case {
        std::vector<std::string> choices;
        std::string current;
        std::vector<bool> selected;
    };
    // Every choice equal to the current one is marked, so a repeated "b" is marked twice, and a
    // current value missing from the list marks none.
    const Case cases[] = {
        {{}, "a", {}},
        {{"a", "b"}, "c", {false, false}},
        {{"b", "a", "b"}, "b", {true, false, true}},
    };
    GuiFrameHarness h;
    for (const Case& c : cases) {
        std::string current = c.current;
        const auto body = open_menu([&] { editor::choice_menu(c.choices, current); });
        h.frame(body);
        h.frame(body);
        for (std::size_t i = 0; i < c.choices.size(); ++i) {
            // A repeated label finds several nodes, and each of them must have the expected mark.
            const auto nodes = h.nodes(c.choices[i]);
            ASSERT_FALSE(nodes.empty());
            for (const auto& [id, node] : nodes) EXPECT_EQ(node->selected, c.selected[i]) << c.choices[i];
        }
    }
    const std::vector<std::string> choices{"Walk", "Run"};
    std::string current = "Walk";
    const auto body = open_menu([&] { editor::choice_menu(choices, current); });
    h.frame(body);
    h.frame(body);
    h.click(body, "Run");
    EXPECT_EQ(current, "Run");
}

TEST(PackageNameRow, ShowsTheOwnNameUntilANamespaceIsChosen) {
    GuiFrameHarness h;
    // No value stands for the user's own namespace, here mia; a chosen one is stored without its @
    // sign.
    std::optional<std::string> package;
    std::string name = "racer";
    const std::vector<std::string> namespaces{"arcade", "tools"};
    const auto body = [&] { editor::package_name_row(package, name, "mia", namespaces); };
    h.frame(body);
    h.frame(body);
    EXPECT_TRUE(h.shows("Package"));
    EXPECT_TRUE(h.shows("Name"));
    // The closed button shows the plain name and the menu entry adds "(yours)", so the two labels
    // can be told apart.
    h.click(body, "@mia");
    h.frame(body);
    EXPECT_EQ(h.node("@mia (yours)").selected, true);
    EXPECT_EQ(h.node("@arcade").selected, false);
    h.click(body, "@tools");
    EXPECT_EQ(package, "tools");
    h.frame(body);
    EXPECT_TRUE(h.shows("@tools"));
    // The button now carries the chosen name, so it is found under that label to open the menu
    // again.
    h.click(body, "@tools");
    h.frame(body);
    h.click(body, "@mia (yours)");
    // Choosing the own name clears the package instead of storing "mia".
    EXPECT_EQ(package, std::nullopt);
}

}  // namespace
