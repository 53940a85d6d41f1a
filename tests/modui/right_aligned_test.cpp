/*
 * Draws a one-row ImGui window frame by frame and checks where right-aligned content lands and
 * whether another frame is requested. A helper runs each frame and returns the measured edges with
 * the repaint flag. The test feeds it one shared context, so the order of calls matters: each
 * frame is placed by the width an earlier one left behind.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "modui/right_aligned.h"

namespace {

struct FrameRow {
    bool repaint = false;
    float left = 0;  // where the row's content started
    // Right edge of the window's content region, in screen coordinates like left.
    float right = 0;
};

FrameRow frame(ui::gui::GuiContext& gui, float content_width, double time) {
    FrameRow row;
    const ui::gui::GuiFrameOutput out = gui.run({600, 200, 1, time, {}}, [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 100});
        ImGui::Begin("bar");
        ImGui::TextUnformatted("Left");
        modui::right_aligned("row", [&] {
            row.left = ImGui::GetCursorScreenPos().x;
            ImGui::Dummy({content_width, 10});
        });
        // The region's maximum is relative to the window, so the window position is added to make
        // it comparable with left.
        row.right = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x;
        ImGui::End();
    });
    row.repaint = out.repaint_requested;
    return row;
}

}  // namespace

TEST(RightAligned, RemembersItsWidthAndAsksForAFrameOnlyWhenItChanges) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const FrameRow first = frame(gui, 50, 0);
    EXPECT_TRUE(first.repaint) << "the first appearance is measured and a frame requested";
    EXPECT_NEAR(first.left, first.right, 0.5) << "nothing remembered: the row starts at the right edge";

    const FrameRow second = frame(gui, 50, 0.1);
    EXPECT_FALSE(second.repaint);
    EXPECT_NEAR(second.left + 50, second.right, 0.5) << "flush right from the second frame on";
    EXPECT_FALSE(frame(gui, 50, 0.2).repaint) << "a steady row asks for nothing";

    EXPECT_FALSE(frame(gui, 50.4f, 0.3).repaint) << "half a point or less is not a change";
    // Content 80 wide is placed for 50, so it overshoots the edge by about 30 until the requested
    // frame.
    const FrameRow wider = frame(gui, 80, 0.4);
    EXPECT_TRUE(wider.repaint);
    EXPECT_NEAR(wider.left + 50, wider.right, 0.5) << "the changing frame uses the old width";
    const FrameRow settled = frame(gui, 80, 0.5);
    EXPECT_FALSE(settled.repaint);
    EXPECT_NEAR(settled.left + 80, settled.right, 0.5);

    // Content wider than the free space gets no space before it.
    frame(gui, 1000, 0.6);
    // The previous call recorded 1000, more than the 400 wide window can hold.
    const FrameRow overflowing = frame(gui, 1000, 0.7);
    EXPECT_LT(overflowing.left, 100) << "starts right after the bar's left-hand content";
}
