// The painted tree row, tab button and choice buttons, in headless GUI frames.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "editor/widgets.h"
#include "gui_frame_harness.h"
#include "ui/gui/context.h"

using WidgetHarness = GuiFrameHarness;

TEST(TreeRows, ArrowsAndLabelsSitByDepth) {
    WidgetHarness h;
    std::vector<int> arrows;
    float left = 0;
    // Runs once for each frame, so the list is emptied first and holds one answer per row of the
    // latest frame.
    auto body = [&] {
        arrows.clear();
        left = ImGui::GetCursorScreenPos().x;
        arrows.push_back(editor::widgets::tree_rows(3, false, editor::widgets::kClosed, {"mod.rn", {}}).second);
        arrows.push_back(editor::widgets::tree_rows(3, true, editor::widgets::kOpen, {"mod.rn", {}}).second);
        arrows.push_back(editor::widgets::tree_rows(3, false, editor::widgets::kLeaf, {"leaf.rn", {}}).second);
    };
    h.frame(body);
    h.frame(body);
    const auto expand = h.nodes("Expand mod.rn");
    const auto collapse = h.nodes("Collapse mod.rn");
    ASSERT_EQ(expand.size(), 1u);
    ASSERT_EQ(collapse.size(), 1u);
    // The arrow's 14-point box starts at the row's left + 4 + depth x 14.
    EXPECT_FLOAT_EQ(expand[0].second->bounds->at(0), left + 4 + 42);
    // At depth 3 the box begins at 4 + 3 x 14 = 46 points from the left and ends at 60.
    EXPECT_FLOAT_EQ(expand[0].second->bounds->at(2), left + 4 + 42 + 14);
    // A leaf has nothing to fold, so neither arrow label may exist for it.
    EXPECT_FALSE(h.nodes("Expand leaf.rn").size() + h.nodes("Collapse leaf.rn").size());

    // Two rows with one label: distinct ids, and each arrow folds only its own row.
    const auto rows = h.nodes("mod.rn");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].first, rows[1].first);
    EXPECT_NE(expand[0].first, collapse[0].first);
    EXPECT_EQ(rows[0].second->expanded, false);
    EXPECT_EQ(rows[1].second->expanded, true);
    EXPECT_EQ(rows[1].second->selected, true);
    // An empty value, not false: false would announce a closed row that can be opened.
    EXPECT_EQ(h.node("leaf.rn").expanded, std::nullopt);

    // A reference into the current tree. The centre is worked out before the click draws new
    // frames, and `b` must not be read after that.
    const auto& b = *collapse[0].second->bounds;
    h.click(body, (b[0] + b[2]) / 2, (b[1] + b[3]) / 2);
    // Only the clicked arrow answers, with 0 for the open row that is to close. The 2 of the other
    // rows means that their arrows were left alone.
    EXPECT_EQ(arrows, (std::vector<int>{2, 0, 2}));
}

TEST(TreeRows, AnnouncesOffAndTheTooltip) {
    WidgetHarness h;
    auto body = [] {
        editor::widgets::tree_rows(0, false, editor::widgets::kClosed, {"racer  (off)", {}}, "Not running in this experience",
                                   editor::widgets::RowBadge{"↑", {110, 200, 120, 255}});
    };
    h.frame(body);
    // The "(off)" with two spaces before it is turned into ", off" for the spoken label, the
    // tooltip becomes the description, and the badge stays out of both.
    EXPECT_EQ(h.node("racer, off").description, "Not running in this experience");
    EXPECT_EQ(h.nodes("Expand racer, off").size(), 1u);
    // Every "(off)" after two spaces is replaced; the last one follows a single space and stays.
    EXPECT_EQ(editor::widgets::row_accessible_label("a  (off)  (off) (off)"), "a, off, off (off)");
}

TEST(TabButton, DescribesTheTabAndItsCloseButton) {
    WidgetHarness h;
    editor::TabResponses first, second;
    auto body = [&] {
        // Both tabs have the same title and differ in their paths. Only the first is selected and
        // has unsaved changes.
        first = editor::tab_button("mod.rn", true, true, false, "/mods/a/mod.rn");
        ImGui::SameLine();
        second = editor::tab_button("mod.rn", false, false, true, "/mods/b/mod.rn");
    };
    h.frame(body);
    const auto tabs = h.nodes("mod.rn");
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_NE(tabs[0].first, tabs[1].first) << "equal titles, distinct ids";
    EXPECT_EQ(tabs[0].second->selected, true);
    EXPECT_EQ(tabs[0].second->description, "unsaved changes");
    EXPECT_EQ(tabs[1].second->selected, false);
    EXPECT_EQ(tabs[1].second->description, std::nullopt);
    const auto closes = h.nodes("Close mod.rn");
    ASSERT_EQ(closes.size(), 2u);

    // The close button sits 18 points in from the tab's right edge, centred.
    // Copies: the next frame replaces the tree these point into.
    const auto t = *tabs[1].second->bounds;
    const auto c = *closes[1].second->bounds;
    EXPECT_FLOAT_EQ((c[0] + c[2]) / 2, t[2] - 18);
    EXPECT_FLOAT_EQ((c[1] + c[3]) / 2, (t[1] + t[3]) / 2);
    h.click(body, t[2] - 18, (t[1] + t[3]) / 2);
    EXPECT_TRUE(second.close.clicked);
    EXPECT_FALSE(second.tab.clicked) << "a click on the close button is not one on the tab";
    // Five points in from the left edge is well away from the close button.
    h.click(body, t[0] + 5, (t[1] + t[3]) / 2);
    EXPECT_TRUE(second.tab.clicked);
    EXPECT_FALSE(second.close.clicked);
}

TEST(ConfirmButtons, EscapePicksTheLastOptionEvenOverAClick) {
    WidgetHarness h;
    std::optional<std::size_t> choice;
    const std::vector<std::string_view> options = {"Delete", "Cancel"};
    auto body = [&] { editor::confirm_buttons(options, choice); };
    h.frame(body);
    // Points into the tree of the current frame, so the centre is computed now and only `x` and
    // `y` are used once new frames are drawn.
    const auto& d = *h.node("Delete").bounds;
    const float x = (d[0] + d[2]) / 2, y = (d[1] + d[3]) / 2;
    h.click(body, x, y);
    EXPECT_EQ(choice, 0u);
    // Cleared, or the first click's answer could be mistaken for one of the next frames.
    choice.reset();
    // The press gets a frame of its own, so that the release and Escape arrive together in the
    // next. That frame completes a click on "Delete" (0), and the expected choice is still
    // "Cancel" (1).
    h.frame(body, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, true, {}}});
    h.frame(body, {ui::gui::input::PointerButtonEvent{x, y, ui::gui::PointerButton::Primary, false, {}},
                   ui::gui::input::Key{ImGuiKey_Escape, true, false, {}}});
    EXPECT_EQ(choice, 1u);
}
