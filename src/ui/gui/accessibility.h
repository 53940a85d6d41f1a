#pragma once
// The accessibility tree that the GUI describes each frame, and the bridge that publishes it
// for a platform screen-reader adapter. Content behind a modal window is hidden and the focus
// moved into the modal, nameless text fields take their placeholder as name, dialogs are
// presented as groups, and publishing is rate-limited while nothing the adapter cares about
// changes. No adapter is attached on the platforms built here.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/gui/input.h"

namespace ui::gui {

using NodeId = std::uint64_t;

enum class Role { Window, Dialog, AlertDialog, Group, Button, CheckBox, Label, TextInput, MultilineTextInput, Heading,
                  Image };

// How a screen reader announces a node's changes: a polite one waits for a pause.
enum class Live { Off, Polite, Assertive };

struct AccessNode {
    Role role = Role::Group;
    std::vector<NodeId> children;
    std::optional<std::string> label;
    std::vector<NodeId> labelled_by;
    std::optional<std::string> placeholder;
    bool enabled = true;
    std::optional<bool> checked;  // for check boxes, switches and selectable chips
    std::optional<bool> selected;  // for tabs and other selectable buttons
    std::optional<std::string> description;  // what a card or tile says beyond its label
    Live live = Live::Off;
    std::optional<bool> expanded;  // for rows that fold open and closed
    std::optional<std::array<float, 4>> bounds;  // min x, min y, max x, max y in GUI points
    std::vector<AccessAction> actions;

    bool supports(AccessAction action) const;
    bool operator==(const AccessNode&) const = default;
};

struct TreeDescription {
    NodeId root = 0;
    std::string toolkit_name;
    std::string toolkit_version;
    bool operator==(const TreeDescription&) const = default;
};

struct TreeUpdate {
    std::vector<std::pair<NodeId, AccessNode>> nodes;
    std::optional<TreeDescription> tree;
    NodeId focus = 0;

    const AccessNode* find(NodeId id) const;
    bool operator==(const TreeUpdate&) const = default;
};

// What the bridge needs of the GUI toolkit around a frame.
class AccessibilityHost {
public:
    virtual ~AccessibilityHost() = default;
    // Layers visible in the last frame or in this one, split by whether each lies at or above
    // the topmost modal layer (all are above when no modal is open).
    struct LayerSplit {
        std::vector<NodeId> above;
        std::vector<NodeId> below;
    };
    virtual LayerSplit layers_by_modal() const = 0;
    virtual void request_repaint() = 0;
    virtual void set_accessibility_output(bool on) = 0;
};

class AccessibilityBridge {
public:
    using Clock = std::chrono::steady_clock;

    AccessibilityBridge();

    // The adapter's side: set when a screen reader asks for the tree; the last published tree;
    // where its action requests go.
    std::atomic<bool>& activation_flag() { return *activation_; }
    std::optional<TreeUpdate> latest_tree() const;
    void send_action_request(GuiInputEvent request);

    // Before the toolkit's frame: action requests into the input, output switched on or off.
    friend void push_accessibility_update(AccessibilityBridge& bridge, AccessibilityHost& host,
                                          std::vector<GuiInputEvent>& input);
    // After a frame that produced a tree update.
    friend void update_accessibility(AccessibilityBridge& bridge, AccessibilityHost& host,
                                     TreeUpdate update, Clock::time_point now);

    bool screen_reader_seen() const { return screen_reader_seen_; }

private:
    struct Shared {
        std::mutex latest_mutex;
        std::optional<TreeUpdate> latest;
        std::mutex requests_mutex;
        std::vector<GuiInputEvent> requests;
    };

    std::optional<NodeId> last_focus_;
    std::optional<GuiInputEvent> pending_request_;
    std::optional<Clock::time_point> last_publish_;
    std::shared_ptr<std::atomic<bool>> activation_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    bool screen_reader_seen_ = false;
    bool requests_arrived_ = false;
    bool output_on_ = false;
};

void push_accessibility_update(AccessibilityBridge& bridge, AccessibilityHost& host,
                               std::vector<GuiInputEvent>& input);
void update_accessibility(AccessibilityBridge& bridge, AccessibilityHost& host, TreeUpdate update,
                          AccessibilityBridge::Clock::time_point now = AccessibilityBridge::Clock::now());

// The part of a frame's tree that the bridge publishes, for the tree's other readers (the window
// tests' copy of it): `update` without what lies behind the topmost modal, with nameless text
// fields named by their placeholder and dialogs presented as groups; the focus is left as it was.
TreeUpdate published_view(TreeUpdate update, const AccessibilityHost::LayerSplit& layers);

}  // namespace ui::gui
