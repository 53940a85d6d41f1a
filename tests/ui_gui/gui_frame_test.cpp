#include <gtest/gtest.h>
#include <imgui.h>

#include "app/text_size.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

using namespace ui::gui;

namespace {

ui::gui::GuiFrameOutput frame(ui::gui::GuiContext& gui, const std::function<void()>& body, std::vector<ui::gui::GuiInputEvent> events = {},
                              double time = 0) {
    return gui.run({800, 600, 1, time, std::move(events)}, body);
}

const ui::gui::AccessNode* labelled(const ui::gui::TreeUpdate& tree, std::string_view label) {
    for (const auto& [id, node] : tree.nodes)
        if (node.label == label) return &node;
    return nullptr;
}

}  // namespace

TEST(GuiFrame, TextSizeRowDescribesItsButtonsAndStepsTheZoom) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    gui.set_zoom_factor(2.0f);
    auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Settings");
        app::text_size_control(gui);
        ImGui::End();
    };
    ui::gui::GuiFrameOutput out = frame(gui, body);
    ASSERT_TRUE(out.accessibility);
    const ui::gui::AccessNode* smaller = labelled(*out.accessibility, "Smaller text");
    const ui::gui::AccessNode* larger = labelled(*out.accessibility, "Larger text");
    ASSERT_TRUE(smaller && larger);
    EXPECT_EQ(smaller->role, ui::gui::Role::Button);
    EXPECT_TRUE(smaller->enabled);
    EXPECT_FALSE(larger->enabled) << "no step above 200 %";
    EXPECT_TRUE(labelled(*out.accessibility, "200%"));
    EXPECT_TRUE(labelled(*out.accessibility, "Back to 100%"));
    ASSERT_FALSE(out.textures.set.empty()) << "the font atlas is set on the first frame";
    EXPECT_EQ(out.pixels_per_point, 2.0f);

    // Click "Back to 100%": its node's window and the layout are known from the tree's frame.
    frame(gui, body, {}, 0.1);
    ImVec2 target{};
    auto find_button = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Settings");
        app::text_size_control(gui);
        target = ImGui::GetItemRectMin();
        target.x += 4;
        target.y += 4;
        ImGui::End();
    };
    frame(gui, find_button, {}, 0.2);
    frame(gui, body, {ui::gui::input::PointerMoved{target.x, target.y}}, 0.3);
    frame(gui, body, {ui::gui::input::PointerButtonEvent{target.x, target.y, PointerButton::Primary, true, {}}}, 0.4);
    frame(gui, body, {input::PointerButtonEvent{target.x, target.y, PointerButton::Primary, false, {}}}, 0.5);
    EXPECT_EQ(gui.zoom_factor(), 1.0f);
}

TEST(GuiFrame, ATextCutToAWidthEndsInAnEllipsisThatFits) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::string text = "Pick or add a model";
    frame(gui, [&] {
        const float whole = ImGui::CalcTextSize(text.c_str()).x;
        EXPECT_EQ(ui::gui::ellipsized(text, whole), text) << "a text that fits stays whole";
        for (const float width : {whole - 1, whole / 2, 12.0f}) {
            const std::string cut = ui::gui::ellipsized(text, width);
            ASSERT_TRUE(cut.ends_with("\u2026")) << width;
            EXPECT_TRUE(text.starts_with(cut.substr(0, cut.size() - 3))) << cut;
            EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, width) << cut;
            // The longest cut that fits: one more character would not.
            const std::string longer = text.substr(0, cut.size() - 2) + "\u2026";
            EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, width) << cut;
        }
        EXPECT_EQ(ui::gui::ellipsized("\u00e9t\u00e9", 1), "\u2026") << "cut at a character's edge, down to nothing";
    }, {}, 0.0);
}

TEST(GuiFrame, EqualLabelsOfOneWindowAreTwoNodes) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    const auto body = [] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Scores");
        ui::gui::label("Score");
        ui::gui::label("Score");
        ImGui::End();
    };
    for (double time : {0.0, 0.1}) {
        const ui::gui::GuiFrameOutput out = frame(gui, body, {}, time);
        ASSERT_TRUE(out.accessibility);
        std::vector<ui::gui::NodeId> ids;
        for (const auto& [id, node] : out.accessibility->nodes)
            if (node.label == "Score") ids.push_back(id);
        ASSERT_EQ(ids.size(), 2u) << time;
        EXPECT_NE(ids[0], ids[1]);
    }
}

TEST(GuiFrame, ModalLayersAndFocusRequests) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    std::string search;
    bool modal = false;
    auto body = [&] {
        ImGui::Begin("Main");
        ui::gui::button("Behind");
        ui::gui::text_field("##search", search, "Search");
        ImGui::End();
        if (modal) ImGui::OpenPopup("Confirm");
        if (ImGui::BeginPopupModal("Confirm")) {
            ui::gui::label("Really?");
            ui::gui::button("Yes");
            ImGui::EndPopup();
        }
    };
    ui::gui::GuiFrameOutput out = frame(gui, body);
    EXPECT_TRUE(gui.layers_by_modal().below.empty());
    const ui::gui::AccessNode* field = nullptr;
    for (const auto& [id, node] : out.accessibility->nodes)
        if (node.role == ui::gui::Role::TextInput) field = &node;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder, "Search");
    EXPECT_FALSE(field->label);

    modal = true;
    frame(gui, body, {}, 0.1);
    out = frame(gui, body, {}, 0.2);
    EXPECT_TRUE(gui.modal_open());
    const auto split = gui.layers_by_modal();
    ASSERT_FALSE(split.below.empty());
    ASSERT_FALSE(split.above.empty());
    const ui::gui::AccessNode* dialog = nullptr;
    ui::gui::NodeId yes = 0;
    for (const auto& [id, node] : out.accessibility->nodes) {
        if (node.role == ui::gui::Role::Dialog) dialog = &node;
        if (node.label == "Yes") yes = id;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->label, "Confirm");
    ASSERT_NE(yes, 0u);

    frame(gui, body, {ui::gui::input::ActionRequest{yes, ui::gui::AccessAction::Focus}}, 0.3);
    out = frame(gui, body, {}, 0.4);
    EXPECT_EQ(out.accessibility->focus, yes);
}

// Typing as SDL delivers it: each key's press, the text it typed, its release.
std::vector<ui::gui::GuiInputEvent> typed(std::string_view text) {
    std::vector<ui::gui::GuiInputEvent> events;
    for (char c : text) {
        const ImGuiKey key = c == ' ' ? ImGuiKey_Space : ImGuiKey(ImGuiKey_A + (c - 'a'));
        events.push_back(ui::gui::input::Key{key, true, false, {}});
        events.push_back(ui::gui::input::Text{std::string(1, c)});
        events.push_back(ui::gui::input::Key{key, false, false, {}});
    }
    return events;
}

TEST(GuiFrame, AFieldTakesAFramesTypingAtOnceAndItsEditingKeysInOrder) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::string text;
    bool focus = true;
    auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Form");
        if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
        ui::gui::text_field("ask", text, "");
        ImGui::End();
    };
    bool field_has_keys = false;
    for (int i = 0; i < 4; ++i) field_has_keys = frame(gui, body, {}, i * 0.1).wants_text_input;
    ASSERT_TRUE(field_has_keys) << "the field has the keyboard";

    frame(gui, body, typed("hello there"), 3.0);
    frame(gui, body, {}, 3.1);
    EXPECT_EQ(text, "hello there") << "a frame's typing reaches the field within the next frame";

    std::vector<ui::gui::GuiInputEvent> edit = typed("ab");
    edit.push_back(ui::gui::input::Key{ImGuiKey_Backspace, true, false, {}});
    edit.push_back(ui::gui::input::Key{ImGuiKey_Backspace, false, false, {}});
    const std::vector<ui::gui::GuiInputEvent> more = typed("c");
    edit.insert(edit.end(), more.begin(), more.end());
    frame(gui, body, edit, 3.2);
    for (int i = 0; i < 6; ++i) frame(gui, body, {}, 3.3 + i * 0.1);
    EXPECT_EQ(text, "hello thereac") << "Backspace between typed keys takes the key typed before it";
}

TEST(GuiFrame, HeldEventsComeFirstInTheNextFrame) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::vector<ui::gui::GuiInputEvent> seen;
    bool hold = true;
    auto body = [&] {
        if (hold) gui.hold_input_from(1);
        seen = gui.frame_input();
    };
    const ui::gui::GuiFrameOutput out = frame(gui, body, {ui::gui::input::Text{"a"}, ui::gui::input::Text{"b"}, ui::gui::input::Text{"c"}});
    EXPECT_EQ(seen, (std::vector<GuiInputEvent>{ui::gui::input::Text{"a"}}));
    EXPECT_TRUE(out.repaint_requested) << "the held events ask for their frame";
    hold = false;
    frame(gui, body, {ui::gui::input::Text{"d"}}, 0.1);
    EXPECT_EQ(seen, (std::vector<GuiInputEvent>{input::Text{"b"}, input::Text{"c"}, input::Text{"d"}}));
}
