#include "engine/world/snapshot.h"

#include "engine/world/native_handles.h"
#include "engine/world/objects.h"

namespace engine::world {
namespace {

ComponentNode node_of(const Element& element, const rune::Value& value) {
    ComponentNode node;
    node.tag = element.tag;
    node.id = element.id;
    for (std::string_view word : class_words(element.class_list)) node.classes.emplace_back(word);
    node.text = element.text;
    node.label = element.label;
    node.placeholder = element.placeholder;
    node.role = element.role;
    node.style = element.style;
    node.drawing = element.drawing;
    node.image = element.image;
    node.element = value;
    node.when_clicked = element.when_clicked;
    node.when_submitted = element.when_submitted;
    node.uid = element.uid;
    node.view_box = static_cast<float>(element.view_box);
    node.scroll_y = static_cast<float>(element.scroll_y);
    node.enabled = element.enabled;
    node.checked = element.checked;
    node.focusable = is_clickable(element);
    node.hovered = element.hovered;
    node.pressed = element.pressed;
    node.focused = element.focused;
    node.want_focus = element.want_focus;
    node.visible = element.visible;
    return node;
}

// An element still to copy, with its place in the tree.
struct Pending {
    rune::Value value;
    std::optional<std::size_t> parent;
    std::size_t sibling_index = 0, sibling_count = 1, depth = 0;
};

}  // namespace

// node -> fields, then its children left to right, each below the node's index.
void snapshot_elements(std::vector<ComponentNode>& out, const rune::Value& element, std::optional<std::size_t> parent,
                       std::size_t sibling_index, std::size_t sibling_count) {
    // Walked with a list of its own rather than the native stack; the depth bound keeps the
    // later recursive walks safe too.
    std::vector<Pending> pending{{element, parent, sibling_index, sibling_count, 0}};
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const auto read = read_object<Element>(next.value);
        if (!read) continue;
        ComponentNode node = node_of(**read, next.value);
        node.parent = next.parent;
        node.sibling_index = next.sibling_index;
        node.sibling_count = next.sibling_count;
        const std::size_t index = out.size();
        if (next.parent) out[*next.parent].children.push_back(index);
        out.push_back(std::move(node));
        if (next.depth >= kMaxSnapshotDepth) continue;
        const auto& children = (*read)->children;
        for (std::size_t i = children.size(); i-- > 0;)
            pending.push_back({children[i].value(), index, i, children.size(), next.depth + 1});
    }
}

}  // namespace engine::world
