/*
 * Flattens a tree of script elements into a list of nodes that point to their parents by index. A
 * work list holds the elements still to copy; each one taken from it is read, copied by `node_of`
 * and appended, and its children are added with the index it was given. The result is in
 * pre-order, so a parent comes before its children and siblings keep their order.
 */
#include "ui/components/snapshot.h"

#include <ranges>

#include "engine/world/native_handles.h"
#include "engine/world/objects.h"

namespace components {
namespace {

using engine::world::Element;

ComponentNode node_of(const Element& element, const rune::Value& value) {
    ComponentNode node;
    node.id = element.id;
    node.text = element.text;
    node.label = element.label;
    node.visible = element.visible;
    node.enabled = element.enabled;
    // Buttons and toggles are clickable even without a handler.
    node.clickable =
        element.tag == "button" || element.tag == "toggle" || !engine::world::is_unit(element.when_clicked);
    node.element = value;
    node.tag = element.tag;
    for (std::string_view word : engine::world::class_words(element.class_list)) node.classes.emplace_back(word);
    node.checked = element.checked;
    node.hovered = element.hovered;
    node.pressed = element.pressed;
    node.focused = element.focused;
    node.placeholder = element.placeholder;
    node.role = element.role;
    node.style = element.style;
    node.want_focus = element.want_focus;
    node.uid = element.uid;
    node.image = element.image;
    node.view_box = static_cast<float>(element.view_box);
    node.scroll_y = element.scroll_y;
    node.when_clicked = element.when_clicked;
    node.when_submitted = element.when_submitted;
    node.drawing = element.drawing;
    return node;
}

// An element still to copy, with its place in the tree.
struct Pending {
    rune::Value value;
    std::optional<std::size_t> parent;
    std::size_t sibling_index = 0, sibling_count = 1;
};

}  // namespace

std::vector<ComponentNode> snapshot_elements(const rune::Value& root) {
    std::vector<ComponentNode> out;
    // Walked with a list of its own rather than the native stack, since scripts may nest
    // elements as deep as they like.
    std::vector<Pending> pending{{root, std::nullopt, 0, 1}};
    while (!pending.empty()) {
        Pending next = std::move(pending.back());
        pending.pop_back();
        const auto element = engine::world::read_object<Element>(next.value);
        // A value that does not read as an element is dropped with everything below it. Its
        // siblings keep their numbering from the full child list, so the indices can have gaps.
        if (!element) continue;
        ComponentNode node = node_of(**element, next.value);
        node.parent = next.parent;
        node.sibling_index = next.sibling_index;
        node.sibling_count = next.sibling_count;
        const std::size_t index = out.size();
        out.push_back(std::move(node));
        const auto& children = (*element)->children;
        // Pushed last to first because the list is taken from its back: of A, B and C, A comes off
        // first and its whole subtree is copied before B.
        for (std::size_t i = children.size(); i-- > 0;)
            pending.push_back({children[i].value(), index, i, children.size()});
    }
    return out;
}

}  // namespace components
