// The frames a GUI context parts its input into, as the toolkit's widgets and the frame's
// readers see them, and the pop-ups over the windows that raise themselves every frame.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"

using namespace ui::gui;

namespace {

struct SeenFrame {
    std::vector<GuiInputEvent> events;
    bool clicked = false, released = false;
};

// Runs frames of an empty window, one per entry of `inputs`, and what each one saw.
std::vector<SeenFrame> run_frames(std::vector<std::vector<GuiInputEvent>> inputs, std::size_t hold_from = 0) {
    GuiContext gui{ui::components::gui_theme()};
    std::vector<SeenFrame> seen;
    double time = 0;
    for (std::vector<GuiInputEvent>& events : inputs) {
        gui.run({800, 600, 1, time += 0.1, std::move(events)}, [&] {
            ImGui::Begin("Window");
            ImGui::End();
            const ImGuiIO& io = ImGui::GetIO();
            seen.push_back({gui.frame_input(), io.MouseClicked[0], io.MouseReleased[0]});
            // The first frame's reader leaves the rest of it to the next, as the code editor does.
            if (seen.size() == 1 && hold_from > 0) gui.hold_input_from(hold_from);
        });
    }
    return seen;
}

input::PointerButtonEvent button(bool pressed) { return {10, 10, PointerButton::Primary, pressed, {}, 1}; }

// Code typed at one go: each key's press, its text and its release, with Shift around the
// capitals and brackets, and a Backspace now and then.
std::vector<GuiInputEvent> fast_code(int keys) {
    std::vector<GuiInputEvent> events;
    for (int i = 0; i < keys; ++i) {
        const bool shifted = i % 3 == 0;
        if (shifted) events.push_back(input::ModifiersChanged{{false, false, true, false, false}});
        events.push_back(input::Key{ImGuiKey_A, true, false, {false, false, shifted, false, false}});
        events.push_back(input::Text{shifted ? "(" : "a"});
        events.push_back(input::Key{ImGuiKey_A, false, false, {}});
        if (shifted) events.push_back(input::ModifiersChanged{{}});
        if (i % 10 == 9) {
            events.push_back(input::Key{ImGuiKey_Backspace, true, false, {}});
            events.push_back(input::Key{ImGuiKey_Backspace, false, false, {}});
        }
    }
    return events;
}

}  // namespace

TEST(ToolkitFeed, APressAndItsReleaseInOneFrameComeInTwo) {
    const std::vector<SeenFrame> seen = run_frames({{input::PointerMoved{10, 10}, button(true), button(false)}, {}});
    EXPECT_EQ(seen[0].events, (std::vector<GuiInputEvent>{input::PointerMoved{10, 10}, button(true)}));
    EXPECT_TRUE(seen[0].clicked);
    EXPECT_EQ(seen[1].events, (std::vector<GuiInputEvent>{button(false)}));
    EXPECT_TRUE(seen[1].released);
}

// A frame's fast typing, with its Shifts and Backspaces, holds nothing of the pointer back: a
// click of the next frame reaches the toolkit's widgets in that frame and the one after.
TEST(ToolkitFeed, AClickAfterAFrameOfFastTypingComesAtOnce) {
    const std::vector<SeenFrame> seen = run_frames({fast_code(60), {button(true), button(false)}, {}});
    EXPECT_TRUE(seen[1].clicked);
    EXPECT_TRUE(seen[2].released);
}

// The frame's readers apply the keys typed before a click after the toolkit's widgets took the
// click: the click waits for a frame of its own, and so does one behind keys a reader held.
TEST(ToolkitFeed, AClickTypedAfterKeysWaitsForTheirFrame) {
    const GuiInputEvent a = input::Text{"a"}, b = input::Text{"b"};
    std::vector<SeenFrame> seen = run_frames({{a, button(true), button(false), b}, {}, {}});
    EXPECT_EQ(seen[0].events, std::vector<GuiInputEvent>{a});
    EXPECT_FALSE(seen[0].clicked);
    EXPECT_EQ(seen[1].events, std::vector<GuiInputEvent>{button(true)});
    EXPECT_TRUE(seen[1].clicked);
    EXPECT_EQ(seen[2].events, (std::vector<GuiInputEvent>{button(false), b}));

    seen = run_frames({{a, b}, {button(true)}, {}}, 1);
    EXPECT_EQ(seen[1].events, std::vector<GuiInputEvent>{b}) << "the held key comes first";
    EXPECT_FALSE(seen[1].clicked);
    EXPECT_TRUE(seen[2].clicked);
}

// A window that brings itself to the front every frame stays under a dialog opened over it,
// so the dialog takes the clicks where they overlap.
TEST(ToolkitFeed, ADialogLiesOverAWindowThatRaisesItselfEveryFrame) {
    GuiContext gui{ui::components::gui_theme()};
    ImGuiID dialog = 0, raised = 0;
    const auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 400});
        ImGui::Begin("Splitter", nullptr, ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        raised = ImGui::GetCurrentWindow()->ID;
        ImGui::End();
        if (!ImGui::IsPopupOpen("Menu")) ImGui::OpenPopup("Menu");
        ImGui::SetNextWindowPos({100, 100});
        ImGui::SetNextWindowSize({200, 200});
        if (ImGui::BeginPopupModal("Menu", nullptr, ImGuiWindowFlags_NoSavedSettings)) {
            dialog = ImGui::GetCurrentWindow()->ID;
            ImGui::EndPopup();
        }
    };
    for (int i = 0; i < 3; ++i) gui.run({800, 600, 1, 0.1 * i, {}}, body);
    const std::optional<GuiContext::LayerHit> over_both = gui.layer_at(150, 150);
    ASSERT_TRUE(over_both);
    EXPECT_EQ(over_both->id, dialog);
    const std::optional<GuiContext::LayerHit> beside = gui.layer_at(50, 50);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->id, raised);
}
