/*
 * Runs whole GUI frames without a window or GPU and checks the accessibility tree, the text field
 * and the handling of input. Each test describes its windows in a body function, runs it through
 * GuiContext with a list of events and a time, and looks at the frame's output. ImGui works from
 * what earlier frames laid out, so clicks, popups and focus changes are spread over several frames
 * with rising times. Pointers to nodes lead into one frame's output and do not outlast it.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>

#include "app/text_size.h"
#include "ui/components/gui_theme.h"
#include "ui/gui/context.h"
#include "ui/gui/widgets.h"

using namespace ui::gui;

namespace {

// Every frame is 800 by 600 at scale 1. Tests that run several frames pass a larger time for each,
// since the toolkit derives its time step from the difference.
ui::gui::GuiFrameOutput frame(ui::gui::GuiContext& gui, const std::function<void()>& body, std::vector<ui::gui::GuiInputEvent> events = {},
                              double time = 0) {
    return gui.run({800, 600, 1, time, std::move(events)}, body);
}

// Returns the first match, or null if there is none. The pointer leads into the given tree, so it
// dangles once that tree is destroyed or replaced. A node without a label matches no text, not
// even an empty one.
const ui::gui::AccessNode* labelled(const ui::gui::TreeUpdate& tree, std::string_view label) {
    for (const auto& [id, node] : tree.nodes)
        if (node.label == label) return &node;
    return nullptr;
}

}  // namespace

TEST(GuiFrame, TextSizeRowDescribesItsButtonsAndStepsTheZoom) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    // 200 % is the top step, so the row must show its larger button as disabled and the smaller
    // one as enabled.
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
    // The frame's scale of 1 times the zoom of 2.
    EXPECT_EQ(out.pixels_per_point, 2.0f);

    // Click "Back to 100%": its node's window and the layout are known from the tree's frame.
    frame(gui, body, {}, 0.1);
    ImVec2 target{};
    auto find_button = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Settings");
        app::text_size_control(gui);
        // This is the corner of the last item drawn, so the test relies on the button "Back to
        // 100%" being the last thing text_size_control adds. Another item after it would move the
        // click elsewhere. Four pixels are added to land inside the button and not on its edge.
        target = ImGui::GetItemRectMin();
        target.x += 4;
        target.y += 4;
        ImGui::End();
    };
    frame(gui, find_button, {}, 0.2);
    // Move, press and release each get their own frame. ImGui finds the hovered window from the
    // layout of the frame before, and a button counts as clicked when the mouse is released over
    // it.
    frame(gui, body, {ui::gui::input::PointerMoved{target.x, target.y}}, 0.3);
    frame(gui, body, {ui::gui::input::PointerButtonEvent{target.x, target.y, PointerButton::Primary, true, {}}}, 0.4);
    frame(gui, body, {input::PointerButtonEvent{target.x, target.y, PointerButton::Primary, false, {}}}, 0.5);
    EXPECT_EQ(gui.zoom_factor(), 1.0f);
}

TEST(GuiFrame, ATextCutToAWidthEndsInAnEllipsisThatFits) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    const std::string text = "Pick or add a model";
    // The checks run inside a frame because CalcTextSize needs a current font.
    frame(gui, [&] {
        const float whole = ImGui::CalcTextSize(text.c_str()).x;
        EXPECT_EQ(ui::gui::ellipsized(text, whole), text) << "a text that fits stays whole";
        // One pixel too narrow, half the width, and room for hardly more than the ellipsis itself.
        for (const float width : {whole - 1, whole / 2, 12.0f}) {
            const std::string cut = ui::gui::ellipsized(text, width);
            ASSERT_TRUE(cut.ends_with("\u2026")) << width;
            // The ellipsis takes three bytes in UTF-8, so cutting three from the end leaves the
            // part kept from the text, which must be an unchanged beginning of it.
            EXPECT_TRUE(text.starts_with(cut.substr(0, cut.size() - 3))) << cut;
            EXPECT_LE(ImGui::CalcTextSize(cut.c_str()).x, width) << cut;
            // The longest cut that fits: one more character would not.
            const std::string longer = text.substr(0, cut.size() - 2) + "\u2026";
            // The longer text keeps one more character. If the cut were "Pick" plus the ellipsis,
            // it would be 4 + 3 = 7 bytes, and 7 - 2 = 5 bytes of the text give "Pick " with its
            // space.
            EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, width) << cut;
        }
        // Each accented letter is two bytes, so a cut counted in bytes could split one. With a
        // width of 1 nothing fits, and the ellipsis is returned alone even though it is wider than
        // that.
        EXPECT_EQ(ui::gui::ellipsized("\u00e9t\u00e9", 1), "\u2026") << "cut at a character's edge, down to nothing";
    }, {}, 0.0);
}

TEST(GuiFrame, EqualLabelsOfOneWindowAreTwoNodes) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    // ImGui usually derives an id from the label text, so two equal labels in one window would
    // clash if their nodes were named the same way.
    const auto body = [] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("Scores");
        ui::gui::label("Score");
        ui::gui::label("Score");
        ImGui::End();
    };
    // A second frame is run so that the labels must stay two separate nodes once the window
    // already exists.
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
        // Text after "##" is part of the ImGui id but is not shown, so the field has no visible
        // label. Its node carries the placeholder and leaves the label empty, which is the case
        // the bridge fills in when it publishes.
        ui::gui::text_field("##search", search, "Search");
        ImGui::End();
        // Opening and beginning the popup must happen at the same level of the id stack, here
        // outside any window of the body, or the two calls would not mean the same popup.
        if (modal) ImGui::OpenPopup("Confirm");
        if (ImGui::BeginPopupModal("Confirm")) {
            ui::gui::label("Really?");
            ui::gui::button("Yes");
            ImGui::EndPopup();
        }
    };
    ui::gui::GuiFrameOutput out = frame(gui, body);
    EXPECT_TRUE(gui.layers_by_modal().below.empty());
    // This pointer leads into out and must not be used after out is assigned again for the modal.
    const ui::gui::AccessNode* field = nullptr;
    for (const auto& [id, node] : out.accessibility->nodes)
        if (node.role == ui::gui::Role::TextInput) field = &node;
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholder, "Search");
    EXPECT_FALSE(field->label);

    modal = true;
    // The popup gets one frame to open and settle; the tree is taken from the frame after it.
    frame(gui, body, {}, 0.1);
    out = frame(gui, body, {}, 0.2);
    EXPECT_TRUE(gui.modal_open());
    const auto split = gui.layers_by_modal();
    ASSERT_FALSE(split.below.empty());
    ASSERT_FALSE(split.above.empty());
    const ui::gui::AccessNode* dialog = nullptr;
    // Zero stands for not found, which the assertion below relies on.
    ui::gui::NodeId yes = 0;
    for (const auto& [id, node] : out.accessibility->nodes) {
        if (node.role == ui::gui::Role::Dialog) dialog = &node;
        if (node.label == "Yes") yes = id;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->label, "Confirm");
    ASSERT_NE(yes, 0u);

    // The request is delivered in one frame and its effect read in the next, because focus set
    // during a frame may show up in the tree just afterwards.
    frame(gui, body, {ui::gui::input::ActionRequest{yes, ui::gui::AccessAction::Focus}}, 0.3);
    out = frame(gui, body, {}, 0.4);
    EXPECT_EQ(out.accessibility->focus, yes);
}

// Typing as SDL delivers it: each key's press, the text it typed, its release.
std::vector<ui::gui::GuiInputEvent> typed(std::string_view text) {
    std::vector<ui::gui::GuiInputEvent> events;
    for (char c : text) {
        // Handles lower-case letters and the space alone: 'c' is two after 'a' and gives
        // ImGuiKey_A + 2. Any other character would be turned into an unrelated key.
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
        // The exchange asks for the focus in the first frame only. Asking again in every frame
        // would keep activating the field while the test types into it.
        if (std::exchange(focus, false)) ImGui::SetKeyboardFocusHere();
        ui::gui::text_field("ask", text, "");
        ImGui::End();
    };
    bool field_has_keys = false;
    // The focus takes more than one frame to reach the field, so just the answer of the last of
    // four frames counts.
    for (int i = 0; i < 4; ++i) field_has_keys = frame(gui, body, {}, i * 0.1).wants_text_input;
    ASSERT_TRUE(field_has_keys) << "the field has the keyboard";

    // Eleven characters give 33 events, all in a single frame. One empty frame follows, and by its
    // end the whole text must be there, not one letter per frame.
    frame(gui, body, typed("hello there"), 3.0);
    frame(gui, body, {}, 3.1);
    EXPECT_EQ(text, "hello there") << "a frame's typing reaches the field within the next frame";

    // The order is a, b, Backspace, c, so b is removed and "ac" is added. If all the text went in
    // before the editing key, c would be lost and the result would end in "ab".
    std::vector<ui::gui::GuiInputEvent> edit = typed("ab");
    edit.push_back(ui::gui::input::Key{ImGuiKey_Backspace, true, false, {}});
    edit.push_back(ui::gui::input::Key{ImGuiKey_Backspace, false, false, {}});
    // Kept in a variable because begin and end must come from the same vector; two calls of typed
    // would give iterators of two different ones.
    const std::vector<ui::gui::GuiInputEvent> more = typed("c");
    edit.insert(edit.end(), more.begin(), more.end());
    frame(gui, body, edit, 3.2);
    // Keys that depend on order may be spread over later frames, so several empty ones run before
    // the result is checked.
    for (int i = 0; i < 6; ++i) frame(gui, body, {}, 3.3 + i * 0.1);
    EXPECT_EQ(text, "hello thereac") << "Backspace between typed keys takes the key typed before it";
}

TEST(GuiFrame, HeldEventsComeFirstInTheNextFrame) {
    ui::gui::GuiContext gui{ui::components::gui_theme()};
    std::vector<ui::gui::GuiInputEvent> seen;
    bool hold = true;
    auto body = [&] {
        // Holds back everything from index 1 on, so of a, b and c this frame keeps a. The input is
        // read after the call, so the copy in seen already lacks the held events.
        if (hold) gui.hold_input_from(1);
        seen = gui.frame_input();
    };
    const ui::gui::GuiFrameOutput out = frame(gui, body, {ui::gui::input::Text{"a"}, ui::gui::input::Text{"b"}, ui::gui::input::Text{"c"}});
    EXPECT_EQ(seen, (std::vector<GuiInputEvent>{ui::gui::input::Text{"a"}}));
    EXPECT_TRUE(out.repaint_requested) << "the held events ask for their frame";
    hold = false;
    frame(gui, body, {ui::gui::input::Text{"d"}}, 0.1);
    // Held events go in front of the new one; with d first, typing would come out in the wrong
    // order.
    EXPECT_EQ(seen, (std::vector<GuiInputEvent>{input::Text{"b"}, input::Text{"c"}, input::Text{"d"}}));
}

namespace {

// The node's id and the id of the node that lists it.
std::pair<NodeId, NodeId> placed(const TreeUpdate& tree, std::string_view label) {
    // If several nodes share the label the last one is taken, unlike labelled, which returns the
    // first. Zero as the first id means that no node has the label, and zero as the second that no
    // node lists it as a child.
    NodeId found = 0;
    for (const auto& [id, node] : tree.nodes)
        if (node.label == label) found = id;
    for (const auto& [id, node] : tree.nodes)
        if (std::ranges::find(node.children, found) != node.children.end()) return {found, id};
    return {found, 0};
}

}  // namespace

TEST(GuiFrame, AnOpenDropDownAndTheEntriesOfItsScrolledListHaveTheBoxesTheyAreDrawnIn) {
    GuiContext gui{ui::components::gui_theme()};
    gui.set_accessibility_output(true);
    const auto body = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 300});
        ImGui::Begin("Form", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::SetNextItemWidth(120);
        // The description comes after BeginCombo, which has already begun the list's own window
        // when the drop-down is open. The node must still get the box and window of the drop-down,
        // which is what the test compares before and after opening.
        const bool open = ImGui::BeginCombo("##year", "Year");
        AccessNode node;
        node.role = Role::Button;
        node.label = "Year";
        gui.describe_last_item(std::move(node));
        if (open) {
            for (int year = 1900; year < 2000; ++year) {
                ImGui::Selectable(std::to_string(year).c_str());
                AccessNode entry;
                entry.role = Role::Button;
                entry.label = std::to_string(year);
                gui.describe_last_item(std::move(entry));
            }
            // EndCombo belongs to a BeginCombo that returned true and must not be called for a
            // closed one.
            ImGui::EndCombo();
        }
        ImGui::End();
    };
    double time = 0;
    GuiFrameOutput out = frame(gui, body, {}, time += 0.1);
    out = frame(gui, body, {}, time += 0.1);
    ASSERT_TRUE(out.accessibility);
    const AccessNode* closed = labelled(*out.accessibility, "Year");
    ASSERT_TRUE(closed && closed->bounds);
    // Copied by value, because the next assignment to out frees the node it comes from. The four
    // numbers are left, top, right and bottom.
    const std::array<float, 4> box = *closed->bounds;
    const NodeId window = placed(*out.accessibility, "Year").second;
    EXPECT_GT(box[3] - box[1], 10);

    const float x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
    // A click in the middle of the box opens the list, again with a frame each for moving,
    // pressing and releasing, and one more to draw the open list.
    frame(gui, body, {input::PointerMoved{x, y}}, time += 0.1);
    frame(gui, body, {input::PointerButtonEvent{x, y, PointerButton::Primary, true, {}}}, time += 0.1);
    frame(gui, body, {input::PointerButtonEvent{x, y, PointerButton::Primary, false, {}}}, time += 0.1);
    out = frame(gui, body, {}, time += 0.1);
    ASSERT_TRUE(out.accessibility);
    ASSERT_TRUE(labelled(*out.accessibility, "1900")) << "the list is open";
    const AccessNode* open = labelled(*out.accessibility, "Year");
    ASSERT_TRUE(open && open->bounds);
    EXPECT_EQ(*open->bounds, box) << "the drop-down keeps its own box while its list is open";
    EXPECT_EQ(placed(*out.accessibility, "Year").second, window) << "in the window it sits in, not in its list";

    // The list shows its first entries; those scrolled out of it are drawn nowhere.
    const AccessNode* first = labelled(*out.accessibility, "1900");
    ASSERT_TRUE(first->bounds);
    EXPECT_GE((*first->bounds)[1], box[3]) << "below the drop-down";
    std::size_t boxed = 0;
    for (int year = 1900; year < 2000; ++year) {
        const AccessNode* entry = labelled(*out.accessibility, std::to_string(year));
        ASSERT_TRUE(entry) << year;
        // All one hundred entries must have a node, but those scrolled out of view have no box and
        // are skipped here. Counting the rest shows how many are in view.
        if (!entry->bounds) continue;
        ++boxed;
        // No box may reach below the 600 pixel high display, nor more than 400 pixels below the
        // top of the first entry, as it would if entries out of view kept their layout position.
        EXPECT_LE((*entry->bounds)[3], 600) << year;
        EXPECT_LE((*entry->bounds)[3], (*first->bounds)[1] + 400) << year;
    }
    EXPECT_GT(boxed, 3u);
    EXPECT_LT(boxed, 20u) << "only the entries in view have a box";
    // The loop has already made sure that this node exists, so it can be read without a check. As
    // the last entry it is far below the visible part.
    EXPECT_FALSE(labelled(*out.accessibility, "1999")->bounds);
}
