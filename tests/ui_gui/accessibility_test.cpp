/*
 * Checks what a screen reader is given, using hand-built node trees and a fake host in place of a
 * running GUI. update_accessibility takes a frame's tree and publishes a filtered copy in the
 * bridge, and push_accessibility_update then moves waiting action requests into the input events.
 * The bridge carries state between these calls, such as the last published tree, pending requests
 * and whether a screen reader was noticed, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "ui/gui/accessibility.h"

using namespace ui::gui;
using namespace std::chrono_literals;

namespace {

// Stands in for the GUI: a test sets split to choose which layers lie above and below a modal, and
// reads back what the bridge asked for. An empty output means the switch was not called at all,
// which differs from being called with false.
struct FakeHost : AccessibilityHost {
    LayerSplit split;
    int repaints = 0;
    std::optional<bool> output;
    LayerSplit layers_by_modal() const override { return split; }
    void request_repaint() override { ++repaints; }
    void set_accessibility_output(bool on) override { output = on; }
};

// A node can take the focus only if Focus is among its actions, so the flag decides whether the
// bridge may pick it as a focus target.
ui::gui::AccessNode node(ui::gui::Role role, std::vector<ui::gui::NodeId> children = {}, bool focusable = false) {
    AccessNode n;
    n.role = role;
    n.children = std::move(children);
    if (focusable) n.actions = {AccessAction::Focus};
    return n;
}

// root 1 -> window 10 (button 11), modal 20 (label 21, button 22, button 23)
ui::gui::TreeUpdate window_with_modal(ui::gui::NodeId focus) {
    TreeUpdate u;
    u.tree = TreeDescription{1, "toolkit", "1"};
    u.nodes = {{1, node(Role::Window, {10, 20})},
               {10, node(Role::Window, {11})},
               {11, node(Role::Button, {}, true)},
               {20, node(Role::Dialog, {21, 22, 23})},
               {21, node(Role::Label)},
               {22, node(Role::Button, {}, true)},
               {23, node(Role::Button, {}, true)}};
    u.focus = focus;
    return u;
}

}  // namespace

TEST(Accessibility, ModalHidesWhatLiesBehindAndPullsFocusIn) {
    ui::gui::AccessibilityBridge bridge;
    FakeHost host;
    // The first list holds the layers at or above the modal, the second those below it. Window 10
    // is thus hidden, although the tree passed in still has the focus on its button 11.
    host.split = {{20}, {10}};
    ui::gui::update_accessibility(bridge, host, window_with_modal(11));
    const ui::gui::TreeUpdate published = *bridge.latest_tree();
    EXPECT_EQ(published.find(10), nullptr);
    EXPECT_EQ(published.find(11), nullptr);
    // Removing a node must also remove it from its parent's children, or the root would list an id
    // that the tree no longer has.
    EXPECT_EQ(published.find(1)->children, std::vector<ui::gui::NodeId>{20});
    // Button 11 is gone, so the published focus falls back to root 1. The move into the modal
    // comes separately, as an action request, and the repaint counted below gives it a frame to be
    // handled in.
    EXPECT_EQ(published.focus, 1u);
    EXPECT_EQ(published.find(20)->role, ui::gui::Role::Group) << "dialogs are presented as groups";
    EXPECT_EQ(host.repaints, 1);

    std::vector<ui::gui::GuiInputEvent> input;
    ui::gui::push_accessibility_update(bridge, host, input);
    // The request goes to 22, the first node in the modal with a Focus action: label 21 comes
    // earlier but has none.
    EXPECT_EQ(input, (std::vector<ui::gui::GuiInputEvent>{input::ActionRequest{22, AccessAction::Focus}}));
    input.clear();
    push_accessibility_update(bridge, host, input);
    EXPECT_TRUE(input.empty()) << "a focus request lives for one frame";
}

TEST(Accessibility, FocusInsideTheModalStays) {
    ui::gui::AccessibilityBridge bridge;
    FakeHost host;
    host.split = {{20}, {10}};
    // Button 23 is not the modal's first focusable node, but it is inside, so the focus is neither
    // moved nor a repaint asked for.
    ui::gui::update_accessibility(bridge, host, window_with_modal(23));
    EXPECT_EQ(bridge.latest_tree()->focus, 23u);
    EXPECT_EQ(host.repaints, 0);
}

TEST(Accessibility, NoModalPublishesUnchangedApartFromNodeRules) {
    ui::gui::AccessibilityBridge bridge;
    FakeHost host;
    // With nothing below, no modal is open and the tree keeps every node. What still applies are
    // the rules for single nodes: a text input without a label takes its placeholder as one, while
    // an existing label wins.
    host.split = {{10, 20}, {}};
    ui::gui::TreeUpdate update = window_with_modal(11);
    ui::gui::AccessNode search = node(ui::gui::Role::TextInput, {}, true);
    search.placeholder = "Search";
    ui::gui::AccessNode named = search;
    named.label = "Name";
    update.nodes.emplace_back(30, search);
    update.nodes.emplace_back(31, named);
    ui::gui::update_accessibility(bridge, host, update);
    const ui::gui::TreeUpdate published = *bridge.latest_tree();
    EXPECT_EQ(published.nodes.size(), update.nodes.size());
    EXPECT_EQ(published.find(30)->label, "Search");
    EXPECT_EQ(published.find(31)->label, "Name");
    EXPECT_EQ(published.find(1)->children, (std::vector<ui::gui::NodeId>{10, 20}));
    EXPECT_EQ(published.focus, 11u);
}

TEST(Accessibility, PublishingIsThrottledUnlessFocusOrRequestsChange) {
    ui::gui::AccessibilityBridge bridge;
    FakeHost host;
    host.split = {{10, 20}, {}};
    // Times are passed in by hand, so the 250 ms limit is tested without waiting.
    const auto t0 = ui::gui::AccessibilityBridge::Clock::now();
    ui::gui::TreeUpdate first = window_with_modal(11);
    ui::gui::update_accessibility(bridge, host, first, t0);

    ui::gui::TreeUpdate changed = first;
    // Dropping button 23 leaves six nodes instead of seven, so the size of the latest tree tells
    // which update was published. The focus stays the same, so it can't trigger a publish.
    changed.nodes.pop_back();
    update_accessibility(bridge, host, changed, t0 + 50ms);
    EXPECT_EQ(bridge.latest_tree()->nodes.size(), first.nodes.size()) << "dropped within 250 ms";

    // The request is taken out by the push, yet the update after it still publishes, only 60 ms
    // after the first. Handing over the request must therefore leave a mark behind for the next
    // update.
    bridge.send_action_request(ui::gui::input::ActionRequest{22, ui::gui::AccessAction::Focus});
    std::vector<ui::gui::GuiInputEvent> input;
    ui::gui::push_accessibility_update(bridge, host, input);
    EXPECT_EQ(input.size(), 1u);
    update_accessibility(bridge, host, changed, t0 + 60ms);
    EXPECT_EQ(bridge.latest_tree()->nodes.size(), changed.nodes.size()) << "an action request publishes at once";

    update_accessibility(bridge, host, window_with_modal(22), t0 + 70ms);
    EXPECT_EQ(bridge.latest_tree()->focus, 22u) << "a focus change publishes at once";

    // This comes 260 ms after the publish at 70 ms, and the focus also moves back from 22 to 11.
    update_accessibility(bridge, host, first, t0 + 330ms);
    EXPECT_EQ(bridge.latest_tree()->focus, 11u);
}

TEST(Accessibility, ScreenReaderSwitchesOutputOnOnce) {
    ui::gui::AccessibilityBridge bridge;
    FakeHost host;
    std::vector<ui::gui::GuiInputEvent> input;
    ui::gui::push_accessibility_update(bridge, host, input);
    EXPECT_FALSE(host.output);
    // The flag is noticed at the next push and not when it is set, so the host hears of it one
    // call later.
    bridge.activation_flag() = true;
    push_accessibility_update(bridge, host, input);
    EXPECT_EQ(host.output, true);
    EXPECT_TRUE(bridge.screen_reader_seen());
    // Clearing the record makes a further call visible. It stays empty after the push, so lowering
    // the flag does not switch the output off.
    host.output.reset();
    bridge.activation_flag() = false;
    push_accessibility_update(bridge, host, input);
    EXPECT_FALSE(host.output) << "stays on for the rest of the run";
}
