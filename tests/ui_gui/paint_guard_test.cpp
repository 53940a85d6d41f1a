// The toolkit's memory while a mod's work is painted: growth past an allowance is refused before
// the toolkit gets the block, and the toolkit is put back as it was, so the frame goes on.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <stdexcept>
#include <string>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/paint_guard.h"

using ui::gui::GuardedPaint;
using ui::gui::PaintOutcome;

namespace {

ui::gui::GuiFrameOutput guarded_frame(ui::gui::GuiContext& gui, const std::function<void()>& body) {
    return gui.run({800, 600, 1, 0, {}}, body);
}

// The window in which each test paints, begun before the guard as the app's root area is.
void host_window(const std::function<void()>& inside) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({400, 300});
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    inside();
    ImGui::End();
}

struct ListSizes {
    int commands, vertices, indices, clips;
    bool operator==(const ListSizes&) const = default;
};
ListSizes sizes_of(const ImDrawList& list) {
    return {list.CmdBuffer.Size, list.VtxBuffer.Size, list.IdxBuffer.Size, list._ClipRectStack.Size};
}

}  // namespace

// Thousands of circles grow the current window's draw list past 200 kB: the growth is refused,
// and what the painting drew there is cut back; the host goes on drawing and the frame ends.
TEST(PaintGuard, GrowthPastTheAllowanceIsRefusedAndTheDrawingCutBack) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    GuardedPaint painted;
    ListSizes before{}, after{};
    int stack_before = 0, stack_after = 0, colours_before = 0, colours_after = 0;
    const ui::gui::GuiFrameOutput out = guarded_frame(gui, [&] {
        host_window([&] {
            ImDrawList& list = *ImGui::GetWindowDrawList();
            list.AddRectFilled({10, 10}, {20, 20}, IM_COL32(0, 255, 0, 255));
            before = sizes_of(list);
            ImGuiContext& g = *ImGui::GetCurrentContext();
            stack_before = g.CurrentWindowStack.Size;
            colours_before = g.ColorStack.Size;
            painted = ui::gui::paint_guarded(200'000, [&] {
                ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
                ImGui::PushID("circles");
                list.PushClipRect({0, 0}, {300, 300});
                for (int i = 0; i < 20'000; ++i) list.AddCircleFilled({float(i % 300), 50}, 40, IM_COL32(255, 0, 0, 255));
            });
            after = sizes_of(list);
            stack_after = g.CurrentWindowStack.Size;
            colours_after = g.ColorStack.Size;
            list.AddRectFilled({30, 10}, {40, 20}, IM_COL32(0, 0, 255, 255));
        });
    });
    EXPECT_EQ(painted.outcome, PaintOutcome::PastAllowance);
    EXPECT_LT(painted.grown, 200'000 + 2 * std::int64_t(ui::gui::kSmallAllocation));
    EXPECT_EQ(after, before);
    EXPECT_EQ(stack_after, stack_before);
    EXPECT_EQ(colours_after, colours_before);
    ASSERT_NE(out.meshes, nullptr);
    EXPECT_LT(out.meshes->TotalVtxCount, 100) << "the host's two squares and nothing of the circles";

    // The same painting within a large allowance draws, and its growth is counted.
    const ui::gui::GuiFrameOutput roomy = guarded_frame(gui, [&] {
        host_window([&] {
            painted = ui::gui::paint_guarded(100'000'000, [&] {
                ImDrawList& list = *ImGui::GetWindowDrawList();
                for (int i = 0; i < 2'000; ++i) list.AddCircleFilled({float(i % 300), 50}, 40, IM_COL32(255, 0, 0, 255));
            });
        });
    });
    EXPECT_EQ(painted.outcome, PaintOutcome::Painted);
    EXPECT_GT(painted.grown, 2'000 * 40 * 20);
    EXPECT_GT(roomy.meshes->TotalVtxCount, 2'000 * 40);
}

// A window the painting begins, with a text whose glyphs alone would need 10 MB: the toolkit is
// refused the block before it is made, the window is ended for it, draws nothing and keeps no
// memory, and the stacks the painting left pushed are popped.
TEST(PaintGuard, AWindowBegunInsideAStoppedPaintingIsEndedAndDrawsNothing) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::string huge(100'000, 'x');
    GuardedPaint painted;
    ImGuiWindow* layer = nullptr;
    int styles_before = 0, styles_after = 0, fonts_before = 0, fonts_after = 0;
    const ui::gui::GuiFrameOutput out = guarded_frame(gui, [&] {
        host_window([&] {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            styles_before = g.StyleVarStack.Size;
            fonts_before = g.FontStack.Size;
            painted = ui::gui::paint_guarded(1'000'000, [&] {
                ImGui::SetNextWindowPos({50, 50});
                ImGui::SetNextWindowSize({300, 200});
                ImGui::Begin("layer", nullptr, ImGuiWindowFlags_NoDecoration);
                layer = ImGui::GetCurrentWindow();
                ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
                ImGui::PushFont(ImGui::GetFont());
                ImGui::GetWindowDrawList()->AddText({60, 60}, IM_COL32_WHITE, huge.data(), huge.data() + huge.size());
                ImGui::PopFont();
                ImGui::PopStyleVar();
                ImGui::End();
            });
            styles_after = g.StyleVarStack.Size;
            fonts_after = g.FontStack.Size;
            ImGui::Text("after");
        });
    });
    EXPECT_EQ(painted.outcome, PaintOutcome::PastAllowance);
    EXPECT_LT(painted.grown, 1'000'000) << "the 10 MB block was never made";
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->Hidden);
    EXPECT_EQ(layer->DrawList->VtxBuffer.Capacity, 0);
    EXPECT_EQ(styles_after, styles_before);
    EXPECT_EQ(fonts_after, fonts_before);
    for (const ImDrawList* list : out.meshes->CmdLists) EXPECT_NE(list, layer->DrawList);
    // The next frame begins and ends as usual, the window drawn again.
    guarded_frame(gui, [&] {
        ImGui::Begin("layer");
        ImGui::Text("back");
        ImGui::End();
    });
    EXPECT_FALSE(layer->Hidden);
}

// A std::bad_alloc from the painting's own work (not the toolkit's) stops it as well, as the
// system running out of memory; any other exception is thrown on after the toolkit is put back.
TEST(PaintGuard, OtherAllocationFailuresStopThePaintingAndOtherErrorsPassOn) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    GuardedPaint painted;
    bool passed_on = false;
    int stack_before = 0, stack_after = 0;
    guarded_frame(gui, [&] {
        host_window([&] {
            ImGuiContext& g = *ImGui::GetCurrentContext();
            stack_before = g.CurrentWindowStack.Size;
            painted = ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] {
                ImGui::Begin("inner");
                ImGui::BeginTooltip();
                ImGui::Text("dropped");
                throw std::bad_alloc();
            });
            // The toolkit's one tooltip window, begun again later in the frame, still takes drawing.
            ImGui::BeginTooltip();
            ImGui::Text("later");
            ImGui::EndTooltip();
            try {
                ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] {
                    ImGui::Begin("other");
                    ImGui::PushID(7);
                    throw std::runtime_error("no");
                });
            } catch (const std::runtime_error&) {
                passed_on = true;
            }
            stack_after = g.CurrentWindowStack.Size;
        });
    });
    EXPECT_EQ(painted.outcome, PaintOutcome::OutOfMemory);
    EXPECT_TRUE(passed_on);
    EXPECT_EQ(stack_after, stack_before);
}

// Guards nest: an inner one's growth counts in the outer one's; small blocks are never refused
// for an allowance, yet a painting that ends past it through them is reported as past it.
TEST(PaintGuard, NestedGrowthAndSmallBlocks) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    GuardedPaint outer, inner, small;
    guarded_frame(gui, [&] {
        host_window([&] {
            outer = ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] {
                inner = ui::gui::paint_guarded(ui::gui::kNoAllowance, [&] {
                    void* block = ImGui::MemAlloc(1000);
                    EXPECT_EQ(ui::gui::guarded_growth(), 1000);
                    ImGui::MemFree(block);
                    block = ImGui::MemAlloc(300);
                    ImGui::MemFree(block);
                    block = ImGui::MemAlloc(500);
                    EXPECT_EQ(ui::gui::guarded_growth(), 500);
                    ImGui::MemFree(block);
                });
            });
            void* kept = nullptr;
            small = ui::gui::paint_guarded(100, [&] { kept = ImGui::MemAlloc(ui::gui::kSmallAllocation); });
            ImGui::MemFree(kept);
        });
    });
    EXPECT_EQ(inner.outcome, PaintOutcome::Painted);
    EXPECT_EQ(inner.grown, 0);
    EXPECT_EQ(outer.grown, 0);
    EXPECT_EQ(small.outcome, PaintOutcome::PastAllowance) << "made, counted, then reported";
    EXPECT_EQ(small.grown, std::int64_t(ui::gui::kSmallAllocation));
}
