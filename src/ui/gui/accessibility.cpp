/*
 * Carries action requests from an adapter into the GUI's input and finished trees back out to it.
 * push_accessibility_update runs before a frame and drains the queued requests;
 * update_accessibility runs after it, cuts away what a modal covers, applies the naming and role
 * rules and stores the tree for latest_tree. The two also talk through the bridge: a focus request
 * made after one frame is delivered before the next, and the arrival of requests lifts the rate
 * limit on the next publish.
 */
#include "ui/gui/accessibility.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "sys/log.h"

namespace ui::gui {

using namespace std::chrono_literals;

bool AccessNode::supports(AccessAction action) const {
    return std::ranges::find(actions, action) != actions.end();
}

const AccessNode* TreeUpdate::find(NodeId id) const {
    for (const auto& [node_id, node] : nodes)
        if (node_id == id) return &node;
    return nullptr;
}

AccessibilityBridge::AccessibilityBridge() = default;

// Returns a copy made under the lock, so a later publish cannot change the tree the caller holds.
// Empty until the first publish.
std::optional<TreeUpdate> AccessibilityBridge::latest_tree() const {
    std::lock_guard lock(shared_->latest_mutex);
    return shared_->latest;
}

void AccessibilityBridge::send_action_request(GuiInputEvent request) {
    std::lock_guard lock(shared_->requests_mutex);
    shared_->requests.push_back(std::move(request));
}

void push_accessibility_update(AccessibilityBridge& bridge, AccessibilityHost& host,
                               std::vector<GuiInputEvent>& input) {
    // The flag is latched: once a reader has been seen, the bridge no longer looks at it, and the
    // log line appears once.
    if (!bridge.screen_reader_seen_ && bridge.activation_->load()) {
        sys::log_info("A screen reader is on: reading the interface out");
        bridge.screen_reader_seen_ = true;
    }
    const size_t before = input.size();
    {
        std::lock_guard lock(bridge.shared_->requests_mutex);
        for (auto& request : bridge.shared_->requests) input.push_back(std::move(request));
        bridge.shared_->requests.clear();
    }
    if (bridge.pending_request_) input.push_back(*std::exchange(bridge.pending_request_, std::nullopt));
    // Compared with the size on entry, so input the caller had already collected does not count as
    // a request.
    if (input.size() != before) bridge.requests_arrived_ = true;

    if (bridge.screen_reader_seen_ && !bridge.output_on_) {
        host.set_accessibility_output(true);
        bridge.output_on_ = true;
    } else if (!bridge.screen_reader_seen_ && bridge.output_on_) {
        host.set_accessibility_output(false);
        bridge.output_on_ = false;
    }
}

namespace {

using ChildMap = std::unordered_map<NodeId, const std::vector<NodeId>*>;

// Hides every layer below the topmost modal and whatever hangs under it; returns the new focus
// target inside the modal when the focus was left behind.
std::optional<NodeId> hide_behind_modal(TreeUpdate& update, const AccessibilityHost::LayerSplit& layers) {
    if (layers.below.empty() || !update.tree) return std::nullopt;
    const NodeId root = update.tree->root;
    ChildMap children;
    for (const auto& [id, node] : update.nodes) children.emplace(id, &node.children);

    // Any child of the root that is not listed as above gets hidden, even one that is in neither
    // list.
    const std::unordered_set<NodeId> above(layers.above.begin(), layers.above.end());
    std::unordered_set<NodeId> hidden;
    std::vector<NodeId> stack;
    if (auto it = children.find(root); it != children.end())
        for (NodeId child : *it->second)
            if (!above.contains(child)) stack.push_back(child);
    while (!stack.empty()) {
        const NodeId id = stack.back();
        stack.pop_back();
        // The hidden set doubles as the visited set, so a node reached twice, or a cycle, cannot
        // keep the walk going.
        if (!hidden.insert(id).second) continue;
        if (auto it = children.find(id); it != children.end())
            for (NodeId child : *it->second) stack.push_back(child);
    }

    // The child map points into these nodes, so it must not be used after this erase; the focus
    // search below builds its own index.
    std::erase_if(update.nodes, [&](const auto& entry) { return hidden.contains(entry.first); });
    for (auto& [id, node] : update.nodes)
        if (id == root) std::erase_if(node.children, [&](NodeId child) { return hidden.contains(child); });

    // Focus on the root counts as left behind too, since it names nothing inside the modal.
    if (!hidden.contains(update.focus) && update.focus != root) return std::nullopt;
    update.focus = root;

    std::unordered_map<NodeId, const AccessNode*> by_id;
    for (const auto& [id, node] : update.nodes) by_id.emplace(id, &node);
    std::vector<NodeId> order;
    // Children are pushed last to first so that the first one is popped first: for children A and
    // B, all of A's subtree is searched before B. The root itself is not a candidate.
    if (auto it = by_id.find(root); it != by_id.end())
        for (auto child = it->second->children.rbegin(); child != it->second->children.rend(); ++child)
            order.push_back(*child);
    std::unordered_set<NodeId> visited;
    while (!order.empty()) {
        const NodeId id = order.back();
        order.pop_back();
        auto it = by_id.find(id);
        if (it == by_id.end() || !visited.insert(id).second) continue;
        if (it->second->supports(AccessAction::Focus)) return id;
        for (auto child = it->second->children.rbegin(); child != it->second->children.rend(); ++child)
            order.push_back(*child);
    }
    return std::nullopt;
}

void apply_node_rules(TreeUpdate& update) {
    for (auto& [id, node] : update.nodes) {
        const bool text_field = node.role == Role::TextInput || node.role == Role::MultilineTextInput;
        if (text_field && !node.label && node.labelled_by.empty() && node.placeholder) node.label = node.placeholder;
        if (node.role == Role::Dialog || node.role == Role::AlertDialog) node.role = Role::Group;
    }
}

}  // namespace

TreeUpdate published_view(TreeUpdate update, const AccessibilityHost::LayerSplit& layers) {
    // The focus target is dropped here, as there is no bridge to send a request through.
    hide_behind_modal(update, layers);
    apply_node_rules(update);
    return update;
}

void update_accessibility(AccessibilityBridge& bridge, AccessibilityHost& host, TreeUpdate update,
                          AccessibilityBridge::Clock::time_point now) {
    if (auto target = hide_behind_modal(update, host.layers_by_modal())) {
        host.request_repaint();
        // The tree keeps its focus on the root for now; the widget gets it when this request
        // enters the next frame's input, which the repaint brings about. This happens even if the
        // rate limit below discards the tree.
        bridge.pending_request_ = input::ActionRequest{*target, AccessAction::Focus};
    }
    apply_node_rules(update);

    if (bridge.last_publish_) {
        const auto limit = bridge.screen_reader_seen_ ? 100ms : 250ms;
        const bool recent = now - *bridge.last_publish_ < limit;
        const bool same_focus = !bridge.last_focus_ || *bridge.last_focus_ == update.focus;
        // A discarded tree is not queued. With no reader seen, a tree 200 ms after the last
        // publish is dropped if the focus is unchanged and no request came in, while one at 250 ms
        // goes out.
        if (recent && !bridge.requests_arrived_ && same_focus) return;
    }
    bridge.last_publish_ = now;
    bridge.last_focus_ = update.focus;
    bridge.requests_arrived_ = false;
    std::lock_guard lock(bridge.shared_->latest_mutex);
    bridge.shared_->latest = std::move(update);
}

}  // namespace ui::gui
